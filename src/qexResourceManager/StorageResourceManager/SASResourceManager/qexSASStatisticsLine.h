// The statistics line of one controller's inventory gathering
// ("LogResourceManagerStatistics"): the elapsed time in seconds with its
// fraction in nine digits.
#ifndef QEX_SAS_STATISTICS_LINE_H
#define QEX_SAS_STATISTICS_LINE_H

#include <ctime>
#include <string>

std::string sasGatherTimeLine(const std::string& model, const std::string& serial, const std::string& description,
                              const timespec& elapsed);

#endif
