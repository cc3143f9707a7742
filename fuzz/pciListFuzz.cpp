// The output of "localcli hardware pci list" as the hardware list: the
// in-process reader of the PCI identities (the addresses the list holds,
// their blocks, the identity values, the manufacturer's subsystem vendor
// column). No file and no process per input.
#include <set>
#include <string>

#include "fuzzHost.h"
#include "qexCommandText.h"
#include "qexPciIdentityList.h"
#include "qexStreamReader.h"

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
  for (const std::string& address : addressesOf(text)) {
    qexPciIdentity identity = list.identity(address);
    for (const std::string* value : {&identity.vendorId, &identity.deviceId, &identity.subVendorId,
                                     &identity.subDeviceId})
      if (!value->empty() && (value->size() != 6 || value->compare(0, 2, "0x") != 0)) __builtin_trap();
    qexSplitLines(identity.subVendorColumn);
  }
  return 0;
}
