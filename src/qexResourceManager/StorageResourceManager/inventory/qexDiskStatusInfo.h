// Status part of a drive record (SAS/SATA and NVMe drives): the status part
// whose inventory form is empty, as the drive arrays are built elsewhere.
#ifndef QEX_DISK_STATUS_INFO_H
#define QEX_DISK_STATUS_INFO_H

#include "qexStatusInfo.h"

class qexDiskStatusInfo : public virtual qexInventoryBase, public qexStatusInfo {
 public:
  Json::Value getVariableData() override;
  Json::Value getInventoryData() override;
};

#endif
