// The pause between two of a resource manager's liveness checks (isRunning).
// The manager's stop cuts a pause short and answers every later check at
// once: a stopped manager does not become running by waiting.
#ifndef QEX_LIVENESS_PAUSE_H
#define QEX_LIVENESS_PAUSE_H

#include <chrono>
#include <condition_variable>
#include <mutex>

class qexLivenessPause {
 public:
  explicit qexLivenessPause(std::chrono::milliseconds length) : length(length) {}
  qexLivenessPause(const qexLivenessPause&) = delete;
  qexLivenessPause& operator=(const qexLivenessPause&) = delete;

  // Waits one pause; false, at once or as soon as the stop comes, when the
  // manager is stopped.
  bool wait();
  // Marks the manager stopped and wakes every pause under way.
  void stop();
  bool stopped() const;

 private:
  const std::chrono::milliseconds length;
  mutable std::mutex lock;
  std::condition_variable cond;
  bool isStopped = false;
};

#endif
