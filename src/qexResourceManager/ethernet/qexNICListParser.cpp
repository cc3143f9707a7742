/*
 * Turns the port list text into rows, reading line by line from a stream. parse checks the header,
 * skips the separator and gives each further line to parseRow, which cuts it into words and a
 * remainder. Reading stops at the first line that does not fit.
 */
#include "qexNICListParser.h"

#include "qexLog.h"

namespace {

const char kTag[] = "NIC_VMWARE_OS_INTF";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The next white-space-separated word from pos on; false when none is left.
bool nextWord(const std::string& line, size_t& pos, std::string& word) {
  while (pos < line.size() && isBlank(line[pos])) ++pos;
  if (pos >= line.size()) return false;
  size_t start = pos;
  while (pos < line.size() && !isBlank(line[pos])) ++pos;
  word.assign(line, start, pos - start);
  return true;
}

}  // namespace

bool qexNICListParser::parseRow(const std::string& line, NICInterfacesDetailsStruct& row) {
  // The order of these pointers is the column order of the text. When a line is too short, the
  // columns already read stay filled.
  std::string* columns[] = {&row.name,       &row.pciDevice, &row.driver,     &row.adminStatus, &row.linkStatus,
                            &row.speed,      &row.duplex,    &row.macAddress, &row.mtu};
  size_t pos = 0;
  for (std::string* column : columns) {
    if (!nextWord(line, pos, *column)) return false;
  }
  size_t end = line.find_last_not_of("\r\n");
  // The remainder starts right behind the ninth word, so the blanks before the description are
  // kept. If that word ends at index 50 and the line ends there, pos is 51 and end is 50, giving
  // an empty description.
  row.nicDescription = (end == std::string::npos || end < pos) ? std::string() : line.substr(pos, end + 1 - pos);
  return true;
}

qexNICListParser::Result qexNICListParser::parse(std::istream& text, std::vector<NICInterfacesDetailsStruct>& rows) {
  std::string line;
  if (!std::getline(text, line) || line.find("Name") == std::string::npos) {
    QEX_LOG_DEBUG(kTag, "%s", "Unable to find NIC information.");
    return Result::NoHeader;
  }
  std::getline(text, line);  // the separator line, whatever it holds
  while (std::getline(text, line)) {
    NICInterfacesDetailsStruct row;
    // A blank line has no words and so also ends the parse with ShortLine.
    if (!parseRow(line, row)) {
      QEX_LOG_DEBUG(kTag, "%s", "An error occurred while trying to fetch NIC information");
      return Result::ShortLine;
    }
    rows.push_back(std::move(row));
  }
  return Result::Complete;
}
