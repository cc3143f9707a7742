/*
 * Cuts the location text out of a designation. Both functions handle the families isSecondLayout
 * names themselves and pass the rest to qexUtils.
 */
#include "qexGeoIDDesignation.h"

#include "qexUtils.h"

namespace {

bool isSecondLayout(const std::string& family) {
  return family == "PLATFORMID00002" || family == "PLATFORMID00003";
}

}  // namespace

namespace qexGeoIDDesignation {

std::string fromSlot(const std::string& platformFamily, const std::string& designation) {
  if (!isSecondLayout(platformFamily)) return qexUtils::getGeoIDFromDesignation(designation);
  size_t blank = designation.find(' ');
  return blank == std::string::npos ? designation : designation.substr(blank + 1);
}

std::string fromOnboardDevice(const std::string& platformFamily, const std::string& designation) {
  if (!isSecondLayout(platformFamily)) return qexUtils::getGeoIDFromDesignation(designation);
  size_t blank = designation.find(' ');
  size_t start = blank == std::string::npos ? 0 : blank + 1;
  // start never exceeds the length, so substr cannot throw: "Slot1 r001i01s02" starts at 6 and
  // gives r001i01s02, while a lone trailing blank gives an empty string.
  return designation.substr(start, 10);
}

}  // namespace qexGeoIDDesignation
