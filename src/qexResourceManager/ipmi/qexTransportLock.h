// The lock that serialises every RMC exchange of the process. Waiters are
// served first come, first served; a waiter gives up once its own stop says
// so or once the daemon's stop has used up its sending time. A waiter
// sleeps until the lock is its own or it is woken: whoever sets a stop that
// waiters look at calls wakeWaiters.
#ifndef QEX_TRANSPORT_LOCK_H
#define QEX_TRANSPORT_LOCK_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

class qexTransportLock {
 public:
  using StopCheck = std::function<bool()>;

  // Waits for its turn and takes the lock: true. False, without the lock,
  // once stop (may be empty) says stop or the stop's sending time is over.
  bool acquire(const StopCheck& stop);
  void release();
  // Has every waiter look at its stop again.
  void wakeWaiters();
  // How many wait for their turn now.
  size_t waiting();

  // Holds the lock for a scope.
  class Holder {
   public:
    Holder(qexTransportLock& lock, const StopCheck& stop) : lock_(lock), held_(lock.acquire(stop)) {}
    ~Holder() {
      if (held_) lock_.release();
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    bool held() const { return held_; }

   private:
    qexTransportLock& lock_;
    bool held_;
  };

 private:
  bool givesUp(const StopCheck& stop) const;

  std::mutex mutex_;
  std::condition_variable turn_;
  std::deque<uint64_t> queue_;
  uint64_t nextTicket_ = 0;
  bool held_ = false;
};

#endif
