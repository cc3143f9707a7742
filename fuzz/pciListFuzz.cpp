// The output of "localcli hardware pci list" as the hardware list: the
// in-process reader of the PCI identities (the blocks of an address, the
// identity lines, the manufacturer's subsystem vendor column) and the text
// helpers that join and match the lines. No file and no process per input.
#include <set>
#include <string>

#include "fuzzHost.h"
#include "qexCommandText.h"
#include "qexPciIdentityList.h"
#include "qexStreamReader.h"
#include "qexUtils.h"

namespace {

// Fixed addresses, and the first few the input itself holds.
std::set<std::string> addressesOf(const std::string& text) {
  std::set<std::string> addresses = {"0000:3b:00.0", "0000:5e:00.1", "0000:00:17.0"};
  for (size_t i = 0; i + 12 <= text.size() && addresses.size() < 6; ++i)
    if (text[i + 4] == ':' && qexCommandText::isPciAddress(text.substr(i, 12))) addresses.insert(text.substr(i, 12));
  return addresses;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = qexFuzz::text(data, size);
  const qexPciIdentityList list(text);
  std::string joined;
  for (const std::string& address : addressesOf(text)) {
    std::string lines = list.identityLines(address, "Vendor ID:", "Device ID:");
    joined += qexUtils::parseEsxiCommandOutputAsCsv(qexSplitLines(lines, 2047));
    list.identityLines(address, "SubVendor ID:", "SubDevice ID:");
    list.subVendorColumn(address);
  }
  // One match over all the joined texts: the pattern is compiled per call.
  qexUtils::getValueByRegexFromLocalcli(joined, ",Vendor ID: 0x[A-Za-z0-9]{4}");
  return 0;
}
