/*
 * Chooses a row class from the Type column, constructs the object and files it in the map under
 * each of its non-empty keys. One object may sit under several keys, so several map entries can
 * share a pointer. The object belongs to a unique_ptr until at least one key has taken it; after
 * that the map's user holds it.
 */
#include "qexTobra2IOMatrixBuilder.h"

#include <memory>
#include <new>

#include "qexIOFC.h"
#include "qexIOGPU.h"
#include "qexIONIC.h"
#include "qexIONvme.h"
#include "qexLog.h"

static const char* const kTag = "QEXIOMATRIX_V2_BUILDER";

qexTobra2IOMatrixBuilder::qexTobra2IOMatrixBuilder()
    : m_typeTable{{"NVMe", IODeviceBase::NVME},
                  {"NIC", IODeviceBase::NIC},
                  {"FC", IODeviceBase::FC},
                  {"GPU", IODeviceBase::GPU}} {
  resetTobra2Map();
}

qexTobra2IOMatrixBuilder::~qexTobra2IOMatrixBuilder() { delete m_deviceMap; }

void qexTobra2IOMatrixBuilder::resetTobra2Map() {
  delete m_deviceMap;
  // Cleared before the allocation, so that a failure leaves null for the destructor and not a
  // pointer already deleted.
  m_deviceMap = nullptr;
  try {
    m_deviceMap = new qexIODeviceMap();
  } catch (const std::bad_alloc& e) {
    QEX_LOG_WARNING(kTag, "Memory allocation for IO Matrix Map failed!. Error: [%s].", e.what());
    throw -1;
  }
}

qexIODeviceMap* qexTobra2IOMatrixBuilder::getIOMatrixMap() { return m_deviceMap; }

bool qexTobra2IOMatrixBuilder::buildIOCard(std::vector<std::string>& columns) {
  // IOM_TYPE is an index, so the row needs at least one column more than its value.
  if (columns.size() <= IOM_TYPE) {
    QEX_LOG_DEBUG(kTag, "Inadequate Columns! Cannot retrieve Type of I/O device.");
    return false;
  }
  auto type = m_typeTable.find(columns[IOM_TYPE]);
  if (type == m_typeTable.end()) {
    QEX_LOG_DEBUG(kTag, "Device of type [%s] not found!", columns[IOM_TYPE].c_str());
    // An unknown Type counts as handled, not refused, so the loader logs no failed row for it. The
    // lookup is exact and case-sensitive: "nvme" would end here.
    return true;
  }
  switch (type->second) {
    case IODeviceBase::NVME:
      return addIODeviceToMap<qexIONvme>(columns);
    case IODeviceBase::NIC:
      return addIODeviceToMap<qexIONIC>(columns);
    case IODeviceBase::FC:
      return addIODeviceToMap<qexIOFC>(columns);
    case IODeviceBase::GPU:
      return addIODeviceToMap<qexIOGPU>(columns);
    default:
      return true;
  }
}

template <class T>
bool qexTobra2IOMatrixBuilder::addIODeviceToMap(std::vector<std::string>& columns) {
  std::unique_ptr<qexIODevice> device;
  try {
    device.reset(new T(columns));
  } catch (int) {
    return false;  // the row object has logged why
  } catch (const std::bad_alloc& e) {
    QEX_LOG_ERROR(kTag, "Memory allocation failed for object. Error: [%s].", e.what());
    return false;
  }
  bool filed = false;
  bool hasKey = false;
  try {
    for (const std::string& key : device->getKey()) {
      // A row never answers for a device whose identity could not be read.
      if (key.empty()) continue;
      hasKey = true;
      // emplace leaves an existing entry alone. An NVMe row whose first key is taken but whose
      // second is new is filed under the second only; if its two keys are equal, the second
      // attempt fails and filed stays true.
      if (m_deviceMap->emplace(key, device.get()).second) filed = true;
    }
  } catch (const std::bad_alloc& e) {
    QEX_LOG_ERROR(kTag, "Memory allocation failed for object. Error: [%s].", e.what());
    if (filed) device.release();  // the map holds it under a key already
    return false;
  }
  if (!hasKey) {
    QEX_LOG_DEBUG(kTag, "Row of type [%s] has no key; not filed.", device->getType().c_str());
    return false;
  }
  // The first row filed under a key keeps it; an object filed nowhere goes.
  if (filed) device.release();
  return true;
}
