// Build tool: turns the readable I/O-matrix source (TAB-separated rows) into
// the integrity-checked data file the product reads, and writes the header
// that carries the file's integrity value into the core library.
//
//   qexIOMatrixGen SOURCE.tsv OUT.db OUT.h
//
// Source lines starting with "#" and blank lines are notes and are dropped.
// Every other line is one row of exactly 14 columns; the rows are checked
// here so that a bad row fails the build instead of being skipped at run time.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "customHash.h"

namespace {

const size_t kColumns = 14;

std::vector<std::string> splitAll(const std::string& line, char delimiter) {
  std::vector<std::string> chunks(1);
  for (char c : line) {
    if (c == delimiter) {
      chunks.emplace_back();
    } else {
      chunks.back() += c;
    }
  }
  return chunks;
}

bool isLowerHex4(const std::string& s) {
  if (s.size() != 4) return false;
  for (unsigned char c : s) {
    if (!std::isdigit(c) && !(c >= 'a' && c <= 'f')) return false;
  }
  return true;
}

bool isDecimal(const std::string& s) {
  if (s.empty()) return false;
  for (unsigned char c : s) {
    if (!std::isdigit(c)) return false;
  }
  return true;
}

// Empty when the row is good, else why not.
std::string checkRow(const std::vector<std::string>& c) {
  if (c.size() != kColumns) return "expected 14 columns, found " + std::to_string(c.size());
  if (c[13].empty()) return "CodeName (column 13) is empty";  // a trailing empty column would be lost
  const std::string& type = c[11];
  for (size_t i = 0; i < 4; ++i) {
    if (!isLowerHex4(c[i])) return "PCI identifier in column " + std::to_string(i) + " is not 4 lower-case hex digits";
  }
  if (c[7].empty()) return "ModelName is empty";
  if (type == "NVMe") {
    if (c[4].empty() || c[5].empty()) return "NVMe row needs both model numbers";
    if (!isDecimal(c[12])) return "NVMe row needs a decimal capacityBytes";
  } else if (type != "NIC" && type != "FC" && type != "GPU") {
    return "unknown Type [" + type + "]";
  }
  return "";
}

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64Encode(const std::string& in) {
  std::string out;
  size_t i = 0;
  for (; i + 3 <= in.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) |
                       static_cast<unsigned char>(in[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  const size_t rest = in.size() - i;
  if (rest > 0) {
    unsigned v = static_cast<unsigned char>(in[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(in[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

bool writeFile(const std::string& path, const std::string& text) {
  const std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) return false;
  }
  return std::rename(temp.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: qexIOMatrixGen SOURCE.tsv OUT.db OUT.h\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << argv[1] << ": cannot open\n";
    return 1;
  }
  std::string rows;
  std::string line;
  int lineNumber = 0;
  size_t rowCount = 0;
  std::set<std::string> keys;  // the first row under a key would win silently at run time
  while (std::getline(in, line)) {
    ++lineNumber;
    if (line.empty() || line[0] == '#') continue;
    if (line.find('\r') != std::string::npos) {
      std::cerr << argv[1] << ":" << lineNumber << ": carriage return in row\n";
      return 1;
    }
    const std::vector<std::string> columns = splitAll(line, '\t');
    const std::string why = checkRow(columns);
    if (!why.empty()) {
      std::cerr << argv[1] << ":" << lineNumber << ": " << why << "\n";
      return 1;
    }
    std::vector<std::string> rowKeys;
    if (columns[11] == "NVMe") {
      rowKeys = {columns[4]};
      if (columns[5] != columns[4]) rowKeys.push_back(columns[5]);
    } else {
      rowKeys = {columns[0] + columns[1] + columns[2] + columns[3]};
    }
    for (const std::string& key : rowKeys) {
      if (!keys.insert(key).second) {
        std::cerr << argv[1] << ":" << lineNumber << ": key [" << key << "] already used by an earlier row\n";
        return 1;
      }
    }
    rows += line;
    rows += '\n';
    ++rowCount;
  }
  if (rowCount == 0) {
    std::cerr << argv[1] << ": no rows\n";
    return 1;
  }
  const std::string encoded = base64Encode(rows);
  const long long value = customHash().computeHash(encoded);
  if (value == 0) {
    std::cerr << argv[1] << ": integrity value is 0, which would accept an empty file\n";
    return 1;
  }
  std::ostringstream header;
  header << "// Generated by qexIOMatrixGen from qexIOMatrix.tsv; do not edit.\n"
         << "// Integrity value of the I/O-matrix data file built with it (" << rowCount << " rows).\n"
         << "#ifndef QEX_IO_MATRIX_INTEGRITY_H\n#define QEX_IO_MATRIX_INTEGRITY_H\n\n"
         << "constexpr long long QEX_IOMATRIX_EXPECTED_HASH = " << value << "LL;\n\n#endif\n";
  if (!writeFile(argv[2], encoded) || !writeFile(argv[3], header.str())) {
    std::cerr << "qexIOMatrixGen: cannot write the outputs\n";
    return 1;
  }
  return 0;
}
