// A resource manager's liveness answer (isRunning): up to three looks at
// whether the manager is ready now, a pause after each miss. The manager's
// stop cuts a pause short and answers every later check at once: a stopped
// manager does not become running by waiting.
#ifndef QEX_LIVENESS_PAUSE_H
#define QEX_LIVENESS_PAUSE_H

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

class qexLivenessPause {
 public:
  static constexpr int kChecks = 3;

  explicit qexLivenessPause(std::chrono::milliseconds length) : length(length) {}
  qexLivenessPause(const qexLivenessPause&) = delete;
  qexLivenessPause& operator=(const qexLivenessPause&) = delete;

  // True as soon as readyNow (given the check's number from 0) answers true
  // while the manager is not stopped; false after the last miss and its
  // pause, or at once when the manager is or becomes stopped. readyNow logs
  // its own misses.
  bool isRunning(const std::function<bool(int check)>& readyNow);
  // Marks the manager stopped and wakes every pause under way.
  void stop();

 private:
  bool stopped() const;
  // Waits one pause; false, at once or as soon as the stop comes, when the
  // manager is stopped.
  bool wait();

  const std::chrono::milliseconds length;
  mutable std::mutex lock;
  std::condition_variable cond;
  bool isStopped = false;
};

#endif
