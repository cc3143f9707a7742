/*
 * Formats the elapsed time by padding the nanoseconds with zeros to nine digits, so 2 seconds and
 * 5000000 nanoseconds read as 2.005000000, not 2.5000000.
 */
#include "qexSASStatisticsLine.h"

#include <cstdio>

std::string sasGatherTimeLine(const std::string& model, const std::string& serial, const std::string& description,
                              const timespec& elapsed) {
  char seconds[48];
  std::snprintf(seconds, sizeof seconds, "%ld.%.9ld", static_cast<long>(elapsed.tv_sec),
                static_cast<long>(elapsed.tv_nsec));
  return "Time taken to gather complete inventory from [" + model + ", SN " + serial + "] @ [" + description +
         "]: [" + seconds + "] seconds";
}
