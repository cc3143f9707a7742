/*
 * Counts users so that removal can wait for them; acquire counts even when it returns true for a
 * removal under way, so it needs its release either way.
 */
#include "qexRemoveLockEx.h"

bool qexRemoveLockEx::acquire() {
  count.fetch_add(1);
  return removing.load();
}

void qexRemoveLockEx::release() {
  if (count.fetch_sub(1) != 1) return;
  std::lock_guard<std::mutex> guard(mutex);
  cond.notify_all();
}

void qexRemoveLockEx::removeAndWait() {
  if (removing.exchange(true)) return;
  release();
  std::unique_lock<std::mutex> lock(mutex);
  cond.wait(lock, [this] { return count.load() == 0; });
}
