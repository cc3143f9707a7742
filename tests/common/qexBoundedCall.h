// Runs a call that must end within a bound, such as a stop. A call that
// does not end is reported with its message and ends the test process at
// once, so that a hang fails within the test's own bound instead of holding
// the run until ctest's limit.
#ifndef QEX_TEST_BOUNDED_CALL_H
#define QEX_TEST_BOUNDED_CALL_H

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace qexTest {

// True when call ended within bound. Otherwise the failure is reported
// with what and the process ends with status 1 (the call's thread may hold
// locks nothing would ever release).
inline bool endsWithin(std::function<void()> call, std::chrono::milliseconds bound, const std::string& what) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> ended = done->get_future();
  std::thread([call, done] {
    call();
    done->set_value();
  }).detach();
  if (ended.wait_for(bound) == std::future_status::ready) return true;
  ADD_FAILURE() << what << " did not end within " << bound.count() << " ms";
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace qexTest

#endif
