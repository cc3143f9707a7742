// One walk over a storage-core enumeration: starts from 0xFFFF, visits each
// index the library returns and ends at 0xFFFF. An index that comes back a
// second time in the same walk ends it with a warning, so a library that
// loops cannot hold the caller for ever.
#ifndef QEX_SMARTRAID_INDEX_WALK_H
#define QEX_SMARTRAID_INDEX_WALK_H

#include <cstdint>
#include <functional>

class qexSmartRAIDIndexWalk {
 public:
  // true when the enumeration ended at 0xFFFF, false when it repeated an index.
  static bool forEach(const char* what, const std::function<uint16_t(uint16_t)>& next,
                      const std::function<void(uint16_t)>& visit);
};

#endif
