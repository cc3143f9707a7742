// Root of every storage inventory record and record part. Each record renders
// itself two ways: as the variable data of an event about the item, and as an
// element of the inventory document (most parts give a JSON null there).
#ifndef QEX_INVENTORY_BASE_H
#define QEX_INVENTORY_BASE_H

#include <json/json.h>

#include <string>

#include "qexDeviceText.h"

class qexInventoryBase {
 public:
  virtual Json::Value getVariableData() = 0;
  virtual Json::Value getInventoryData() = 0;
  virtual ~qexInventoryBase() = default;
};

// What a record's setter stores: a text as valid UTF-8, any other value as
// given.
template <typename T>
const T& qexRecordValue(const T& value) {
  return value;
}
inline std::string qexRecordValue(const std::string& text) { return qexDeviceText::validUtf8(text); }

// One field of a record: a virtual getter returning a copy and a virtual
// setter taking the value, next to each other in the virtual table.
#define QEX_INVENTORY_FIELD(Type, Name, member) \
  virtual Type get##Name() const { return member; } \
  virtual void set##Name(Type value) { member = qexRecordValue(value); }

#endif
