// Compares the PCI scanning library on this machine's own /sys with
// "lspci -n -D": the same functions with the same vendor, device and class
// IDs and revision, and vendor names as pci.ids gives them. lspci falls back
// to the udev database for IDs that pci.ids lacks, so names are compared
// only for vendors the build's pci.ids holds. Runs without a host root.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "pci_scan.h"

namespace {

constexpr int kSkip = 77;

bool run(const char* cmd, std::string& out) {
  FILE* p = popen(cmd, "r");
  if (p == nullptr) return false;
  char buf[512];
  while (fgets(buf, sizeof buf, p) != nullptr) out += buf;
  return pclose(p) == 0;
}

// The vendor IDs of the build's pci.ids: lines of four hex digits, two
// blanks and the name, without leading indentation.
std::set<unsigned> vendorsInIdsFile(const char* path) {
  std::set<unsigned> vendors;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    unsigned id = 0;
    char blank[3] = {0};
    if (line.size() > 6 && std::isxdigit(static_cast<unsigned char>(line[0])) &&
        std::sscanf(line.c_str(), "%4x%2c", &id, blank) == 2 && std::strcmp(blank, "  ") == 0)
      vendors.insert(id);
  }
  return vendors;
}

// The "(rev NN)" of an lspci line; lspci leaves it out for revision 0.
unsigned revisionOf(const char* line) {
  const char* rev = std::strstr(line, "(rev ");
  unsigned value = 0;
  return rev != nullptr && std::sscanf(rev, "(rev %x)", &value) == 1 ? value : 0;
}

void collect(pci_node_t* n, std::map<std::string, pci_node_t*>& out) {
  for (; n != nullptr; n = n->next) {
    if (n->name[0] != '\0') out[n->name] = n;
    collect(n->child, out);
  }
}

}  // namespace

int main() {
  if (std::getenv("QEX_HOST_ROOT") != nullptr) {
    std::fprintf(stderr, "must run on the machine's own /sys (QEX_HOST_ROOT is set)\n");
    return 1;
  }
  std::string listing;
  if (system("command -v lspci >/dev/null 2>&1") != 0 || !run("lspci -n -D", listing)) {
    std::printf("lspci not available: skipped\n");
    return kSkip;
  }
  pci_root = pci_node_create();
  if (pci_node_scan(pci_root, "/sys/bus/pci/devices") < 0) {
    std::printf("/sys/bus/pci/devices not readable: skipped\n");
    return kSkip;
  }
  scan_hw_ids();
  std::map<std::string, pci_node_t*> nodes;
  collect(pci_root, nodes);
  const std::set<unsigned> knownVendors = vendorsInIdsFile(QEX_PCI_IDS_FILE);

  int failures = 0, lines = 0;
  char* save = nullptr;
  for (char* line = strtok_r(&listing[0], "\n", &save); line; line = strtok_r(nullptr, "\n", &save)) {
    char addr[32];
    unsigned cls = 0, vendor = 0, device = 0;
    if (std::sscanf(line, "%31s %x: %x:%x", addr, &cls, &vendor, &device) != 4) continue;
    lines++;
    pci_node_t* n = PciGetnode_str(addr);
    if (n == nullptr || nodes.count(addr) == 0) {
      std::printf("missing %s\n", addr);
      failures++;
      continue;
    }
    if (n->vendor_id != vendor || n->device_id != device || (n->class_word >> 8) != cls) {
      std::printf("%s: scanned %04x:%04x class %04x, lspci %04x:%04x class %04x\n", addr, n->vendor_id,
                  n->device_id, n->class_word >> 8, vendor, device, cls);
      failures++;
    }
    // Only root reads the whole header the revision comes from.
    if (n->config != nullptr && n->revision != revisionOf(line)) {
      std::printf("%s: scanned revision %02x, lspci %02x\n", addr, n->revision, revisionOf(line));
      failures++;
    }
    if (knownVendors.count(vendor) == 0) continue;
    std::string expected;
    char cmd[128];
    std::snprintf(cmd, sizeof cmd, "lspci -s %s -mm -D | cut -d'\"' -f4", addr);
    if (run(cmd, expected)) {
      while (!expected.empty() && expected.back() == '\n') expected.pop_back();
      const char* name = get_vname(n->vendor_id);
      if (!expected.empty() && expected != (name ? name : "")) {
        std::printf("%s: vendor name \"%s\", lspci \"%s\"\n", addr, name ? name : "", expected.c_str());
        failures++;
      }
    }
  }
  if (lines != static_cast<int>(nodes.size())) {
    std::printf("lspci lists %d functions, the scan %zu\n", lines, nodes.size());
    failures++;
  }
  std::printf("%d functions compared, %d differences\n", lines, failures);
  return failures == 0 ? 0 : 1;
}
