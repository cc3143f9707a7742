#include "qexEsxtopMemory.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace {

// A value field: a double quote, then a decimal integer.
long readQuotedNumber(const std::string& field) {
  if (field.size() < 2 || field[0] != '"') return 0;
  const char* start = field.c_str() + 1;
  if (!std::isdigit(static_cast<unsigned char>(*start)) && *start != '-' && *start != '+') return 0;
  char* end = nullptr;
  errno = 0;
  long value = std::strtol(start, &end, 10);
  if (end == start || errno == ERANGE) return 0;
  return value;
}

// One line of the output without its line end: a carriage return and a
// trailing comma are not part of the last field.
std::string trimmedLine(const std::string& csv, size_t start, size_t end) {
  if (end > start && csv[end - 1] == '\r') --end;
  if (end > start && csv[end - 1] == ',') --end;
  return csv.substr(start, end - start);
}

// The lines that are not empty, at most two: the header and the first values.
std::vector<std::string> headerAndValues(const std::string& csv) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < csv.size() && lines.size() < 2) {
    size_t newline = csv.find('\n', pos);
    size_t end = newline == std::string::npos ? csv.size() : newline;
    std::string line = trimmedLine(csv, pos, end);
    if (!line.empty()) lines.push_back(line);
    pos = end + 1;
  }
  return lines;
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> result;
  size_t pos = 0;
  while (true) {
    size_t comma = line.find(',', pos);
    result.push_back(line.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
    if (comma == std::string::npos) return result;
    pos = comma + 1;
  }
}

}  // namespace

// Columns count from 1 on the header line; a later match replaces an earlier
// one. Only the first value line is read.
qexEsxtopMemory qexEsxtopMemory::parse(const std::string& csv) {
  qexEsxtopMemory result;
  std::vector<std::string> lines = headerAndValues(csv);
  if (lines.size() < 2) return result;
  size_t machineColumn = 0, freeColumn = 0;
  std::vector<std::string> header = fields(lines[0]);
  for (size_t i = 0; i < header.size(); ++i) {
    if (header[i].find("Machine MBytes") != std::string::npos) machineColumn = i + 1;
    if (header[i].find("\\Memory\\Free MBytes") != std::string::npos) freeColumn = i + 1;
  }
  std::vector<std::string> values = fields(lines[1]);
  if (machineColumn > 0 && machineColumn <= values.size()) result.machineMBytes = readQuotedNumber(values[machineColumn - 1]);
  if (freeColumn > 0 && freeColumn <= values.size()) result.freeMBytes = readQuotedNumber(values[freeColumn - 1]);
  return result;
}
