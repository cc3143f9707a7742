// The controller cache of the storage-core binding against the stand-in
// libraries: what each controller of the library becomes, the fall-back
// copy, reference counts and CDA ownership across builds.
#include <gtest/gtest.h>

#include <thread>

#include "qexStorageCoreInterface.h"
#include "storageCoreHost.h"

using namespace qexTest;

namespace {

class StorageCoreCache : public ::testing::Test {
 protected:
  void SetUp() override {
    sci = qexStorageCoreInterface::getInstance();
    ASSERT_TRUE(sci->Initialize());
  }
  // Builds from these controllers; the caller releases the returned records.
  std::vector<SCI_CONTROLLER_METADATA*> build(const std::string& controllers, const std::string& extra = "") {
    // The scenario must be on disk before cacheBuild runs, because the build takes its controllers
    // from there.
    setControllers(controllers, extra);
    sci->cacheBuild();
    return sci->getControllerCollection();
  }
  static void releaseAll(std::vector<SCI_CONTROLLER_METADATA*>& records) {
    for (auto* r : records) r->release();
    records.clear();
  }
  qexStorageCoreInterface* sci = nullptr;
};

// One controller and its fate. A left-out controller still has to give its CDA back, and
// uninitialised tells whether SA_UnInitializeCDA must come before that.
struct CacheCase {
  const char* name;
  std::string controller;
  bool kept;
  const char* serial;        // when kept
  const char* pciLocation;   // when kept
  bool uninitialised;        // when left out: its CDA went through SA_UnInitializeCDA
};

}  // namespace

TEST_F(StorageCoreCache, EachControllerOfTheLibrary) {
  const std::vector<CacheCase> cases = {
      {"plain", controller("0:59:0.0", "SN1"), true, "SN1", "0:59:0.0", false},
      {"blanks around the serial", controller("0:59:0.0", "  SN 2 \t"), true, "SN 2", "0:59:0.0", false},
      {"serial of 16 characters", controller("0:59:0.0", "ABCDEFGHIJKLMNOP"), true, "ABCDEFGHIJKLMNOP", "0:59:0.0",
       false},
      {"unterminated PCI text", controller("0:59:0.0", "SN3", "\"texts\": {\"SA_GetControllerPCILocation\": \"unterminated\"}"),
       true, "SN3", "ZZZZZZZZZZZZZZZZ", false},
      {"UNKNOWN in mixed case", controller("UnKnoWN", "SN4"), false, "", "", true},
      {"no PCI text", controller("0:59:0.0", "SN5", "\"texts\": {\"SA_GetControllerPCILocation\": \"null\"}"), false, "",
       "", true},
      {"SA_InitializeCDA 0", controller("0:59:0.0", "SN6", "\"results\": {\"SA_InitializeCDA\": 0}"), false, "", "",
       false},
      {"manufacturing data failure",
       controller("0:59:0.0", "SN7", "\"results\": {\"SA_GetControllerManufacturingData\": 2}"), false, "", "", true},
      {"CDA allocation failure", controller("0:59:0.0", "SN8", "\"allocFail\": true"), false, "", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto records = build(c.controller);
    // What the build did once the list was made (the previous records go before).
    std::string log = scLog();
    // The log grows over all builds, so it is cut at the last list creation; the counts below then
    // cover this case alone.
    log = log.substr(log.rfind("list create begin"));
    ASSERT_EQ(records.size(), c.kept ? 1u : 0u);
    if (c.kept) {
      EXPECT_EQ(records[0]->serialNumber, c.serial);
      EXPECT_EQ(records[0]->pciLocation, c.pciLocation);
      EXPECT_EQ(records[0]->referenceCount(), 2u) << "the cache's and the copy's";
    } else {
      // Only a CDA that was initialised is uninitialised: a failure of the manufacturing data
      // comes after SA_InitializeCDA and expects one call, while a result of 0 from
      // SA_InitializeCDA itself expects none.
      EXPECT_EQ(countOf(log, "call SA_UnInitializeCDA"), c.uninitialised ? 1 : 0);
      EXPECT_EQ(countOf(log, "alloc "), countOf(log, "free ")) << "its CDA, if any, is freed";
    }
    releaseAll(records);
  }
  // The first empty build moves the last cache to the fall-back copy and the second drops that
  // copy, so no record is left to hold a CDA.
  auto none = build("");
  EXPECT_TRUE(none.empty());
  build("");
  EXPECT_EQ(liveBlocks(), 0) << "every CDA given back once its records are gone";
  EXPECT_EQ(countOf(scLog(), "ERROR"), 0) << scLog();
}

TEST_F(StorageCoreCache, PciValuesHalfSwappedAndOrderKept) {
  auto records = build(controller("0:59:0.0", "A") + "," +
                       "{\"pci\": \"0:94:0.0\", \"serial\": \"B\", \"pciValue1\": \"0x1234ABCD\", \"pciValue2\": \"0x00010002\"}");
  ASSERT_EQ(records.size(), 2u);
  // The 16-bit halves change places: the helper's 0x9005028F becomes 0x028F9005, and 0x1234ABCD
  // below becomes 0xABCD1234.
  EXPECT_EQ(records[0]->chipsetID, 0x028F9005u);
  EXPECT_EQ(records[0]->boardID, 0x08079005u);
  EXPECT_EQ(records[1]->serialNumber, "B");
  EXPECT_EQ(records[1]->chipsetID, 0xABCD1234u);
  EXPECT_EQ(records[1]->boardID, 0x00020001u);
  SCI_CONTROLLER_METADATA* at = sci->getControllerAt("0:94:0.0");
  ASSERT_EQ(at, records[1]);
  // Three holders: the cache, the collection in records and the pointer getControllerAt just
  // returned, which needs a release of its own.
  EXPECT_EQ(at->referenceCount(), 3u);
  at->release();
  EXPECT_EQ(sci->getControllerAt("0:1:0.0"), nullptr);
  releaseAll(records);
}

TEST_F(StorageCoreCache, ThreeBuildsWhileAHolderKeepsTheFirstRecord) {
  // The block counts below are absolute, so whatever earlier tests left in the cache and the
  // fall-back copy has to go first.
  build("");
  build("");
  ASSERT_EQ(liveBlocks(), 0);
  auto first = build(controller("0:59:0.0", "SN"));
  ASSERT_EQ(first.size(), 1u);
  SCI_CONTROLLER_METADATA* held = first[0];  // the copy's reference stands for a controller's
  // The assignment empties the vector before releaseAll sees it, so nothing is released and held
  // keeps the collection's reference.
  releaseAll(first = {});
  auto second = build(controller("0:59:0.0", "SN"));
  auto third = build(controller("0:59:0.0", "SN"));
  EXPECT_NE(third[0], held);
  EXPECT_EQ(held->referenceCount(), 1u) << "the cache let go of the first build's record";
  EXPECT_EQ(liveBlocks(), 3) << "first (held), second (fall-back), third (cache)";
  held->release();
  EXPECT_EQ(liveBlocks(), 2);
  releaseAll(second);
  releaseAll(third);
  build("");
  build("");
  EXPECT_EQ(liveBlocks(), 0);
  EXPECT_EQ(countOf(scLog(), "ERROR"), 0) << scLog();
}

// A rebuild that holds the cache lock longer than the bounded wait: readers
// get the previous cache, each record with one more reference.
TEST_F(StorageCoreCache, SlowBuildServesTheFallbackCopy) {
  auto before = build(controller("0:59:0.0", "OLD"));
  ASSERT_EQ(before.size(), 1u);
  releaseAll(before);
  writeFile(simDir() + "/hold", "");
  setControllers(controller("0:59:0.0", "NEW"), "\"holdWhile\": \"hold\", ");
  // Counted before the thread starts; the wait below ends when the count rises, which shows that
  // the rebuild is inside the library's list creation.
  int begun = countOf(scLog(), "list create begin");
  std::thread rebuild([this] { sci->cacheBuild(); });
  while (countOf(scLog(), "list create begin") == begun) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  auto served = sci->getControllerCollection();
  // The rebuild is held while this file exists, so it must go before the join, which would
  // otherwise wait for a thread that cannot finish.
  std::remove((simDir() + "/hold").c_str());
  rebuild.join();
  // The fatal checks come after the join: returning from the test with a joinable thread would end
  // the process.
  ASSERT_EQ(served.size(), 1u);
  EXPECT_EQ(served[0]->serialNumber, "OLD");
  EXPECT_EQ(served[0]->referenceCount(), 2u) << "the fall-back copy's and the caller's";
  EXPECT_NE(productLog().find("Failed to acquire lock."), std::string::npos);
  releaseAll(served);
  auto now = sci->getControllerCollection();
  ASSERT_EQ(now.size(), 1u);
  EXPECT_EQ(now[0]->serialNumber, "NEW");
  releaseAll(now);
}
