// One listing of a sysfs class of SCSI device nodes (/sys/class/scsi_generic,
// /sys/class/block) with every entry's link target read, so that a drive
// walk finds each drive's node by its SCSI address instead of listing the
// drive's own folder. An entry links to ".../<address>/<folder>/<name>";
// each address keeps its first accepted name in alphabetical order, as a
// listing of the drive's folder gives it.
#ifndef QEX_SCSI_CLASS_NODES_H
#define QEX_SCSI_CLASS_NODES_H

#include <map>
#include <string>

class qexScsiClassNodes {
 public:
  // folder: "scsi_generic" or "block"; accept: the node names looked for.
  qexScsiClassNodes(const std::string& classPath, const std::string& folder, bool (*accept)(const std::string&));

  // The node name of the SCSI device at that address; "" when the class
  // lists none for it (also when it could not be listed).
  std::string nameOf(const std::string& address) const;

  // The address and node name of a link target that ends in
  // "/<address>/<folder>/<name>"; false for any other form.
  static bool parseTarget(const std::string& target, const std::string& folder, std::string& address,
                          std::string& name);

  static bool genericName(const std::string& name);  // sgN
  static bool blockName(const std::string& name);    // sdX

 private:
  std::map<std::string, std::string> first;
};

#endif
