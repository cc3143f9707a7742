// Writes the inventory file of a save: the text goes to a new file beside
// the target, which takes the target's place only when it is whole, so a
// failed save leaves the old file as it was.
#ifndef QEX_INVENTORY_FILE_H
#define QEX_INVENTORY_FILE_H

#include <string>

namespace qexInventoryFile {

// Puts the text at hostPath (a path as this host sees it). 0 when done;
// otherwise the errno of the step that failed, or QEX_WRITE_NOT_REGULAR_FILE
// when something other than a regular file or a symbolic link stands there
// (a FIFO, a device node, a socket), which is left as it is. A regular file
// keeps its permission bits; a symbolic link is replaced as a link; a new
// file gets 0644. Nothing of a failed save is left behind.
int replace(const std::string& hostPath, const std::string& text);

// The text of a reason replace gave: "not a regular file" or the errno's.
std::string reasonText(int err);

// Writes the whole text on the descriptor; 0, or the errno of the write.
int writeAll(int fd, const std::string& text);

}  // namespace qexInventoryFile

#endif
