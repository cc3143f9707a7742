#include "qexEsxtopMemory.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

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

}  // namespace

qexEsxtopMemory qexEsxtopMemory::parse(const std::string& csv) {
  qexEsxtopMemory result;
  size_t machineColumn = 0, freeColumn = 0, number = 0;
  bool values = false;
  size_t pos = 0;
  while (pos < csv.size()) {
    size_t comma = csv.find(',', pos);
    size_t end = comma == std::string::npos ? csv.size() : comma + 1;
    std::string field = csv.substr(pos, end - pos);
    pos = end;
    if (!values && !field.empty() && field[0] == '\n') {
      values = true;
      number = 1;
      continue;
    }
    ++number;  // fields count from 1, and again from the first value line
    if (!values) {
      if (field.find("Machine MBytes") != std::string::npos) machineColumn = number;
      if (field.find("\\Memory\\Free MBytes") != std::string::npos) freeColumn = number;
      continue;
    }
    if (number == machineColumn) result.machineMBytes = readQuotedNumber(field);
    if (number == freeColumn) result.freeMBytes = readQuotedNumber(field);
  }
  return result;
}
