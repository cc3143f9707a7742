// The inventory file of a save: only a regular file (or a symbolic link) is
// replaced, whole or not at all, keeping its mode; the reason of a failure
// is the errno of the step that failed.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "qexInventoryFile.h"
#include "qexMessageInfra.h"
#include "qexTestHost.h"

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
  int status = 0;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 200) GTEST_SKIP() << "no private tmpfs here (needs CAP_SYS_ADMIN)";
  EXPECT_NE(201, WEXITSTATUS(status)) << "the old file was harmed or a temporary file stayed";
  EXPECT_EQ(ENOSPC, WEXITSTATUS(status)) << std::strerror(WEXITSTATUS(status));
}

}  // namespace
