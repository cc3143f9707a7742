/*
 * Hands the row to the common base and reports type NIC.
 */
#include "qexIONIC.h"

#include <utility>

qexIONIC::qexIONIC(std::vector<std::string> columns) : qexIODevice(std::move(columns)) {}

IODeviceBase::DeviceType qexIONIC::getDeviceType() { return NIC; }
