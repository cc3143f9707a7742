// Consistency-check state of a MegaRAID volume. In this form it holds
// nothing: volume records construct, clone and delete it.
#ifndef QEX_MEGARAID_LOGICAL_DISK_CONSISTENCY_CHECK_STATE_H
#define QEX_MEGARAID_LOGICAL_DISK_CONSISTENCY_CHECK_STATE_H

#include "qexLogicalDiskConsistencyCheckStateBase.h"

class qexMegaRAIDLogicalDiskConsistencyCheckState : public qexLogicalDiskConsistencyCheckStateBase {
 public:
  qexLogicalDiskConsistencyCheckStateBase* clone() const override {
    return new qexMegaRAIDLogicalDiskConsistencyCheckState(*this);
  }
};

#endif
