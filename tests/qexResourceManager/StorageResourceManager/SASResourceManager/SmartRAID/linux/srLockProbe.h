// Whether another thread, as the storage-core library's event thread would,
// can take the product's locks while a library call is in progress: the
// test puts a wrapper in place of an entry point that runs the taker on a
// thread of its own and waits a bounded time for it. A taker that cannot
// get in goes on waiting on its own thread; waitForTakers lets it finish
// before the test ends.
#ifndef QEX_TEST_SR_LOCK_PROBE_H
#define QEX_TEST_SR_LOCK_PROBE_H

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace qexTest {

inline std::atomic<int>& takersRunning() {
  static std::atomic<int> running{0};
  return running;
}

// True when take() returned within the bound.
inline bool takenWithin(std::function<void()> take, std::chrono::seconds bound = std::chrono::seconds(5)) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  takersRunning()++;
  std::thread([take, done] {
    take();
    done->set_value();
    takersRunning()--;
  }).detach();
  return finished.wait_for(bound) == std::future_status::ready;
}

inline void waitForTakers() {
  for (int i = 0; i < 600 && takersRunning().load() > 0; i++) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

}  // namespace qexTest

#endif
