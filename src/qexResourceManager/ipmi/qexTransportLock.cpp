#include "qexTransportLock.h"

#include <algorithm>

#include "qexStopNotice.h"

bool qexTransportLock::givesUp(const StopCheck& stop) const {
  return (stop && stop()) || qexStopNotice::sendingTimeOver();
}

bool qexTransportLock::acquire(const StopCheck& stop) {
  std::unique_lock<std::mutex> guard(mutex_);
  const uint64_t ticket = nextTicket_++;
  queue_.push_back(ticket);
  for (;;) {
    if (!held_ && queue_.front() == ticket) {
      queue_.pop_front();
      held_ = true;
      return true;
    }
    if (givesUp(stop)) {
      queue_.erase(std::find(queue_.begin(), queue_.end(), ticket));
      // The one behind may be first now.
      turn_.notify_all();
      return false;
    }
    // Once the stop has begun a waiter also wakes when its sending time ends.
    if (qexStopNotice::raised())
      turn_.wait_until(guard, qexStopNotice::sendingDeadline());
    else
      turn_.wait(guard);
  }
}

void qexTransportLock::release() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    held_ = false;
  }
  turn_.notify_all();
}

void qexTransportLock::wakeWaiters() {
  {
    // Taken so that a waiter between its look at its stop and its wait
    // cannot miss the wake-up.
    std::lock_guard<std::mutex> guard(mutex_);
  }
  turn_.notify_all();
}

size_t qexTransportLock::waiting() {
  std::lock_guard<std::mutex> guard(mutex_);
  return queue_.size();
}
