#include "qexLivenessPause.h"

bool qexLivenessPause::isRunning(const std::function<bool(int check)>& readyNow) {
  for (int check = 0; check < kChecks && !stopped(); ++check) {
    // A check that waited for a build may end after the stop came.
    if (readyNow(check)) return !stopped();
    if (!wait()) break;
  }
  return false;
}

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
