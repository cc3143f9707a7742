// Readers of the ESXi tool output that names Fibre Channel adapters: the
// device alias list, one alias's details and the filtered SAN list. They
// only parse; the Fibre Channel access runs the tools and logs.
#ifndef QEX_FC_MAP_TEXT_H
#define QEX_FC_MAP_TEXT_H

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qexFCMapText {

// Longest line the readers look at; the rest of a longer line is dropped.
constexpr size_t kMaxLineLength = 4096;

// The file's lines without their newlines, each cut to kMaxLineLength.
std::vector<std::string> splitLines(const std::string& text);

// "esxcli device alias list": false when line 1 has no "Alias" header.
// Otherwise the last word of every line from line 3 on that holds "vmhba",
// in order, duplicates kept.
bool parseAliasList(const std::vector<std::string>& lines, std::vector<std::string>& aliases);

// "esxcli device alias get -n NAME": false when line 1 has no "Alias"
// header. Otherwise the last word of line 3 that is 12 characters long with
// its first ':' at position 4 ("" when there is none or no line 3).
bool parseAliasGet(const std::vector<std::string>& lines, std::string& pciAddress);

// The SAN list filtered to its "Adapter: " and "Node Name:" lines: false when
// line 1 is not an adapter line. Otherwise each adapter line followed by a
// node line is a pair; pairs whose adapter `known` accepts map node name ->
// adapter name (a later pair replaces an earlier one).
bool parseSanList(const std::vector<std::string>& lines, const std::function<bool(const std::string&)>& known,
                  std::map<std::string, std::string>& nodeToAdapter);

}  // namespace qexFCMapText

#endif
