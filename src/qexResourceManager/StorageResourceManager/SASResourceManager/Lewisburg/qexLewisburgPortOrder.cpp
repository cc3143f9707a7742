/*
 * Joins both lists into pairs so that one sort moves each name with its record, then refills them
 * at equal length.
 */
#include "qexLewisburgPortOrder.h"

#include <algorithm>
#include <utility>

#include "qexScsiHostPath.h"

namespace qexLewisburgPortOrder {

void arrange(std::vector<std::string>& names, std::vector<qexStorageControllerPortInfo>& records, size_t max) {
  using Pair = std::pair<std::string, qexStorageControllerPortInfo>;
  size_t count = std::min(names.size(), records.size());
  std::vector<Pair> pairs;
  pairs.reserve(count);
  for (size_t i = 0; i < count; i++) pairs.emplace_back(names[i], records[i]);
  std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
    int x = qexScsiHostPath::hostNumber(a.first), y = qexScsiHostPath::hostNumber(b.first);
    // Two names without a number must compare as equal for a valid ordering: hosts 3, none, 1
    // become 1, 3, none.
    if (x < 0) return false;
    return y < 0 || x < y;
  });
  // Cutting after the sort keeps the lowest host numbers.
  if (max != 0 && pairs.size() > max) pairs.resize(max);
  names.clear();
  records.clear();
  for (auto& p : pairs) {
    names.push_back(std::move(p.first));
    records.push_back(std::move(p.second));
  }
}

}  // namespace qexLewisburgPortOrder
