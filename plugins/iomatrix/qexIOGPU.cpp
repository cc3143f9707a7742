/*
 * Hands the row to the common base and reports type GPU.
 */
#include "qexIOGPU.h"

#include <utility>

qexIOGPU::qexIOGPU(std::vector<std::string> columns) : qexIODevice(std::move(columns)) {}

IODeviceBase::DeviceType qexIOGPU::getDeviceType() { return GPU; }
