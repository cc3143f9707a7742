// Readers of the ESXi NVMe tools' output. The first byte picks the reader,
// the rest is the tool's text, split into lines as the command helper
// delivers them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qexNvmeToolOutput.h"
#include "qexUtils.h"

namespace {

// Each line keeps its newline, and a last line without one is still delivered: "a\n\nb" gives
// "a\n", "\n" and "b". Empty text gives no lines.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    size_t stop = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, stop - start));
    start = stop;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Without a selector byte, data[0] would be out of bounds and size - 1 would wrap.
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::vector<std::string> lines = linesOf(text);
  namespace out = qexNvmeToolOutput;
  // A selector of 255 gives 3, the namespace names; remainder 5 lands in default.
  switch (data[0] % 6) {
    case 0:
      out::adapterNames(lines);
      out::listingHasHeader(lines);
      break;
    case 1: {
      // Two of the readers take this joined form, while valueOfKey takes the separate lines.
      std::string joined = qexUtils::parseEsxiCommandOutputAsCsv(lines);
      out::valueOfKey(lines, "Model Number");
      out::subsystemVendorId(joined);
      qexUtils::getValueByRegexFromLocalcli(joined, ",Serial Number: \\S+");
      break;
    }
    case 2: {
      bool header = false;
      out::pciAddressFromAlias(lines, header);
      break;
    }
    case 3: {
      std::vector<std::string> names;
      out::namespaceNames(lines, "vmhba2\n", names);
      break;
    }
    case 4: {
      // The name looked up comes from the input's own first line. Both emptiness checks guard an
      // index: there may be no line, or a line without tokens.
      std::vector<std::string> first = lines.empty() ? std::vector<std::string>() : out::tokens(lines[0]);
      std::vector<std::string> parts = out::capacityTokens(lines, first.empty() ? "" : first[0]);
      int64_t bytes = 0;
      int64_t total = 0;
      if (out::namespaceBytes(parts, bytes)) out::addCapacity(total, bytes);
      break;
    }
    default: {
      std::vector<std::string> values;
      qexNvmeSmartInfo reading;
      // The values reach setSmartReading only once smartValues has accepted the joined text.
      if (out::smartValues(qexUtils::parseEsxiCommandOutputAsCsv(lines), values)) {
        out::setSmartReading("SN", values, reading);
      }
      break;
    }
  }
  return 0;
}
