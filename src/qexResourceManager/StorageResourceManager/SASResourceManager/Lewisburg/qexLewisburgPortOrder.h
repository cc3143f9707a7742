// The order of a controller's ports: each port name with the port record at
// the same index, by the SCSI host number in the name.
#ifndef QEX_LEWISBURG_PORT_ORDER_H
#define QEX_LEWISBURG_PORT_ORDER_H

#include <cstddef>
#include <string>
#include <vector>

#include "qexStorageControllerPortInfo.h"

namespace qexLewisburgPortOrder {

// Pairs names[i] with records[i] (the longer list's surplus is dropped),
// sorts the pairs by the host number of the name, names without one last in
// their given order, and keeps the first max pairs (all when max is 0).
void arrange(std::vector<std::string>& names, std::vector<qexStorageControllerPortInfo>& records, size_t max);

}  // namespace qexLewisburgPortOrder

#endif
