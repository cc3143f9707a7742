// The hardware list file, parsed once per content. For a PCI address it
// gives the lines of the address's blocks (each from a line that holds the
// address, a dot of it matching any character, to the next empty line), and
// of those the lines that hold an identity key as a whole word, or the third
// blank-separated field of the "SubVendor ID" lines. Answers are kept per
// address; the host's list is parsed again only when the file changed.
#ifndef QEX_PCI_IDENTITY_LIST_H
#define QEX_PCI_IDENTITY_LIST_H

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class qexPciIdentityList {
 public:
  explicit qexPciIdentityList(const std::string& text);

  // Every line of the address's blocks in which one of the two keys stands
  // as a whole word, each followed by a newline.
  std::string identityLines(const std::string& address, const char* key1, const char* key2) const;
  // The third field of every "SubVendor ID" line of the address's blocks,
  // each followed by a newline (the subsystem vendor ID).
  std::string subVendorColumn(const std::string& address) const;

  // The host's list as the file now holds it (empty when it is missing).
  static std::shared_ptr<const qexPciIdentityList> current();

 private:
  // The lines of the address's blocks, without their newlines.
  const std::vector<std::string>& blockLines(const std::string& address) const;

  std::vector<std::string> lines_;
  mutable std::mutex memoLock_;
  mutable std::map<std::string, std::vector<std::string>> blocks_;
};

#endif
