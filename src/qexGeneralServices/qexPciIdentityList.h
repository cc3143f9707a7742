// The hardware list file read in-process: one parse of its text, and the
// answers the shell pipelines over it used to give, line for line:
//   cat LIST | awk '/ADDRESS/,/^$/' | grep -w 'KEY1:\|KEY2:'
//   cat LIST | awk '/ADDRESS/,/^$/' | grep -w 'SubVendor ID' | awk '{print $3}'
// with the identity values then taken from the first as the patterns
// ",KEY: 0x[A-Za-z0-9]{4}" took them. The address is taken as awk takes it,
// its dots matching any character. The parse finds every address the list
// holds, the lines that hold it and the keys each line holds, so that a
// look-up reads only the key lines of its address; the host's list is
// parsed again only when the file changed.
#ifndef QEX_PCI_IDENTITY_LIST_H
#define QEX_PCI_IDENTITY_LIST_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The PCI identities of one address: each value "0x" and four characters,
// or empty when the list gives none.
struct qexPciIdentity {
  std::string vendorId, deviceId, subVendorId, subDeviceId;
  // The output of the manufacturer resolver's subsystem vendor pipeline:
  // the third field of every "SubVendor ID" line, each followed by a newline.
  std::string subVendorColumn;
};

class qexPciIdentityList {
 public:
  explicit qexPciIdentityList(const std::string& text);

  // The identities of an address of the form "ssss:bb:dd.f" (all empty for
  // an address the list does not hold, and for any other text).
  qexPciIdentity identity(const std::string& address) const;

  // The host's list as the file now holds it (empty when it is missing).
  static std::shared_ptr<const qexPciIdentityList> current();

 private:
  // The key lines of the address's blocks (indexes into lines_, in order).
  std::vector<size_t> keyLines(const std::vector<size_t>& heldAt) const;
  qexPciIdentity identityOf(const std::vector<size_t>& keyLines) const;

  // Set once by the constructor and never changed, so a list is read by
  // any number of threads without a lock.
  std::vector<std::string> lines_;
  // The first empty line at or after each line (lines_.size() when none).
  std::vector<size_t> nextEmpty_;
  // Per line, the identity keys it holds as whole words (grep -w), as bits.
  std::vector<uint8_t> keys_;
  // Every address of the form "ssss:bb:dd.f" the lines hold (a dot of the
  // address standing for any character), with the lines that hold it.
  std::map<std::string, std::vector<size_t>> heldAt_;
};

#endif
