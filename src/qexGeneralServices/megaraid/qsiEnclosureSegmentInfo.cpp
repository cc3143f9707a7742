/*
 * Bounds-checked access by position to the port route list. An index equal to the size is already
 * refused, so an empty list refuses index 0.
 */
#include "qsiEnclosureSegmentInfo.h"

#include "qexLog.h"

namespace {
const char* const TAG = "QSI_CM";
}

qsiEnclosureSegmentInfo::Descriptor qsiEnclosureSegmentInfo::getUBMPortRouteInfo(size_t index) {
  if (index < routes.size()) return routes[index];
  QEX_LOG_DEBUG(TAG, "Port route info index [%zu] past the list of %zu.", index, routes.size());
  return Descriptor{};
}

void qsiEnclosureSegmentInfo::setUBMPortRouteInfo(size_t index, Descriptor d) {
  if (index < routes.size())
    routes[index] = d;
  else
    QEX_LOG_DEBUG(TAG, "Port route info index [%zu] past the list of %zu.", index, routes.size());
}

// Later entries move down by one: after deleting index 1, the old index 2 is the new 1.
void qsiEnclosureSegmentInfo::deleteUBMPortRouteInfo(size_t index) {
  if (index < routes.size())
    routes.erase(routes.begin() + static_cast<std::ptrdiff_t>(index));
  else
    QEX_LOG_DEBUG(TAG, "Port route info index [%zu] past the list of %zu.", index, routes.size());
}
