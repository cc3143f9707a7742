/*
 * Adds the drive's model numbers and capacity to the common columns.
 */
#include "qexIONvme.h"

// The base gets a copy, not a move, because columns is read again below; its size check runs
// before those reads.
qexIONvme::qexIONvme(std::vector<std::string> columns)
    : qexIODevice(columns),
      m_ozrModelNumber(columns[IOM_OZR_MODEL_NUMBER]),
      m_vendorModelNumber(columns[IOM_VENDOR_MODEL_NUMBER]),
      m_capacityBytes(columns[IOM_CAPACITY_BYTES]) {}

IODeviceBase::DeviceType qexIONvme::getDeviceType() { return NVME; }

std::vector<std::string> qexIONvme::getKey() { return {m_ozrModelNumber, m_vendorModelNumber}; }

std::map<std::string, std::string> qexIONvme::getIOSpecificProperties() {
  return {{"capacityBytes", m_capacityBytes}};
}
