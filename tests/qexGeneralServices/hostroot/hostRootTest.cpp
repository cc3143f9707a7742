/*
 * Checks that host paths are moved below the test root and back, in the C++ form and in the C form
 * that fills the caller's buffer.
 */
#include <gtest/gtest.h>

#include "qexHostRoot.h"
#include "qexTestHost.h"

TEST(HostRoot, PathsGoBelowTheRoot) {
  const std::string root = qexTest::hostRoot();
  ASSERT_FALSE(root.empty());
  EXPECT_EQ(qexHostRoot::root(), root);
  // /dev/null, relative and empty paths pass unchanged. The last case already lies below the root,
  // which must not be added twice.
  struct Case { std::string in, out; } cases[] = {
      {"/opt/ozrqex", root + "/opt/ozrqex"},
      {"/var/run/ozrqex", root + "/var/run/ozrqex"},
      {"/dev/null", "/dev/null"},
      {"relative/file", "relative/file"},
      {"", ""},
      {root + "/opt/ozrqex/tmp", root + "/opt/ozrqex/tmp"},
  };
  for (const auto& c : cases) EXPECT_EQ(qexHostRoot::path(c.in), c.out) << c.in;
  EXPECT_EQ(qexHostRoot::unroot(root + "/opt/ozrqex/vital"), "/opt/ozrqex/vital");
  EXPECT_EQ(qexHostRoot::unroot("/elsewhere"), "/elsewhere");
}

TEST(HostRoot, CFormBoundsItsBuffer) {
  char small[4];
  // A buffer that is too small gives null, not a shortened path.
  EXPECT_EQ(qex_host_path("/opt/ozrqex", small, sizeof small), nullptr);
  char big[4096];
  ASSERT_NE(qex_host_path("/opt/ozrqex", big, sizeof big), nullptr);
  EXPECT_EQ(std::string(big), qexTest::hostRoot() + "/opt/ozrqex");
  EXPECT_EQ(qex_host_path(nullptr, big, sizeof big), nullptr);
}
