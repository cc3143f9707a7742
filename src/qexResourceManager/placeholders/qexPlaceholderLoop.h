// The loop of a resource manager whose device class is not built yet: it
// only waits for its stop request. Shared by the placeholder managers.
#ifndef QEX_PLACEHOLDER_LOOP_H
#define QEX_PLACEHOLDER_LOOP_H

#include <condition_variable>
#include <mutex>

class qexPlaceholderLoop {
 public:
  // Waits until stop(); returns at once when a stop came first.
  void run();
  // Ends the loop; wait: also waits until a running loop has ended.
  void stop(bool wait);

 private:
  std::mutex m_mutex;
  std::condition_variable m_cond;
  bool m_stop = false;
  bool m_running = false;
};

#endif
