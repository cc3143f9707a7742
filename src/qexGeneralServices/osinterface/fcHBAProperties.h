// One Fibre Channel adapter as the HBA API enumeration found it.
#ifndef QEX_FC_HBA_PROPERTIES_H
#define QEX_FC_HBA_PROPERTIES_H

#include <cstdint>
#include <string>

#include "hbaapi.h"

namespace FC {

struct fcHBAProperties {
  std::string osDeviceName;  // the host's name (vmhba2), else the HBA API name
  std::string adapterName;   // the HBA API adapter name
  uint32_t adapterIndex = 0;
  uint32_t adapterHandle = 0;  // open handle; 0 once closed or never opened
  HBA_ADAPTERATTRIBUTES adapterAttributes{};
  HBA_PORTATTRIBUTES portAttributes{};  // port 0
};

}  // namespace FC

#endif
