/*
 * Opens, reads and creates files through raw descriptors, handing a failure back as an errno or a
 * negative reason code. A read goes from openRegular, which checks the file type on the open
 * descriptor, to readOpened, which enforces the bound on the bytes that really arrive. A write
 * goes from createNew through writeAll to close, and writeNew unlinks the path again when a step
 * after the create fails.
 */
#include "qexOwnFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Reads at most limit bytes; 0 or the errno of the read.
int readUpTo(int fd, size_t limit, std::string& text) {
  char buffer[8192];
  while (text.size() < limit) {
    // The last request is cut to what is left, so text never outgrows limit: with limit 10001 and
    // a full first read of 8192, the second asks for 1809.
    size_t want = std::min(sizeof buffer, limit - text.size());
    ssize_t n = ::read(fd, buffer, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return 0;
}

}  // namespace

int qexOwnFile::openRegular(const std::string& path, qexFileDescriptor& fd, struct stat& st) {
  fd.reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return errno;
  // The type is asked of the descriptor, not the path, so it belongs to the file that will be read
  // even if the path is replaced meanwhile.
  if (::fstat(fd.get(), &st) != 0) {
    const int err = errno;
    fd.reset();
    return err;
  }
  if (S_ISREG(st.st_mode)) return 0;
  fd.reset();
  return kNotRegularFile;
}

int qexOwnFile::readOpened(int fd, size_t bound, std::string& text) {
  text.clear();
  // One byte past the bound tells a file that is too large.
  const size_t limit = bound == static_cast<size_t>(-1) ? bound : bound + 1;
  if (int err = readUpTo(fd, limit, text)) {
    text.clear();
    return err;
  }
  // With bound 100 up to 101 bytes are read: 100 pass, 101 are too large. Counting bytes read
  // instead of trusting st_size also catches a file that grows.
  if (text.size() > bound) {
    text.clear();
    return kTooLarge;
  }
  return 0;
}

int qexOwnFile::read(const std::string& path, size_t bound, std::string& text) {
  text.clear();
  qexFileDescriptor fd;
  struct stat st {};
  if (int reason = openRegular(path, fd, st)) return reason;
  return readOpened(fd.get(), bound, text);
}

int qexOwnFile::writeAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // No progress on a non-empty request would repeat forever, so it ends as an I/O error.
    if (n == 0) return EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

int qexOwnFile::createNew(const std::string& path, mode_t mode) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
}

int qexOwnFile::writeNew(const std::string& path, const std::string& text, mode_t mode) {
  qexFileDescriptor fd(createNew(path, mode));
  if (fd.get() < 0) return errno;
  int err = writeAll(fd.get(), text);
  // Some file systems report a failed write only at close, so its result counts. release gives up
  // the descriptor first, so that it is not closed twice.
  if (err == 0 && ::close(fd.release()) != 0) err = errno;
  if (err != 0) ::unlink(path.c_str());
  return err;
}

std::string qexOwnFile::reasonText(int reason, size_t bound) {
  if (reason == kNotRegularFile) return "not a regular file";
  if (reason == kTooLarge) {
    return bound > 0 ? "larger than " + std::to_string(bound) + " bytes" : "larger than its bound";
  }
  return std::strerror(reason);
}
