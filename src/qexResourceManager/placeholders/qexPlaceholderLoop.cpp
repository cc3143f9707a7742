/*
 * One mutex and one condition variable carry both signals: stop wakes run, and the end of run
 * wakes a waiting stop.
 */
#include "qexPlaceholderLoop.h"

void qexPlaceholderLoop::run() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_running = true;
  m_cond.wait(lock, [this] { return m_stop; });
  m_running = false;
  m_cond.notify_all();
}

void qexPlaceholderLoop::stop(bool wait) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // Never reset, so a stopped loop does not wait again.
  m_stop = true;
  m_cond.notify_all();
  if (wait) m_cond.wait(lock, [this] { return !m_running; });
}
