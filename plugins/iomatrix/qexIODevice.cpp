/*
 * Copies the columns common to all device types out of one split row. A row with fewer than
 * IOM_COLUMN_COUNT columns is logged and ends construction with the integer -1, which the builder
 * catches as a refused row.
 */
#include "qexIODevice.h"

#include "qexLog.h"

static const char* const kTag = "QEX_IO_DEVICE";

namespace {
// Checked before any member is built, so a short row throws before copying.
const std::vector<std::string>& requireAllColumns(const std::vector<std::string>& columns) {
  // Extra columns are accepted and ignored.
  if (columns.size() < IOM_COLUMN_COUNT) {
    QEX_LOG_WARNING(kTag, "Inadequate fields to create object.");
    throw -1;
  }
  return columns;
}
}  // namespace

qexIODevice::qexIODevice(std::vector<std::string> columns) {
  const std::vector<std::string>& c = requireAllColumns(columns);
  m_vendorID = c[IOM_VENDOR_ID];
  m_deviceID = c[IOM_DEVICE_ID];
  m_subVendorID = c[IOM_SUB_VENDOR_ID];
  m_subDeviceID = c[IOM_SUB_DEVICE_ID];
  m_modelName = c[IOM_MODEL_NAME];
  m_partNumber = c[IOM_PART_NUMBER];
  m_sparePartNumber = c[IOM_SPARE_PART_NUMBER];
  m_type = c[IOM_TYPE];
  m_productNumber = c[IOM_PRODUCT_NUMBER];
  m_codeName = c[IOM_CODE_NAME];
  m_platformSupport = c[IOM_PLATFORM_SUPPORT];
}
