#include "qexInventoryFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <vector>

#include "qexMessageInfra.h"

namespace {

// The permission bits the new file gets, or the reason the target must stay.
int targetMode(const std::string& hostPath, mode_t* mode) {
  *mode = 0644;
  struct stat st {};
  if (::lstat(hostPath.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (S_ISREG(st.st_mode)) {
    *mode = st.st_mode & 07777;
  } else if (!S_ISLNK(st.st_mode)) {
    return static_cast<int>(QEX_WRITE_NOT_REGULAR_FILE);
  }
  return 0;
}

// A short name of its own in the target's folder, whatever the length of
// the target's name.
std::vector<char> temporaryName(const std::string& hostPath) {
  const size_t slash = hostPath.rfind('/');
  std::string name = slash == std::string::npos ? std::string() : hostPath.substr(0, slash + 1);
  name += ".qexinv-XXXXXX";
  return std::vector<char>(name.c_str(), name.c_str() + name.size() + 1);
}

// Fills the new file; 0 or the errno of the step that failed. Closes fd.
int fill(int fd, const std::string& text, mode_t mode) {
  int err = qexInventoryFile::writeAll(fd, text);
  if (err == 0 && ::fchmod(fd, mode) != 0) err = errno;
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  return err;
}

}  // namespace

namespace qexInventoryFile {

std::string reasonText(int err) {
  return err == static_cast<int>(QEX_WRITE_NOT_REGULAR_FILE) ? "not a regular file" : std::strerror(err);
}

int writeAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

int replace(const std::string& hostPath, const std::string& text) {
  mode_t mode = 0644;
  int err = targetMode(hostPath, &mode);
  if (err != 0) return err;
  std::vector<char> name = temporaryName(hostPath);
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  err = fill(fd, text, mode);
  // What stands at the path is looked at again just before it is replaced.
  if (err == 0) err = targetMode(hostPath, &mode);
  if (err == 0 && ::rename(name.data(), hostPath.c_str()) != 0) err = errno;
  if (err != 0) ::unlink(name.data());
  return err;
}

}  // namespace qexInventoryFile
