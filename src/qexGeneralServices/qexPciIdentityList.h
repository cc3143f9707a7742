// The hardware list file, parsed once per content. For a PCI address of the
// form "ssss:bb:dd.f" it gives the identities held in the address's blocks
// (each from a line that holds the address, a dot of it matching any
// character, to the next empty line): the values of the vendor, device,
// subsystem vendor and subsystem device keys (",KEY: 0x" and four
// characters, taken from the lines that hold a key as a whole word) and the
// third blank-separated field of the "SubVendor ID" lines. The parse indexes
// every address the list holds, the lines that hold it and the keys each
// line holds, so that a look-up reads only the key lines of its address; the
// host's list is parsed again only when the file changed. The host's list is
// read only as a regular file of at most 8 MiB: anything else at its path (a
// FIFO, a link to a device node) gives an empty list, never a wait.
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

  // The host's list as the file now holds it (empty when it is missing, is
  // no regular file or is larger than its bound; logged once per change).
  static std::shared_ptr<const qexPciIdentityList> current();

  // The identities of an address in the host's list as the file now holds
  // it. Text of another form than "ssss:bb:dd.f" finds nothing and is
  // logged as a refused address, under the caller's module tag.
  static qexPciIdentity lookUp(const std::string& address, const char* tag);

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
