// The hardware list file read in-process: one parse of its text, and the
// answers the shell pipelines over it used to give, line for line:
//   cat LIST | awk '/ADDRESS/,/^$/' | grep -w 'KEY1:\|KEY2:'
//   cat LIST | awk '/ADDRESS/,/^$/' | grep -w 'SubVendor ID' | awk '{print $3}'
// The address is taken as awk takes it, its dots matching any character.
// Answers are kept per address; the host's list is parsed again only when
// the file changed.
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

  // The output the grep of the identity lookups gave: every line of the
  // address's blocks in which one of the two keys stands as a whole word,
  // each followed by a newline.
  std::string identityLines(const std::string& address, const char* key1, const char* key2) const;
  // The output of the manufacturer resolver's subsystem vendor pipeline.
  std::string subVendorColumn(const std::string& address) const;

  // The host's list as the file now holds it (empty when it is missing).
  static std::shared_ptr<const qexPciIdentityList> current();

 private:
  // The lines awk's range prints for the address, without their newlines.
  const std::vector<std::string>& blockLines(const std::string& address) const;

  std::vector<std::string> lines_;
  mutable std::mutex memoLock_;
  mutable std::map<std::string, std::vector<std::string>> blocks_;
};

#endif
