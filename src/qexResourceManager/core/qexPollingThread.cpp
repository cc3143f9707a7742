/*
 * Runs one worker whose sleep a stop can end early: the flag is set under the sleep's mutex and is
 * also the predicate of the wait.
 */
#include "qexPollingThread.h"

#include <system_error>
#include <utility>

qexPollingThread::~qexPollingThread() { stop(); }

bool qexPollingThread::start(std::function<void()> body, std::string& error) {
  if (worker.joinable()) {
    error = "a polling thread is already running";
    return false;
  }
  try {
    worker = std::thread(std::move(body));
  } catch (const std::system_error& e) {
    error = e.what();
    return false;
  }
  return true;
}

void qexPollingThread::stop() {
  {
    std::lock_guard<std::mutex> guard(sleepLock);
    stopSignalled.store(true);
  }
  sleepCond.notify_all();
  // A body that calls stop itself is not joined, since a thread cannot join itself.
  if (worker.joinable() && worker.get_id() != std::this_thread::get_id()) worker.join();
}

bool qexPollingThread::sleepFor(std::chrono::milliseconds period) {
  std::unique_lock<std::mutex> lock(sleepLock);
  return !sleepCond.wait_for(lock, period, [this] { return stopSignalled.load(); });
}
