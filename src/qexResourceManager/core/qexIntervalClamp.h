// Bounds of the service intervals read from the configuration. The file has
// no upper bound, so a huge value would overflow the minutes-to-seconds
// conversion or the deadline (now + interval) and turn a wait into none.
#ifndef QEX_INTERVAL_CLAMP_H
#define QEX_INTERVAL_CLAMP_H

#include <cstdint>

namespace qexInterval {

// A year: longer than any interval of use, far from time_t's end.
constexpr int64_t kMaxSeconds = 366LL * 24 * 3600;

constexpr int64_t clampSeconds(int64_t seconds) {
  return seconds < 1 ? 1 : (seconds > kMaxSeconds ? kMaxSeconds : seconds);
}

constexpr int64_t minutesToSeconds(int64_t minutes) {
  return minutes < 1 ? 60 : (minutes > kMaxSeconds / 60 ? kMaxSeconds : minutes * 60);
}

}  // namespace qexInterval

#endif
