/*
 * Checks qexOwnFile against real files, links, folders and FIFOs in a temporary directory made
 * afresh for each test and deleted after it. Read cases go through a helper with a watch thread
 * beside the call, so an open that blocks becomes a failure. Write cases set up the obstacle, call
 * writeNew and look at the path with lstat, which sees a link itself and not its target.
 */
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "qexOwnFile.h"

namespace {

class OwnFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the template must be a writable array.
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

// qexOwnFile::read, watched: an open that waits (for a FIFO's writer) is
// released after 2 s by a writer of the watch's own, and the read fails
// the test instead of hanging it.
int readWithoutWaiting(const std::string& path, size_t bound, std::string& text) {
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
  std::thread watch([&] {
    std::unique_lock<std::mutex> hold(lock);
    // The predicate also covers a read that ended before this wait began: done is then already
    // true and the thread leaves at once.
    if (ended.wait_for(hold, std::chrono::seconds(2), [&] { return done; })) return;
    ADD_FAILURE() << path << ": the open waited for a writer (released after 2 s)";
    // A writer lets the open go on; it stays open until the read has ended.
    const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    // Waiting gives up the mutex, which the reading thread needs to set done. After 10 s the
    // writer is closed anyway, which gives a reader still waiting for data its end of file.
    ended.wait_for(hold, std::chrono::seconds(10), [&] { return done; });
    if (writer >= 0) close(writer);
  });
  const int reason = qexOwnFile::read(path, bound, text);
  {
    // Set under the mutex, so the change cannot fall between the watch's test of done and its
    // sleep, where the notification would be lost.
    std::lock_guard<std::mutex> hold(lock);
    done = true;
  }
  ended.notify_all();
  // The watch uses this function's locals by reference, so it must have ended before they go.
  watch.join();
  return reason;
}

TEST_F(OwnFile, ReadsOnlyARegularFileWithinItsBound) {
  put(at("conf"), "{\"a\":1}");
  put(at("big"), std::string(101, 'x'));
  put(at("exact"), std::string(100, 'y'));
  ASSERT_EQ(mkdir(at("folder").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(at("fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", at("zero").c_str()), 0);
  ASSERT_EQ(symlink(at("conf").c_str(), at("tofile").c_str()), 0);
  // reason is 0, an errno value or one of qexOwnFile's own codes; a null text means the contents
  // are not compared.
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
    // Old text in the buffer shows that a failed read empties it: the refused cases expect "", not
    // "left over".
    std::string text = "left over";
    EXPECT_EQ(readWithoutWaiting(at(c.name), 100, text), c.reason) << c.name;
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

// A write that fails half-way (the file-size limit reached after the first
// kilobyte) leaves nothing at the path, not the part written. In a child,
// whose limit binds no one else.
TEST_F(OwnFile, WriteNewThatFailsHalfWayLeavesNothing) {
  // This style starts the test program again for the child, which runs SetUp and the lines up to
  // EXPECT_EXIT itself, so dir_ and path there name a directory of its own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string path = at("work.txt");
  put(path, "the earlier output\n");
  auto writeInChild = [this, &path] {
    // By default SIGXFSZ kills the process at the limit; ignored, it lets the write fail with
    // EFBIG instead.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit size = {1024, 1024};
    setrlimit(RLIMIT_FSIZE, &size);
    const int err = qexOwnFile::writeNew(path, std::string(8192, 'x'));
    struct stat st {};
    const bool left = lstat(path.c_str(), &st) == 0;
    std::fprintf(stderr, "writeNew: %s; %s\n", std::strerror(err),
                 left ? ("left " + std::to_string(st.st_size) + " bytes").c_str() : "nothing left");
    // _Exit skips TearDown, so the child deletes its directory first.
    std::filesystem::remove_all(dir_);
    std::_Exit(err == EFBIG && !left ? 0 : 1);
  };
  EXPECT_EXIT(writeInChild(), ::testing::ExitedWithCode(0), "File too large; nothing left");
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
