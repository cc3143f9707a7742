// What the storage-core library hands back about a controller: the first 69
// bytes are its manufacturing data (padded with zeros when shorter), the rest
// its PCI location text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "qexSmartRAIDController.h"
#include "qexStorageCoreInterface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  _SA_CONTROLLER_MANUFACTURING_DATA record;
  std::memset(&record, 0, sizeof record);
  size_t head = size < sizeof record.bytes ? size : sizeof record.bytes;
  std::memcpy(record.bytes, data, head);
  std::string serial = qexStorageCoreInterface::serialNumberOf(record);
  if (serial.size() > QEX_SA_SERIAL_LENGTH) __builtin_trap();
  std::string text(reinterpret_cast<const char*>(data) + head, size - head);
  std::string location;
  int fields = 0;
  if (qexSmartRAIDController::formatPciLocation(text, location, fields) && location.size() > 12) __builtin_trap();
  return 0;
}
