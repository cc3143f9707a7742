// A PLATFORMID00001 host whose libgeoloc1.so, first on the loader's search
// path, lacks physloc_encode.
#include <gtest/gtest.h>

#include "fallbackChecks.h"
#include "physlocTestHost.h"
#include "qexQJPhysLocInterface.h"

namespace {

[[maybe_unused]] const auto* const kHost = ::testing::AddGlobalTestEnvironment(new qexTest::geoIDMapEnvironment);

TEST(BrokenLibrary, MissingSymbolFallsBack) {
  ASSERT_EQ(qexUtils::getPlatformFamily(), "PLATFORMID00001");
  qexTest::logSince log = qexTest::mainLog();
  qexTest::expectFallbackAnswers();
  const std::string text = log.since();
  EXPECT_NE(text.find("Failed to find address of symbol [physloc_encode]: ("), std::string::npos) << text;
  EXPECT_NE(text.find("Failed to create QJ PL interface object: Symbol address not found for [physloc_encode]!! "
                      "(libgeoloc1.so)"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("physloc_init_data"), std::string::npos) << text;  // that one was found
}

TEST(BrokenLibrary, HalfBoundLibraryIsClosed) {
  EXPECT_THROW(__qexQJPhysLocInterface__getInstance("libgeoloc1.so"), qexPhysLoc::SymbolAddressNotFoundException);
  // Closed again after the failure: nothing of it stays mapped.
  const std::string maps = qexTest::readFile("/proc/self/maps");
  EXPECT_EQ(maps.find("physloc-variants"), std::string::npos) << maps;
}

}  // namespace
