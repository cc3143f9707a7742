#include "qexLivenessPause.h"

bool qexLivenessPause::wait() {
  std::unique_lock<std::mutex> guard(lock);
  return !cond.wait_for(guard, length, [this] { return isStopped; });
}

void qexLivenessPause::stop() {
  {
    std::lock_guard<std::mutex> guard(lock);
    isStopped = true;
  }
  cond.notify_all();
}

bool qexLivenessPause::stopped() const {
  std::lock_guard<std::mutex> guard(lock);
  return isStopped;
}
