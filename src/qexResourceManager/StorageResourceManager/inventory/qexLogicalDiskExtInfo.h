// A volume with its member drives in full, for volume events that describe
// each member drive; lives for the building of one event document.
#ifndef QEX_LOGICAL_DISK_EXT_INFO_H
#define QEX_LOGICAL_DISK_EXT_INFO_H

#include "qexDiskInfo.h"
#include "qexLogicalDiskInfo.h"
#include "qexLogicalDiskOEMInfo.h"

#include <vector>

class qexLogicalDiskExtInfo : public virtual qexInventoryBase, public qexLogicalDiskOEMInfo {
 public:
  // The volume's document with one drive object per member drive.
  Json::Value getVariableData() override;
  Json::Value getInventoryData() override;

  qexLogicalDiskInfo logicalDiskInfo;
  std::vector<qexDiskInfo> physicalDiskInfoList;
};

#endif
