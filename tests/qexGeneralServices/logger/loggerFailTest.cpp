// A log location below a plain file: the logger cannot make its folder and
// ends the process with exit code -10.
#include <gtest/gtest.h>

#include "qexLogger.h"

namespace {

TEST(LoggerFailHost, UnmakeableLogFolderEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(CoreLogging::Logger::getInstance(), ::testing::ExitedWithCode(256 - 10), "");
}

}  // namespace
