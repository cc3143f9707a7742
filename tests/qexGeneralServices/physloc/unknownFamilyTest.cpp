// A host whose SMBIOS system record names no platform family (the reader
// gives its text for a missing string).
#include <gtest/gtest.h>

#include "fallbackChecks.h"
#include "physlocTestHost.h"

namespace {

[[maybe_unused]] const auto* const kHost = ::testing::AddGlobalTestEnvironment(new qexTest::geoIDMapEnvironment);

TEST(UnknownPlatformFamily, FallsBackWithOneWarning) {
  const std::string family = qexUtils::getPlatformFamily();
  ASSERT_EQ(family.find("PLATFORMID0000"), std::string::npos) << family;
  ASSERT_FALSE(qexUtils::geoIDMap.empty());  // the slots are there, the layout is not known
  qexTest::logSince log = qexTest::mainLog();
  qexTest::expectFallbackAnswers();
  const std::string warning = "Unable to determine platform type [" + family +
                              "]. Physical location will be reported by QEX as FFFFFFFFFFFFFFFF for all FRUs.";
  const std::string text = log.since();
  EXPECT_NE(text.find(warning), std::string::npos) << text;
  EXPECT_EQ(text.find(warning), text.rfind(warning)) << text;
  EXPECT_EQ(text.find("Failed to create"), std::string::npos) << text;
}

}  // namespace
