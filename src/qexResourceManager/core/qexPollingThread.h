// A worker thread with a stop flag and a sleep that the stop cuts short:
// the frame of the device notifiers' polling threads. The flag is never
// cleared, so a thread started after a stop ends before its first pass.
#ifndef QEX_POLLING_THREAD_H
#define QEX_POLLING_THREAD_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class qexPollingThread {
 public:
  qexPollingThread() = default;
  ~qexPollingThread();
  qexPollingThread(const qexPollingThread&) = delete;
  qexPollingThread& operator=(const qexPollingThread&) = delete;

  // Runs body on a new thread. False, with the system's reason in error,
  // when it could not be created or a thread already exists.
  bool start(std::function<void()> body, std::string& error);
  // Sets the stop flag, wakes a sleeping thread and joins it.
  void stop();
  bool stopRequested() const { return stopSignalled.load(); }
  bool running() const { return worker.joinable(); }
  // Sleeps for the period; returns at once (false) when a stop is requested.
  bool sleepFor(std::chrono::milliseconds period);

 private:
  std::atomic<bool> stopSignalled{false};
  std::mutex sleepLock;
  std::condition_variable sleepCond;
  std::thread worker;
};

#endif
