// The logger on a host whose configuration asks for level Error, the debug
// stream in a nested folder and the main log inside the product's tmp folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "qexLog.h"
#include "qexLogger.h"
#include "qexTestHost.h"

namespace {

using CoreLogging::Logger;

const std::string kTmp = "/opt/ozrqex/tmp";
const std::string kDebugDir = "/var/log/ozrqex/deep/nested";

std::string host(const std::string& p) { return qexTest::hostRoot() + p; }

std::string linkTarget(const std::string& link) {
  char target[4096] = {};
  ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : "";
}

TEST(LoggerDebugHost, LevelsFromTheConfiguration) {
  Logger* log = Logger::getInstance();
  EXPECT_EQ(log->getLoglevel(), CoreLogging::LOG_LEVEL_ERROR);
  EXPECT_EQ(log->getDebugLoglevel(), CoreLogging::LOG_LEVEL_DEBUG);
}

TEST(LoggerDebugHost, DebugLinesGoToTheDebugFile) {
  QEX_LOG_DEBUG("NVMe_RM", "debug-check %d", 7);
  QEX_LOG_WARNING("NVMe_RM", "warning-check");
  QEX_LOG_ERROR("NVMe_RM", "error-check");
  std::string debugText = qexTest::readFile(host(kDebugDir + "/qexdebug.log"));
  std::string mainText = qexTest::readFile(host(kTmp + "/qex.log"));
  EXPECT_NE(debugText.find("[DEBUG]   100 "), std::string::npos) << debugText;
  EXPECT_NE(debugText.find(" NVMe_RM: debug-check 7\n"), std::string::npos) << debugText;
  EXPECT_EQ(mainText.find("debug-check"), std::string::npos);
  EXPECT_EQ(mainText.find("warning-check"), std::string::npos);
  EXPECT_NE(mainText.find("[ERROR]    100 "), std::string::npos) << mainText;
  EXPECT_EQ(debugText.find("error-check"), std::string::npos);
}

TEST(LoggerDebugHost, FoldersAndLinks) {
  Logger::getInstance();
  struct stat st;
  // Folders the logger made are private to the owner.
  for (const std::string& dir : {std::string("/var/log/ozrqex/deep"), kDebugDir}) {
    ASSERT_EQ(stat(host(dir).c_str(), &st), 0) << dir;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << dir;
  }
  // The main log already lies where its link would go: it stays a file.
  ASSERT_EQ(lstat(host(kTmp + "/qex.log").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(linkTarget(host(kTmp + "/qexdebug.log")), host(kDebugDir + "/qexdebug.log"));
  EXPECT_EQ(linkTarget(host(kTmp + "/backup_log")), host("/scratch/log/ozrqex/backup_log"));
}

// Neither log is inherited by a program the daemon runs.
TEST(LoggerDebugHost, BothLogsAreCloseOnExec) {
  QEX_LOG_DEBUG("T", "cloexec-check");
  QEX_LOG_ERROR("T", "cloexec-check");
  EXPECT_EQ(qexTest::closeOnExecMisses(host(kDebugDir + "/qexdebug.log")), "");
  EXPECT_EQ(qexTest::closeOnExecMisses(host(kTmp + "/qex.log")), "");
}

}  // namespace
