/*
 * Atomic counting in which the release that sees 1 deletes the object.
 */
#include "qexRemoveLock.h"

bool qexRemoveLock::acquire() {
  count.fetch_add(1);
  return removing.load();
}

void qexRemoveLock::release() {
  if (count.fetch_sub(1) == 1) delete this;
}
