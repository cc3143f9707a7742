// The transport's lock: first come, first served, and a waiter that gives up
// on its stop as soon as it is woken, never by a poll.
#include "qexTransportLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using std::chrono::milliseconds;

// Waits (bounded) until the lock has as many waiters queued as wanted.
bool settle(qexTransportLock& lock, size_t wanted) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (lock.waiting() < wanted && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(milliseconds(1));
  return lock.waiting() >= wanted;
}

// A holder that lets go and at once takes the lock again (a stream of
// commands from one thread) does not pass the waiters queued meanwhile: they
// are served in the order they came.
TEST(TransportLock, WaitersAreServedInTheOrderTheyCame) {
  qexTransportLock lock;
  std::mutex orderMutex;
  std::vector<int> order;
  auto record = [&](int who) {
    std::lock_guard<std::mutex> guard(orderMutex);
    order.push_back(who);
  };
  ASSERT_TRUE(lock.acquire(qexTransportLock::StopCheck()));
  std::vector<std::future<void>> waiters;
  for (int who = 1; who <= 3; ++who) {
    waiters.push_back(std::async(std::launch::async, [&, who] {
      if (lock.acquire(qexTransportLock::StopCheck())) {
        record(who);
        lock.release();
      }
    }));
    ASSERT_TRUE(settle(lock, static_cast<size_t>(who)));
  }
  lock.release();
  ASSERT_TRUE(lock.acquire(qexTransportLock::StopCheck()));  // the holder again, last in the queue
  record(0);
  lock.release();
  for (auto& w : waiters) ASSERT_EQ(std::future_status::ready, w.wait_for(std::chrono::seconds(10)));
  EXPECT_EQ((std::vector<int>{1, 2, 3, 0}), order);
}

// A waiter whose stop is set gives up once woken, and the one behind it
// still gets the lock when it comes free; a waiter that gives up leaves no
// place in the queue behind.
TEST(TransportLock, AWaiterGivesUpOnItsStopWhenWoken) {
  qexTransportLock lock;
  ASSERT_TRUE(lock.acquire(qexTransportLock::StopCheck()));
  std::atomic<bool> stop{false};
  auto stopped = std::async(std::launch::async, [&] {
    return lock.acquire([&] { return stop.load(); });
  });
  ASSERT_TRUE(settle(lock, 1));
  auto patient = std::async(std::launch::async, [&] {
    const bool got = lock.acquire(qexTransportLock::StopCheck());
    if (got) lock.release();
    return got;
  });
  ASSERT_TRUE(settle(lock, 2));
  stop.store(true);
  EXPECT_EQ(std::future_status::timeout, stopped.wait_for(milliseconds(300)))
      << "a waiter sleeps until woken: it does not poll its stop";
  lock.wakeWaiters();
  ASSERT_EQ(std::future_status::ready, stopped.wait_for(std::chrono::seconds(5))) << "the woken waiter looked at its stop";
  EXPECT_FALSE(stopped.get());
  EXPECT_EQ(std::future_status::timeout, patient.wait_for(milliseconds(200))) << "the lock is still held";
  lock.release();
  ASSERT_EQ(std::future_status::ready, patient.wait_for(std::chrono::seconds(5)))
      << "the waiter behind one that gave up got the lock";
  EXPECT_TRUE(patient.get());
  EXPECT_TRUE(lock.acquire(qexTransportLock::StopCheck())) << "nothing is left queued";
  lock.release();
}

}  // namespace
