#include "qexFCMapText.h"

#include <sstream>

namespace qexFCMapText {

namespace {

std::vector<std::string> wordsOf(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Tests only length and first colon: "0000:3b:00.0" has 12 characters and its first ':' at index
// 4.
bool isPciAddressWord(const std::string& word) { return word.size() == 12 && word.find(':') == 4; }

// The text two characters after the line's first ':', "" past its end.
std::string valueAfterColon(const std::string& line) {
  size_t colon = line.find(':');
  // In "Adapter: vmhba2" the colon is at 7 and the value starts at 9; a bare "Adapter: " is 9 long
  // and gives "".
  if (colon == std::string::npos || colon + 2 >= line.size()) return "";
  return line.substr(colon + 2);
}

}  // namespace

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Blank lines are kept because the parsers pick lines by index; a final newline adds no extra
  // line.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    size_t length = end - start;
    if (length > 0 && text[end - 1] == '\r') --length;
    lines.push_back(text.substr(start, length < kMaxLineLength ? length : kMaxLineLength));
    start = end + 1;
  }
  return lines;
}

bool parseAliasList(const std::vector<std::string>& lines, std::vector<std::string>& aliases) {
  if (lines.empty() || lines[0].find("Alias") == std::string::npos) return false;
  for (size_t i = 2; i < lines.size(); ++i) {
    if (lines[i].find("vmhba") == std::string::npos) continue;
    std::vector<std::string> words = wordsOf(lines[i]);
    if (!words.empty()) aliases.push_back(words.back());
  }
  return true;
}

bool parseAliasGet(const std::vector<std::string>& lines, std::string& pciAddress) {
  pciAddress.clear();
  if (lines.empty() || lines[0].find("Alias") == std::string::npos) return false;
  if (lines.size() < 3) return true;
  for (const std::string& word : wordsOf(lines[2]))
    if (isPciAddressWord(word)) pciAddress = word;
  return true;
}

bool parseSanList(const std::vector<std::string>& lines, const std::function<bool(const std::string&)>& known,
                  std::map<std::string, std::string>& nodeToAdapter) {
  if (lines.empty() || lines[0].find("Adapter: ") == std::string::npos) return false;
  std::string adapter, node;
  bool paired = false;
  for (const std::string& line : lines) {
    // A finished pair is dropped at the next line, so one adapter line cannot claim two node
    // lines.
    if (paired) {
      adapter.clear();
      node.clear();
      paired = false;
    }
    if (line.find("Adapter: ") != std::string::npos) adapter = valueAfterColon(line);
    if (line.find("Node Name:") != std::string::npos) node = valueAfterColon(line);
    if (adapter.empty() || node.empty()) continue;
    if (known(adapter)) nodeToAdapter[node] = adapter;
    paired = true;
  }
  return true;
}

}  // namespace qexFCMapText
