// The inventory file of a save: only a regular file (or a symbolic link) is
// replaced, whole or not at all, keeping its mode; the reason of a failure
// is the errno of the step that failed.
#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "qexInventoryFile.h"
#include "qexMessageInfra.h"
#include "qexTestHost.h"

namespace {

// What the product's calls of fsync, fdatasync and rename did, in order:
// "sync <inode>" and "rename <new name>".
std::mutex callsLock;
std::vector<std::string> calls;
// When set, the next fsync puts a FIFO in place of what stands there: a
// node swapped in between the save's first and second look.
std::string swapInFifoAt;

void recordSync(int fd) {
  struct stat st {};
  ::fstat(fd, &st);
  std::lock_guard<std::mutex> hold(callsLock);
  calls.push_back("sync " + std::to_string(st.st_ino));
  if (!swapInFifoAt.empty()) {
    ::unlink(swapInFifoAt.c_str());
    ::mkfifo(swapInFifoAt.c_str(), 0644);
    swapInFifoAt.clear();
  }
}

void recordRename(const char* to) {
  std::lock_guard<std::mutex> hold(callsLock);
  calls.push_back(std::string("rename ") + to);
}

// When not 0, openat2 fails with this errno: ENOSYS as on a kernel that
// lacks it, EPERM as under a seccomp profile that refuses calls it does not
// know.
std::atomic<int> openat2Refusal{0};

template <typename Real>
Real next(const char* name) {
  return reinterpret_cast<Real>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

// The product's calls come here first (the program's own definitions come
// before the C library's) and go on to the real ones.
extern "C" int fsync(int fd) {
  static const auto real = next<int (*)(int)>("fsync");
  recordSync(fd);
  return real(fd);
}

extern "C" int fdatasync(int fd) {
  static const auto real = next<int (*)(int)>("fdatasync");
  recordSync(fd);
  return real(fd);
}

extern "C" int rename(const char* from, const char* to) noexcept {
  static const auto real = next<int (*)(const char*, const char*)>("rename");
  recordRename(to);
  return real(from, to);
}

extern "C" int renameat(int fromDir, const char* from, int toDir, const char* to) noexcept {
  static const auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
  recordRename(to);
  return real(fromDir, from, toDir, to);
}

extern "C" long syscall(long number, ...) noexcept {
  static const auto real = next<long (*)(long, ...)>("syscall");
  va_list ap;
  va_start(ap, number);
  long a[6];
  for (long& v : a) v = va_arg(ap, long);
  va_end(ap);
  if (number == SYS_openat2 && openat2Refusal != 0) {
    errno = openat2Refusal;
    return -1;
  }
  return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

namespace {

const std::string kText = "{\"HostDataCollection\":{\"Oem\":{}}}";

std::string folder(const std::string& name) {
  const std::string dir = qexTest::hostRoot() + "/tmp/" + name;
  ::mkdir((qexTest::hostRoot() + "/tmp").c_str(), 0755);
  ::mkdir(dir.c_str(), 0755);
  return dir;
}

std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool makeSocket(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  bool made = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  if (fd >= 0) ::close(fd);
  return made;
}

TEST(InventoryFile, WhatIsNoFileIsRefusedAndLeftAsItWas) {
  const std::string dir = folder("kinds");
  struct Case {
    const char* name;
    mode_t type;
    int reason;
  };
  const Case cases[] = {
      {"fifo", S_IFIFO, static_cast<int>(QEX_WRITE_NOT_REGULAR_FILE)},
      {"socket", S_IFSOCK, static_cast<int>(QEX_WRITE_NOT_REGULAR_FILE)},
      {"device", S_IFCHR, static_cast<int>(QEX_WRITE_NOT_REGULAR_FILE)},
      {"folder", S_IFDIR, EISDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/" + c.name;
    bool made = false;
    if (c.type == S_IFIFO) made = ::mkfifo(path.c_str(), 0644) == 0;
    if (c.type == S_IFSOCK) made = makeSocket(path);
    // The node of the null device: harmless wherever it is written.
    if (c.type == S_IFCHR) made = ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    if (c.type == S_IFDIR) made = ::mkdir(path.c_str(), 0755) == 0;
    if (!made && c.type == S_IFCHR && errno == EPERM) continue;  // no device nodes without the privilege
    ASSERT_TRUE(made) << std::strerror(errno);
    EXPECT_EQ(c.reason, qexInventoryFile::replace(path, kText));
    struct stat st {};
    ASSERT_EQ(0, ::lstat(path.c_str(), &st));
    EXPECT_EQ(c.type, st.st_mode & S_IFMT);
    if (c.type == S_IFCHR) {
      EXPECT_EQ(makedev(1, 3), st.st_rdev);
    }
  }
  // No temporary file is left behind.
  std::vector<std::string> left = namesIn(dir);
  EXPECT_TRUE(left.size() <= 4 && std::all_of(left.begin(), left.end(), [](const std::string& n) {
                return n == "fifo" || n == "socket" || n == "device" || n == "folder";
              }))
      << ::testing::PrintToString(left);
}

TEST(InventoryFile, FileKeepsItsModeAndLinkIsReplacedAsALink) {
  const std::string dir = folder("modes");
  for (mode_t mode : {0600, 0640, 0664}) {
    const std::string path = dir + "/inventory-" + std::to_string(mode) + ".json";
    qexTest::writeFile(path, "old");
    ASSERT_EQ(0, ::chmod(path.c_str(), mode));
    EXPECT_EQ(0, qexInventoryFile::replace(path, kText));
    EXPECT_EQ(kText, qexTest::readFile(path));
    struct stat st {};
    ASSERT_EQ(0, ::stat(path.c_str(), &st));
    EXPECT_EQ(mode, st.st_mode & 07777);
  }
  const std::string fresh = dir + "/new.json";
  ::unlink(fresh.c_str());
  EXPECT_EQ(0, qexInventoryFile::replace(fresh, kText));
  struct stat st {};
  ASSERT_EQ(0, ::stat(fresh.c_str(), &st));
  EXPECT_EQ(0644u, st.st_mode & 07777);

  const std::string pointed = dir + "/pointed.json";
  const std::string link = dir + "/link.json";
  qexTest::writeFile(pointed, "keep");
  ::unlink(link.c_str());
  ASSERT_EQ(0, ::symlink(pointed.c_str(), link.c_str()));
  EXPECT_EQ(0, qexInventoryFile::replace(link, kText));
  ASSERT_EQ(0, ::lstat(link.c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(kText, qexTest::readFile(link));
  EXPECT_EQ("keep", qexTest::readFile(pointed));
}

// A file keeps only its permission bits: no set-user-ID, set-group-ID or
// sticky bit is carried over to the file that takes its place.
TEST(InventoryFile, FileKeepsOnlyItsPermissionBits) {
  const std::string dir = folder("special");
  const std::pair<mode_t, mode_t> cases[] = {{04755, 0755}, {02750, 0750}, {06711, 0711}, {01644, 0644}};
  for (const auto& [before, after] : cases) {
    const std::string path = dir + "/inventory-" + std::to_string(before) + ".json";
    qexTest::writeFile(path, "old");
    ASSERT_EQ(0, ::chmod(path.c_str(), before));
    struct stat st {};
    ASSERT_EQ(0, ::stat(path.c_str(), &st));
    if ((st.st_mode & 07777) != before) continue;  // a bit this user may not set
    EXPECT_EQ(0, qexInventoryFile::replace(path, kText));
    ASSERT_EQ(0, ::stat(path.c_str(), &st));
    EXPECT_EQ(after, st.st_mode & 07777) << std::oct << before;
  }
}

// A file keeps its owner and group (only root can give a file to another
// user, so only root can see it).
// The exit status of a child, waited for at most a minute (then killed);
// -1 when it did not exit by itself.
int exitStatusOf(pid_t child) {
  int status = 0;
  for (int i = 0; i < 6000; ++i) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0) return -1;
    ::usleep(10 * 1000);
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  return -1;
}

TEST(InventoryFile, FileKeepsItsOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  const std::string dir = folder("owners");
  const std::pair<mode_t, mode_t> cases[] = {{0640, 0640}, {04755, 0755}};
  for (const auto& [before, after] : cases) {
    const std::string path = dir + "/inventory-" + std::to_string(before) + ".json";
    qexTest::writeFile(path, "old");
    ASSERT_EQ(0, ::chown(path.c_str(), 1234, 1234));
    ASSERT_EQ(0, ::chmod(path.c_str(), before));
    EXPECT_EQ(0, qexInventoryFile::replace(path, kText));
    struct stat st {};
    ASSERT_EQ(0, ::stat(path.c_str(), &st));
    EXPECT_EQ(1234u, st.st_uid);
    EXPECT_EQ(1234u, st.st_gid);
    EXPECT_EQ(after, st.st_mode & 07777) << std::oct << before;
    EXPECT_EQ(kText, qexTest::readFile(path));
  }
}

// A daemon that cannot give the new file the old one's owner refuses the
// save (EPERM) and leaves the file as it was: saved by a child that runs
// as "nobody" over a file of another user, in a folder it may write. The
// folder is one of the test's own under /tmp, not under the checkout, which
// may lie in a folder that others cannot enter.
TEST(InventoryFile, SaveThatCannotKeepTheOwnerIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  const uid_t kNobody = 65534;
  char pattern[] = "/tmp/qex-not-root-XXXXXX";
  ASSERT_NE(nullptr, ::mkdtemp(pattern));
  const std::string dir = pattern;
  ASSERT_EQ(0, ::chmod(dir.c_str(), 0777));
  const std::string path = dir + "/inventory.json";
  qexTest::writeFile(path, "old");
  ASSERT_EQ(0, ::chown(path.c_str(), 1234, 1234));
  ASSERT_EQ(0, ::chmod(path.c_str(), 0666));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setresgid(kNobody, kNobody, kNobody) != 0 || ::setresuid(kNobody, kNobody, kNobody) != 0) ::_exit(200);
    if (::access(dir.c_str(), W_OK | X_OK) != 0) ::_exit(201);
    ::_exit(qexInventoryFile::replace(path, kText) & 0xff);
  }
  const int status = exitStatusOf(child);
  ASSERT_NE(200, status) << "the child could not give up root";
  ASSERT_NE(201, status) << "nobody cannot write " << dir;
  EXPECT_EQ(EPERM, status) << (status >= 0 ? std::strerror(status) : "no exit status");
  struct stat st {};
  ASSERT_EQ(0, ::stat(path.c_str(), &st));
  EXPECT_EQ(1234u, st.st_uid);
  EXPECT_EQ(1234u, st.st_gid);
  EXPECT_EQ("old", qexTest::readFile(path));
  EXPECT_EQ(std::vector<std::string>{"inventory.json"}, namesIn(dir)) << "no temporary file stays";
  for (const std::string& name : namesIn(dir)) ::unlink((dir + "/" + name).c_str());
  ::rmdir(dir.c_str());
}

// A name that ends in "/" names a folder: refused as the system refuses to
// write one, and nothing is made or changed.
TEST(InventoryFile, NameWithATrailingSlashIsRefused) {
  const std::string dir = folder("slash");
  qexTest::writeFile(dir + "/x.json", "old");
  ::mkdir((dir + "/sub").c_str(), 0755);
  const std::pair<std::string, int> cases[] = {{"/x.json/", ENOTDIR},
                                               {"/sub/", EISDIR},
                                               {"/missing.json/", EISDIR},
                                               {"/no-folder/missing.json/", ENOENT},
                                               {"/", EISDIR}};
  for (const auto& [name, reason] : cases) {
    EXPECT_EQ(reason, qexInventoryFile::replace(dir + name, kText)) << name;
  }
  EXPECT_EQ("old", qexTest::readFile(dir + "/x.json"));
  EXPECT_EQ((std::vector<std::string>{"sub", "x.json"}), namesIn(dir));
  EXPECT_TRUE(namesIn(dir + "/sub").empty());
}

// Below a host root the folders of a save are resolved inside it, as in a
// chroot: a folder link, absolute or relative, that would lead out of the
// root leads to the root's own folders, and nothing is written outside it.
// The "outside" is a marker folder beside the host root.
TEST(InventoryFile, FolderLinksStayInsideTheHostRoot) {
  const std::string root = qexTest::hostRoot();
  const std::string outside = qexTest::simDir() + "/outside";
  ::mkdir(outside.c_str(), 0755);
  folder("");
  // The folders the links lead to as seen from inside the root. Were a link
  // followed as the build machine sees it, the save would land in the
  // marker folder.
  ::mkdir((root + "/outside").c_str(), 0755);
  for (size_t slash = outside.find('/', 1); slash != std::string::npos; slash = outside.find('/', slash + 1)) {
    ::mkdir((root + outside.substr(0, slash)).c_str(), 0755);
  }
  ::mkdir((root + outside).c_str(), 0755);
  struct Case {
    const char* link;
    std::string to;     // what the link holds
    std::string lands;  // where the save lands, below the root
  };
  const Case cases[] = {
      {"/tmp/dl-abs", outside, outside + "/ozrqex-abs"},
      {"/tmp/dl-up", "../../outside", "/outside/ozrqex-up"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    ::unlink((root + c.link).c_str());
    ASSERT_EQ(0, ::symlink(c.to.c_str(), (root + c.link).c_str()));
    const std::string name = std::string(c.link).substr(std::string("/tmp/dl").size());
    const int err = qexInventoryFile::replace(std::string(c.link) + "/ozrqex" + name, kText, root);
    EXPECT_EQ(0, err) << std::strerror(err);
    EXPECT_EQ(kText, qexTest::readFile(root + c.lands));
  }
  EXPECT_TRUE(namesIn(outside).empty()) << ::testing::PrintToString(namesIn(outside));
  // The last component stays as it is: a link there is replaced as a link.
  const std::string last = "/tmp/last-link.json";
  ::unlink((root + last).c_str());
  ASSERT_EQ(0, ::symlink((outside + "/pointed.json").c_str(), (root + last).c_str()));
  EXPECT_EQ(0, qexInventoryFile::replace(last, kText, root));
  struct stat st {};
  ASSERT_EQ(0, ::lstat((root + last).c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_TRUE(namesIn(outside).empty());
}

// Without openat2 (an old kernel answers ENOSYS, a seccomp profile EPERM)
// the folders are opened one at a time from the root and a folder link is
// refused (ELOOP) rather than followed: nothing is written outside the
// root, and plain folders still take saves.
TEST(InventoryFile, WithoutOpenat2FolderLinksAreRefused) {
  const std::string root = qexTest::hostRoot();
  const std::string outside = qexTest::simDir() + "/outside-walk";
  ::mkdir(outside.c_str(), 0755);
  folder("walk");
  ::unlink((root + "/tmp/walk-up").c_str());
  ASSERT_EQ(0, ::symlink("../../outside-walk", (root + "/tmp/walk-up").c_str()));
  for (int refusal : {ENOSYS, EPERM}) {
    SCOPED_TRACE(std::string("openat2 answers ") + std::strerror(refusal));
    ::unlink((root + "/tmp/walk/ozrqex").c_str());
    openat2Refusal = refusal;
    EXPECT_EQ(ELOOP, qexInventoryFile::replace("/tmp/walk-up/ozrqex", kText, root));
    EXPECT_EQ(0, qexInventoryFile::replace("/tmp/walk/ozrqex", kText, root));
    EXPECT_EQ(ENOENT, qexInventoryFile::replace("/tmp/no-such-folder/ozrqex", kText, root));
    EXPECT_EQ(EISDIR, qexInventoryFile::replace("/tmp/walk/", kText, root));
    openat2Refusal = 0;
    EXPECT_EQ(kText, qexTest::readFile(root + "/tmp/walk/ozrqex"));
    EXPECT_TRUE(namesIn(outside).empty());
  }
}

// The new file is put on disk before it takes the target's place: a crash
// right after the rename cannot leave an empty inventory file.
TEST(InventoryFile, NewFileIsSyncedBeforeTheRename) {
  const std::string dir = folder("sync");
  const std::string path = dir + "/inventory.json";
  qexTest::writeFile(path, "old");
  {
    std::lock_guard<std::mutex> hold(callsLock);
    calls.clear();
  }
  ASSERT_EQ(0, qexInventoryFile::replace(path, kText));
  struct stat st {};
  ASSERT_EQ(0, ::stat(path.c_str(), &st));
  std::lock_guard<std::mutex> hold(callsLock);
  const auto synced = std::find(calls.begin(), calls.end(), "sync " + std::to_string(st.st_ino));
  const auto renamed = std::find(calls.begin(), calls.end(), "rename inventory.json");
  const auto renamedByPath = std::find(calls.begin(), calls.end(), "rename " + path);
  const auto rename = renamed != calls.end() ? renamed : renamedByPath;
  ASSERT_NE(synced, calls.end()) << "the new file was never synced: " << ::testing::PrintToString(calls);
  ASSERT_NE(rename, calls.end()) << ::testing::PrintToString(calls);
  EXPECT_LT(synced - calls.begin(), rename - calls.begin()) << ::testing::PrintToString(calls);
}

// What stands at the path is looked at again just before the rename: a FIFO
// put there while the new file was written stays, the save is refused and
// no temporary file is left.
TEST(InventoryFile, NodeSwappedInDuringTheSaveStays) {
  const std::string dir = folder("swap");
  const std::string path = dir + "/inventory.json";
  qexTest::writeFile(path, "old");
  {
    std::lock_guard<std::mutex> hold(callsLock);
    swapInFifoAt = path;
  }
  EXPECT_EQ(static_cast<int>(QEX_WRITE_NOT_REGULAR_FILE), qexInventoryFile::replace(path, kText));
  {
    std::lock_guard<std::mutex> hold(callsLock);
    EXPECT_TRUE(swapInFifoAt.empty()) << "the save never synced its file";
    swapInFifoAt.clear();
  }
  struct stat st {};
  ASSERT_EQ(0, ::lstat(path.c_str(), &st));
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(std::vector<std::string>{"inventory.json"}, namesIn(dir));
}

// The temporary file has a short name of its own: any legal name can be
// written.
TEST(InventoryFile, LongestLegalNamesAreWritten) {
  const std::string dir = folder("names");
  for (size_t length : {249u, 250u, 255u}) {
    const std::string path = dir + "/" + std::string(length, 'n');
    EXPECT_EQ(0, qexInventoryFile::replace(path, kText)) << length;
    EXPECT_EQ(kText, qexTest::readFile(path));
  }
  EXPECT_EQ(ENAMETOOLONG, qexInventoryFile::replace(dir + "/" + std::string(256, 'n'), kText));
  EXPECT_EQ(3u, namesIn(dir).size());
}

// A full file system: the reason is the write's own errno, and the old file
// stays whole. Run in a child of its own mount namespace, on a one-page
// tmpfs that only the child sees.
TEST(InventoryFile, FullFileSystemReadsNoSpaceLeft) {
  const std::string dir = folder("full");
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("qexfull", dir.c_str(), "tmpfs", 0, "size=4k") != 0) {
      ::_exit(200);
    }
    const std::string path = dir + "/inventory.json";
    qexTest::writeFile(path, "old");
    int err = qexInventoryFile::replace(path, std::string(64 * 1024, 'x'));
    bool intact = qexTest::readFile(path) == "old" && namesIn(dir) == std::vector<std::string>{"inventory.json"};
    ::_exit(intact ? (err & 0xff) : 201);
  }
  const int status = exitStatusOf(child);
  ASSERT_GE(status, 0) << "the child did not exit by itself";
  if (status == 200) GTEST_SKIP() << "no private tmpfs here (needs CAP_SYS_ADMIN)";
  EXPECT_NE(201, status) << "the old file was harmed or a temporary file stayed";
  EXPECT_EQ(ENOSPC, status) << std::strerror(status);
}

}  // namespace
