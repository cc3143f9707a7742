#include "qexInventoryFile.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "qexFileDescriptor.h"
#include "qexMessageInfra.h"
#include "qexOwnFile.h"

namespace {

const int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// What stands at the target: what the new file takes over from it.
struct Target {
  mode_t mode = 0644;
  bool keepOwner = false;  // a regular file stands there: its owner and group the new file keeps
  uid_t uid = 0;
  gid_t gid = 0;
};

// The folder part and the last component of a path (an empty component when
// the path ends in "/").
void split(const std::string& path, std::string* folder, std::string* name) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    folder->clear();
    *name = path;
    return;
  }
  *folder = slash == 0 ? "/" : path.substr(0, slash);
  *name = path.substr(slash + 1);
}

// Without openat2 (kernels before 5.6): the folders one at a time from the
// root, a folder link refused rather than followed where it might lead out.
int openInRootByWalk(int rootFd, const std::string& relative) {
  qexFileDescriptor current(::openat(rootFd, ".", kFolderFlags));
  size_t start = 0;
  while (current.get() >= 0 && start < relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    const std::string part = relative.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    struct stat st {};
    if (part == "..") {
      errno = EXDEV;
      return -1;
    }
    if (::fstatat(current.get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      errno = ELOOP;
      return -1;
    }
    qexFileDescriptor next(::openat(current.get(), part.c_str(), kFolderFlags | O_NOFOLLOW));
    if (next.get() < 0) return -1;
    current.reset(next.release());
  }
  return current.release();
}

// The folder opened for the *at calls of a save; -1 with errno when it
// cannot be. Below a host root its path is resolved inside the root.
int openFolder(const std::string& root, const std::string& folder) {
  if (root.empty()) return ::open(folder.empty() ? "." : folder.c_str(), kFolderFlags);
  qexFileDescriptor rootFd(::open(root.c_str(), kFolderFlags));
  if (rootFd.get() < 0) return -1;
  const size_t first = folder.find_first_not_of('/');
  const std::string relative = first == std::string::npos ? "." : folder.substr(first);
  struct open_how how {};
  how.flags = kFolderFlags;
  how.resolve = RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS;
  const long fd = ::syscall(SYS_openat2, rootFd.get(), relative.c_str(), &how, sizeof how);
  // A kernel before 5.6 lacks openat2; some sandboxes refuse calls they
  // do not know with EPERM.
  if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<int>(fd);
  return openInRootByWalk(rootFd.get(), relative);
}

// The answer for a path that ends in "/", as the system gives it to a
// write: a folder there, or nothing (no file is made under a folder's
// name), is EISDIR; a file there is ENOTDIR.
int trailingSlashError(const std::string& root, const std::string& folder) {
  qexFileDescriptor whole(openFolder(root, folder));
  if (whole.get() >= 0) return EISDIR;
  const int err = errno;
  if (err != ENOENT) return err;
  std::string parent, leaf;
  split(folder, &parent, &leaf);
  qexFileDescriptor up(openFolder(root, parent));
  return up.get() >= 0 ? EISDIR : ENOENT;
}

// What the new file takes over, or the reason the target must stay.
int inspectTarget(int dir, const std::string& name, Target* target) {
  *target = Target{};
  struct stat st {};
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (S_ISREG(st.st_mode)) {
    target->mode = st.st_mode & 0777;
    target->keepOwner = true;
    target->uid = st.st_uid;
    target->gid = st.st_gid;
  } else if (!S_ISLNK(st.st_mode)) {
    return static_cast<int>(QEX_WRITE_NOT_REGULAR_FILE);
  }
  return 0;
}

// A new file of a short name of its own in the folder, whatever the length
// of the target's name; its descriptor, or -1 with errno.
int createTemporary(int dir, std::string* name) {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::atomic<unsigned long long> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    unsigned long long v = (static_cast<unsigned long long>(now.tv_nsec) ^
                            (static_cast<unsigned long long>(::getpid()) << 32)) +
                           ++counter * 0x9E3779B97F4A7C15ULL;
    std::string candidate = ".qexinv-";
    for (int i = 0; i < 6; ++i, v /= 62) candidate += kLetters[v % 62];
    const int fd = ::openat(dir, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      *name = candidate;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

// The owner and group of the file it replaces, when the new file has others.
int takeOwner(int fd, const Target& target) {
  if (!target.keepOwner) return 0;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno;
  if (st.st_uid == target.uid && st.st_gid == target.gid) return 0;
  return ::fchown(fd, target.uid, target.gid) == 0 ? 0 : errno;
}

// Fills the new file and puts it on disk; 0 or the errno of the step that
// failed. Closes fd.
int fill(int fd, const std::string& text, const Target& target) {
  int err = qexOwnFile::writeAll(fd, text);
  if (err == 0) err = takeOwner(fd, target);
  if (err == 0 && ::fchmod(fd, target.mode) != 0) err = errno;
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  return err;
}

}  // namespace

namespace qexInventoryFile {

std::string reasonText(int err) {
  return err == static_cast<int>(QEX_WRITE_NOT_REGULAR_FILE) ? "not a regular file" : std::strerror(err);
}

int replace(const std::string& path, const std::string& text, const std::string& root) {
  std::string folder, name;
  split(path, &folder, &name);
  if (name.empty()) return trailingSlashError(root, folder);
  qexFileDescriptor dir(openFolder(root, folder));
  if (dir.get() < 0) return errno;
  Target target;
  int err = inspectTarget(dir.get(), name, &target);
  if (err != 0) return err;
  std::string temporary;
  const int fd = createTemporary(dir.get(), &temporary);
  if (fd < 0) return errno;
  err = fill(fd, text, target);
  // What stands at the path is looked at again just before it is replaced.
  Target now;
  if (err == 0) err = inspectTarget(dir.get(), name, &now);
  if (err == 0 && ::renameat(dir.get(), temporary.c_str(), dir.get(), name.c_str()) != 0) err = errno;
  if (err != 0) ::unlinkat(dir.get(), temporary.c_str(), 0);
  return err;
}

}  // namespace qexInventoryFile
