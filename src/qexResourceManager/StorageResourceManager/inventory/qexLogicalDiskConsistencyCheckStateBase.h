// Consistency-check state that a volume record owns. The RAID controller
// class that tracks consistency checks supplies the one implementation; the
// volume record only clones and deletes it.
#ifndef QEX_LOGICAL_DISK_CONSISTENCY_CHECK_STATE_BASE_H
#define QEX_LOGICAL_DISK_CONSISTENCY_CHECK_STATE_BASE_H

class qexLogicalDiskConsistencyCheckStateBase {
 public:
  virtual ~qexLogicalDiskConsistencyCheckStateBase() = default;
  // A new object of the same dynamic type and content, owned by the caller.
  virtual qexLogicalDiskConsistencyCheckStateBase* clone() const = 0;
};

#endif
