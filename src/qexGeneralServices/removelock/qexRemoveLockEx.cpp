/*
 * Counts holders atomically; removeAndWait gives up the owner's reference and sleeps until the
 * last release wakes it, and reopen restores that reference.
 */
#include "qexRemoveLockEx.h"

bool qexRemoveLockEx::acquire() {
  count.fetch_add(1);
  return removing.load();
}

void qexRemoveLockEx::release() {
  if (count.fetch_sub(1) != 1) return;
  // Locking before the notify keeps the wake-up from falling between a waiter's count check and
  // its sleep.
  std::lock_guard<std::mutex> guard(mutex);
  cond.notify_all();
}

void qexRemoveLockEx::removeAndWait() {
  if (removing.exchange(true)) return;
  release();
  std::unique_lock<std::mutex> lock(mutex);
  cond.wait(lock, [this] { return count.load() == 0; });
}

void qexRemoveLockEx::reopen() {
  if (!removing.load()) return;
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    cond.wait(lock, [this] { return count.load() == 0; });
    uint32_t none = 0;
    // A late acquire may raise the count after the wait, so 0 becomes 1 atomically or the wait
    // repeats.
    if (count.compare_exchange_strong(none, 1)) break;
  }
  removing.store(false);
}
