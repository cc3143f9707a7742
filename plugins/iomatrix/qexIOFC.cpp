/*
 * Hands the row to the common base and reports type FC.
 */
#include "qexIOFC.h"

#include <utility>

qexIOFC::qexIOFC(std::vector<std::string> columns) : qexIODevice(std::move(columns)) {}

IODeviceBase::DeviceType qexIOFC::getDeviceType() { return FC; }
