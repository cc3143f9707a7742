// Writes the inventory file of a save: the text goes to a new file beside
// the target, which takes the target's place only when it is whole, so a
// failed save leaves the old file as it was.
#ifndef QEX_INVENTORY_FILE_H
#define QEX_INVENTORY_FILE_H

#include <string>

namespace qexInventoryFile {

// Puts the text at path. With an empty root the path is used as this host
// sees it; with a host root (a folder that stands for "/") the path is an
// absolute path of that host and its folders are resolved inside the root,
// as in a chroot: a folder link that leads above the root stays below it.
//
// 0 when done; otherwise the errno of the step that failed, or
// QEX_WRITE_NOT_REGULAR_FILE when something other than a regular file or a
// symbolic link stands there (a FIFO, a device node, a socket), which is
// left as it is. A path that ends in "/" names a folder and is refused as
// the system refuses to write one (EISDIR, or ENOTDIR when a file stands
// there). A regular file keeps its owner, group and permission bits (not
// set-user-ID, set-group-ID or sticky); when its owner cannot be given to
// the new file (the daemon is not root) the save is refused with that
// errno. A symbolic link is replaced as a link; a new file gets 0644.
// Nothing of a failed save is left behind.
int replace(const std::string& path, const std::string& text, const std::string& root = "");

// The text of a reason replace gave: "not a regular file" or the errno's.
std::string reasonText(int err);

}  // namespace qexInventoryFile

#endif
