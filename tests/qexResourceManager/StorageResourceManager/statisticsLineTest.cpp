// The statistics line's elapsed time: whole seconds and nine fraction digits.
#include <gtest/gtest.h>

#include "qexSASStatisticsLine.h"

namespace {

TEST(SASStatisticsLine, FractionInNineDigits) {
  struct Case {
    long sec, nsec;
    const char* shown;
  } cases[] = {
      {0, 40261961, "[0.040261961] seconds"},
      {1, 500000000, "[1.500000000] seconds"},
      {2, 5, "[2.000000005] seconds"},
      {0, 999999999, "[0.999999999] seconds"},
  };
  // The last row holds the largest legal nanosecond value, which must not round up to a full
  // second.
  for (const Case& c : cases) {
    timespec elapsed{};
    elapsed.tv_sec = c.sec;
    elapsed.tv_nsec = c.nsec;
    EXPECT_EQ(sasGatherTimeLine("PSAS CP400i", "SP73400123", "PCI 0000:3b:00.0", elapsed),
              std::string("Time taken to gather complete inventory from [PSAS CP400i, SN SP73400123] @ "
                          "[PCI 0000:3b:00.0]: ") + c.shown);
  }
}

}  // namespace
