/*
 * Keeps texts by link for the life of a Walk, whose constructor switches lookUp from direct reads
 * to the maps and whose destructor switches back and empties them.
 */
#include "qexDriveTextMemo.h"

#include <cstdlib>

#include "scsi_info.h"

namespace {

std::optional<std::string> readText(const std::string& link, char* (*read)(const char*)) {
  char* raw = read(link.c_str());
  if (raw == nullptr) return std::nullopt;
  std::string text = raw;
  // The reader's buffer belongs to this function, and text already holds its own copy.
  free(raw);
  return text;
}

}  // namespace

qexDriveTextMemo::Walk::Walk(qexDriveTextMemo& m) : memo(m) { memo.active = true; }

qexDriveTextMemo::Walk::~Walk() { memo.end(); }

void qexDriveTextMemo::end() {
  active = false;
  vendors.clear();
  serials.clear();
}

std::optional<std::string> qexDriveTextMemo::lookUp(Texts& texts, const std::string& link, char* (*read)(const char*)) {
  if (!active) return readText(link, read);
  auto it = texts.find(link);
  // A failed read is stored as nullopt too, so a link without a text is not read again during the
  // walk.
  if (it == texts.end()) it = texts.emplace(link, readText(link, read)).first;
  return it->second;
}

std::optional<std::string> qexDriveTextMemo::vendor(const std::string& link) {
  return lookUp(vendors, link, get_DiskVendor);
}

std::optional<std::string> qexDriveTextMemo::serialPage(const std::string& link) {
  return lookUp(serials, link, get_unit_sn_from_sysfs_vpd_pg80);
}
