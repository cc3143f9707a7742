// Reference count with a removal mark for objects that several threads hold
// (storage controllers reached by vendor callback threads). The constructor's
// reference is the owner's; the release that brings the count to zero
// deletes the object.
#ifndef QEX_REMOVE_LOCK_H
#define QEX_REMOVE_LOCK_H

#include <atomic>
#include <cstdint>

class qexRemoveLock {
 public:
  qexRemoveLock() = default;
  qexRemoveLock(const qexRemoveLock&) = delete;
  qexRemoveLock& operator=(const qexRemoveLock&) = delete;
  virtual ~qexRemoveLock() = default;

  // Adds a reference; true when the object is being removed (the caller
  // that must not work on such an object releases at once).
  bool acquire();
  // Drops a reference; the last one deletes the object.
  void release();

  bool isRemoving() const { return removing.load(); }
  uint32_t referenceCount() const { return count.load(); }

 protected:
  std::atomic<bool> removing{false};
  std::atomic<uint32_t> count{1};
};

#endif
