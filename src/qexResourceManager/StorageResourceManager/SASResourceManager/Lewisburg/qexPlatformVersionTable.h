// The firmware versions that mdadm's platform details give per controller:
// each "Version : " line belongs to the next "Controller : " line, whose
// text holds the controller's sysfs path and so its PCI address.
#ifndef QEX_PLATFORM_VERSION_TABLE_H
#define QEX_PLATFORM_VERSION_TABLE_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

class qexPlatformVersionTable {
 public:
  static constexpr size_t kMaxEntries = 10;

  // Adds the pairs of the text (lines split at newlines). While a version
  // waits for its controller line further version lines are ignored, and a
  // controller line without a waiting version is ignored (so is a version
  // line with nothing after its label); parsing stops when the table is
  // full.
  void parse(const std::string& text);

  // The version of the first entry whose controller text contains the PCI
  // address; null when none does (or the address is empty).
  const std::string* find(const std::string& pciLocation) const;

  size_t size() const { return entries.size(); }

  // Whether a line of mdadm's platform details is one the table reads.
  static bool isTableLine(const std::string& line);

 private:
  std::vector<std::pair<std::string, std::string>> entries;  // {controller text, version}
};

#endif
