// Port route descriptors of a UBM backplane's FRU image (multi-record area).
// Input: the image as the backplane's FRU NVRAM returns it, of any length.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "qexUBMUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<qexUBMUtils::UBM_PORT_ROUTE_INFO_DESCRIPTOR> list;
  if (qexUBMUtils::extractUBMPortRouteInfoDescriptors(data, size, list) && !list.empty()) {
    // Each descriptor was read from inside the image.
    volatile uint8_t bay = list.back().driveBayNumber;
    (void)bay;
  }
  return 0;
}
