// The logger on a host whose log location names the file at its link path
// in another spelling ("/opt/ozrqex/tmp/./qex.log"), with a log of an
// earlier run there: the log stays a file, keeps the earlier lines and gets
// this run's.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "qexLog.h"
#include "qexLogger.h"
#include "qexTestHost.h"

namespace {

TEST(LoggerSpellingHost, TheLogKeepsItsEarlierLinesAndGetsThisRunsLines) {
  const std::string log = qexTest::hostRoot() + "/opt/ozrqex/tmp/qex.log";
  const std::string earlier = qexTest::readFile(log);
  ASSERT_NE(earlier.find("a line of an earlier run"), std::string::npos) << "the host's earlier log";
  QEX_LOG_WARNING("QEX_UTILS", "a line of this run");
  struct stat st {};
  ASSERT_EQ(::lstat(log.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode)) << "the log became a link";
  const std::string now = qexTest::readFile(log);
  EXPECT_EQ(now.compare(0, earlier.size(), earlier), 0) << now;
  EXPECT_NE(now.find(" QEX_UTILS: a line of this run\n", earlier.size()), std::string::npos) << now;
}

}  // namespace
