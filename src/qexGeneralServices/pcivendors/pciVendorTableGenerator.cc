// Build tool (not part of the library): reads the PCI ID database and writes
// the vendor rows of qexPCIVendorsMap as C++ initialisers,
//   {"8086", "Intel Corporation"},
// for every vendor line ("hhhh  Name" at the start of a line) from 0001 to
// fffe; 0000 and ffff (the illegal vendor ID) are left out.
// Usage: pciVendorTableGenerator PCI_IDS OUTPUT
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <string>

namespace {

bool isLowerHex(char c) { return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f'); }

bool parseVendorLine(const std::string& line, std::string& id, std::string& name) {
  if (line.size() < 7) return false;
  for (int i = 0; i < 4; ++i)
    if (!isLowerHex(line[i])) return false;
  if (line[4] != ' ' || line[5] != ' ') return false;
  id = line.substr(0, 4);
  name = line.substr(6);
  while (!name.empty() && (name.back() == '\r' || name.back() == ' ' || name.back() == '\t')) name.pop_back();
  return id != "0000" && id != "ffff" && !name.empty();
}

std::string literal(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f || c == '?') {
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      out += octal;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: pciVendorTableGenerator PCI_IDS OUTPUT\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "pciVendorTableGenerator: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::map<std::string, std::string> vendors;
  std::string line, id, name;
  while (std::getline(in, line)) {
    if (parseVendorLine(line, id, name)) vendors.emplace(id, name);
  }
  if (vendors.empty()) {
    std::cerr << "pciVendorTableGenerator: no vendor lines in " << argv[1] << "\n";
    return 1;
  }
  std::ofstream out(argv[2], std::ios::trunc);
  for (const auto& v : vendors) out << "    {\"" << v.first << "\", " << literal(v.second) << "},\n";
  out.close();
  return out ? 0 : 1;
}
