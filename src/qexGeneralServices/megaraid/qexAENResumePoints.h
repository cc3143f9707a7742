// Where each registered controller's events resume: the sequence number of
// the first event that the registration in force has not yet taken from
// storelib for that controller. A registration that replaces the one in
// force asks again from there, so events raised while it is replaced (and
// those storelib handed over while the old one's callbacks were being
// removed) are delivered, not skipped. Written on storelib's event thread
// for every event taken, read when a registration is made; its lock is
// taken alone.
#ifndef QEX_AEN_RESUME_POINTS_H
#define QEX_AEN_RESUME_POINTS_H

#include <cstdint>
#include <map>
#include <mutex>

class qexAENResumePoints {
 public:
  // A registration starts these controllers at these sequence numbers; the
  // points of every other controller are forgotten.
  void startAt(const std::map<uint32_t, uint32_t>& first);
  // The controller's event with this sequence number was taken for delivery.
  void taken(uint32_t controllerId, uint32_t sequence);
  // The controller's first sequence number not taken yet; false when no
  // registration started it.
  bool next(uint32_t controllerId, uint32_t& sequence) const;

 private:
  mutable std::mutex lock;
  std::map<uint32_t, uint32_t> nextSequence;  // by controller id
};

#endif
