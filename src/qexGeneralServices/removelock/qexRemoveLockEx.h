// A removal guard that is not deleted: its owner marks it removed and waits
// until every other holder has released (guards an asynchronous callback).
#ifndef QEX_REMOVE_LOCK_EX_H
#define QEX_REMOVE_LOCK_EX_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class qexRemoveLockEx {
 public:
  qexRemoveLockEx() = default;
  qexRemoveLockEx(const qexRemoveLockEx&) = delete;
  qexRemoveLockEx& operator=(const qexRemoveLockEx&) = delete;
  virtual ~qexRemoveLockEx() = default;

  bool acquire();
  void release();
  // Marks the guard removed, drops the owner's reference and waits until the
  // count is zero; returns at once when it was already removed.
  void removeAndWait();
  // Opens a removed guard again (removing clear, the owner's reference back)
  // once every holder has released; does nothing while it is open.
  void reopen();

  bool isRemoving() const { return removing.load(); }
  uint32_t referenceCount() const { return count.load(); }

 private:
  std::atomic<bool> removing{false};
  std::atomic<uint32_t> count{1};
  std::condition_variable cond;
  std::mutex mutex;
};

#endif
