#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "qexOwnFile.h"

namespace {

class OwnFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qex-ownfile-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string at(const std::string& name) const { return dir_ + "/" + name; }
  static void put(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
  static std::string contents(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string dir_;
};

TEST_F(OwnFile, ReadsOnlyARegularFileWithinItsBound) {
  put(at("conf"), "{\"a\":1}");
  put(at("big"), std::string(101, 'x'));
  put(at("exact"), std::string(100, 'y'));
  ASSERT_EQ(mkdir(at("folder").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(at("fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", at("zero").c_str()), 0);
  ASSERT_EQ(symlink(at("conf").c_str(), at("tofile").c_str()), 0);
  struct Case {
    const char* name;
    int reason;
    const char* text;
  } cases[] = {
      {"conf", 0, "{\"a\":1}"},
      {"tofile", 0, "{\"a\":1}"},
      {"exact", 0, nullptr},
      {"big", qexOwnFile::kTooLarge, ""},
      {"folder", qexOwnFile::kNotRegularFile, ""},
      // A FIFO with no writer would block a plain open for ever.
      {"fifo", qexOwnFile::kNotRegularFile, ""},
      {"zero", qexOwnFile::kNotRegularFile, ""},
      {"missing", ENOENT, ""},
  };
  for (const Case& c : cases) {
    std::string text = "left over";
    EXPECT_EQ(qexOwnFile::read(at(c.name), 100, text), c.reason) << c.name;
    if (c.text != nullptr) {
      EXPECT_EQ(text, c.text) << c.name;
    }
  }
  std::string text;
  EXPECT_EQ(qexOwnFile::read(at("exact"), 100, text), 0);
  EXPECT_EQ(text.size(), 100u);
}

TEST_F(OwnFile, ReasonsReadAsText) {
  EXPECT_EQ(qexOwnFile::reasonText(qexOwnFile::kNotRegularFile), "not a regular file");
  EXPECT_EQ(qexOwnFile::reasonText(qexOwnFile::kTooLarge, 4096), "larger than 4096 bytes");
  EXPECT_EQ(qexOwnFile::reasonText(ENOENT), "No such file or directory");
}

TEST_F(OwnFile, WriteNewNeverWritesThroughALink) {
  put(at("victim"), "keep me");
  ASSERT_EQ(symlink(at("victim").c_str(), at("work.txt").c_str()), 0);
  ASSERT_EQ(qexOwnFile::writeNew(at("work.txt"), "the output\n"), 0);
  EXPECT_EQ(contents(at("victim")), "keep me");
  struct stat st;
  ASSERT_EQ(lstat(at("work.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(contents(at("work.txt")), "the output\n");

  // A file already there is replaced, not appended to.
  ASSERT_EQ(qexOwnFile::writeNew(at("work.txt"), "second\n"), 0);
  EXPECT_EQ(contents(at("work.txt")), "second\n");
}

TEST_F(OwnFile, CreateNewRefusesAFolderAndLeavesIt) {
  ASSERT_EQ(mkdir(at("work.txt").c_str(), 0755), 0);
  EXPECT_NE(qexOwnFile::writeNew(at("work.txt"), "text"), 0);
  struct stat st;
  ASSERT_EQ(lstat(at("work.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(OwnFile, CreatedDescriptorIsCloseOnExec) {
  int fd = qexOwnFile::createNew(at("new"), 0600);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
  close(fd);
}

}  // namespace
