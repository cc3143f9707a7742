// Decoding of what a UBM backplane answers over I2C: text fields of its FRU
// image's product info area, the UBM controller's operational state and the
// port route descriptors of the FRU's multi-record area.
#ifndef QEX_UBM_UTILS_H
#define QEX_UBM_UTILS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum UBM_CONTROLLER_OPERATIONAL_STATE : uint32_t {
  UBM_OPERATIONAL_STATE_INITIALIZING = 0,
  UBM_OPERATIONAL_STATE_BUSY = 1,
  UBM_OPERATIONAL_STATE_UPDATING = 2,
  UBM_OPERATIONAL_STATE_READY = 3,
  UBM_OPERATIONAL_STATE_FAULT = 4,
  UBM_OPERATIONAL_STATE_NOT_READ = 0xFFFFFFFFu,
};

class qexUBMUtils {
 public:
#pragma pack(push, 1)
  struct UBM_PORT_ROUTE_INFO_DESCRIPTOR {
    uint8_t routeInfo[6];
    uint8_t driveBayNumber;
  };
#pragma pack(pop)

  // Field n (1 manufacturer, 2 product, 3 part number, 4 version, 5 serial,
  // 6 asset tag, 7 file ID); text is unchanged on false.
  static bool extractFRUDataFromIPMIProductInfoArea(const uint8_t* image, size_t size, size_t n, std::string& text);
  static UBM_CONTROLLER_OPERATIONAL_STATE mapUBMControllerOperationState(uint8_t state);
  static bool extractUBMPortRouteInfoDescriptors(const uint8_t* image, size_t size,
                                                 std::vector<UBM_PORT_ROUTE_INFO_DESCRIPTOR>& list);
};
static_assert(sizeof(qexUBMUtils::UBM_PORT_ROUTE_INFO_DESCRIPTOR) == 7, "descriptor size");

#endif
