/*
 * Feeds each index back into next to get the following one, keeping a flag per index to notice
 * repeats.
 */
#include "qexSmartRAIDIndexWalk.h"

#include <vector>

#include "qexLog.h"
#include "qexStorageCoreTypes.h"

bool qexSmartRAIDIndexWalk::forEach(const char* what, const std::function<uint16_t(uint16_t)>& next,
                                    const std::function<void(uint16_t)>& visit) {
  // The end mark never enters the loop, so it needs no slot.
  std::vector<bool> seen(QEX_SA_INDEX_NONE, false);
  for (uint16_t index = next(QEX_SA_INDEX_NONE); index != QEX_SA_INDEX_NONE; index = next(index)) {
    if (seen[index]) {
      QEX_LOG_WARNING("STOR_SR", "%s: index %u returned again; enumeration ended.", what, index);
      return false;
    }
    seen[index] = true;
    visit(index);
  }
  return true;
}
