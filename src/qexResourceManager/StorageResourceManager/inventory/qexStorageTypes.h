// Small enumerations shared by the storage records.
#ifndef QEX_STORAGE_TYPES_H
#define QEX_STORAGE_TYPES_H

#include <cstdint>

// -1 not yet decided, 0 false, 1 true.
enum TRISTATE_BOOL : int32_t {
  TRISTATE_UNDECIDED = -1,
  TRISTATE_FALSE = 0,
  TRISTATE_TRUE = 1,
};

// Kind of an enclosure; 1 is the chassis-internal drive backplane.
enum QEX_STORAGE_ENCLOSURE_TYPE : uint8_t {
  QEX_ENCLOSURE_TYPE_UNKNOWN = 0,
  QEX_ENCLOSURE_TYPE_CHASSIS_BACKPLANE = 1,
  QEX_ENCLOSURE_TYPE_OTHER = 2,
};

#endif
