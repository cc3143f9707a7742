// The product's own files (configuration, start/stop record, working files
// under tmp/): read only when a regular file stands at the path, and only
// within a bound; made new without ever writing through a link.
#ifndef QEX_OWN_FILE_H
#define QEX_OWN_FILE_H

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

#include "qexFileDescriptor.h"

namespace qexOwnFile {

// Reasons of the functions below beside an errno (negative, so they never
// meet one).
constexpr int kNotRegularFile = -1;  // a folder, FIFO, device node or socket stands there
constexpr int kTooLarge = -2;        // more bytes than the reader's bound

// Reads the file at path (used as given: callers pass host-rooted paths)
// into text. The open never blocks (a FIFO with no writer, a device node)
// and the file is read only when it is a regular file, a link to one
// included, and holds at most bound bytes. 0, or kNotRegularFile, kTooLarge
// or the errno of the step that failed; text is left empty on failure.
int read(const std::string& path, size_t bound, std::string& text);

// The two steps of read, for a reader that looks at the file before it
// reads it. openRegular opens path as read does and keeps the descriptor
// only for a regular file: 0, kNotRegularFile or the errno of the open or
// fstat; st holds what fstat told whenever it was called (for
// kNotRegularFile too). readOpened reads what is left of fd within bound:
// 0, kTooLarge or the errno of a read; text is left empty on failure.
int openRegular(const std::string& path, qexFileDescriptor& fd, struct stat& st);
int readOpened(int fd, size_t bound, std::string& text);

// Creates path new for writing: whatever stands there but a folder (a
// file, a link, a FIFO) is removed first, and the create is exclusive and
// does not follow a link, so a link planted in between makes it fail
// rather than write through it. The descriptor (close-on-exec), or -1 with
// errno set.
int createNew(const std::string& path, mode_t mode);

// createNew, then the whole text; on a failure nothing is left at path.
// 0, or the errno of the step that failed.
int writeNew(const std::string& path, const std::string& text, mode_t mode = 0644);

// Writes the whole text to fd, going on after short writes and EINTR. 0, or
// the errno of the write that failed.
int writeAll(int fd, const std::string& text);

// The text of a reason above: "not a regular file", "larger than N bytes"
// (with bound, when given) or the errno's own text.
std::string reasonText(int reason, size_t bound = 0);

}  // namespace qexOwnFile

#endif
