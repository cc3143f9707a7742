// A PLATFORMID00001 host whose libgeoloc1.so, first on the loader's search
// path, cannot be loaded; and platform interfaces made with library names
// that cannot be used.
#include <gtest/gtest.h>

#include "fallbackChecks.h"
#include "physlocTestHost.h"
#include "qexMRVTPhysLocInterface.h"
#include "qexQJPhysLocInterface.h"

namespace {

// Fills the GeoID map before the first test, so a missing location here cannot be blamed on an
// empty map.
[[maybe_unused]] const auto* const kHost = ::testing::AddGlobalTestEnvironment(new qexTest::geoIDMapEnvironment);

TEST(UnloadableLibrary, FactoryFallsBackForTheLifeOfTheProcess) {
  ASSERT_EQ(qexUtils::getPlatformFamily(), "PLATFORMID00001");
  qexTest::logSince log = qexTest::mainLog();
  qexTest::expectFallbackAnswers();
  const std::string text = log.since();
  EXPECT_NE(text.find("Failed to load physical locations library [libgeoloc1.so]: ("), std::string::npos) << text;
  // The factory's message embeds the text of the exception thrown by the interface, so the load
  // failure appears twice: once from loading, once from creation.
  EXPECT_NE(text.find("Failed to create QJ PL interface object: Failed to load PL library [libgeoloc1.so]: ("),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(")! (libgeoloc1.so)"), std::string::npos) << text;
  EXPECT_NE(text.find("Physical location will be reported by QEX as FFFFFFFFFFFFFFFF for all FRUs."),
            std::string::npos)
      << text;

  // A fresh mark isolates the second round, in which the mock must answer without any new failure
  // line.
  qexTest::logSince again = qexTest::mainLog();
  qexTest::expectFallbackAnswers();
  EXPECT_EQ(again.since().find("Failed"), std::string::npos) << again.since();  // not tried again
}

TEST(UnloadableLibrary, ConstructionFailuresLeaveNoObject) {
  try {
    __qexQJPhysLocInterface__getInstance("");
    // FAIL returns from the test instead of throwing, so the handler below cannot swallow it.
    FAIL() << "an empty library name was accepted";
  } catch (const qexPhysLoc::InvalidLibraryPathException& e) {
    EXPECT_STREQ(e.what(), "PL library file path not specified!");
  }
  try {
    __qexQJPhysLocInterface__getInstance("libgeoloc-absent.so");
    FAIL() << "a missing library was accepted";
  } catch (const qexPhysLoc::LibraryLoadFailedException& e) {
    const std::string message = e.what();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(message.rfind("Failed to load PL library [libgeoloc-absent.so]: (", 0), 0u) << message;
    EXPECT_NE(message.find("cannot open shared object file"), std::string::npos) << message;
  }
  // A later call makes the object afresh; the real library by its full path.
  const std::string real = qexTest::buildDir() + "/lib/libgeoloc1.so";
  // The full path bypasses the loader's search path, where the unloadable file comes first.
  qexPhysLocInterface* made = __qexQJPhysLocInterface__getInstance(real);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->getPhysLocForPCIDevice("0000:3b:00.0"), "0001000101000005");
  // Once the object exists, the name no longer matters.
  EXPECT_EQ(__qexQJPhysLocInterface__getInstance("ignored now"), made);
  // The factory keeps its fallback.
  EXPECT_NE(qexPhysLocFactory::getPhysLocInterface(), made);
}

TEST(UnloadableLibrary, SecondLayoutLibraryMissing) {
  // Neither failure may leave an object behind, or the next call would return it instead of
  // throwing.
  EXPECT_THROW(__qexMRVTPhysLocInterface__getInstance("libgeoloc-absent.so"), qexPhysLoc::LibraryLoadFailedException);
  EXPECT_THROW(__qexMRVTPhysLocInterface__getInstance(""), qexPhysLoc::InvalidLibraryPathException);
}

}  // namespace
