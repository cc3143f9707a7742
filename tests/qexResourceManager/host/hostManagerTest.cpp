/*
 * Checks how the host's inventory document comes about: esxtop's CSV is parsed into memory
 * figures, cacheBuild() joins them with the host's facts, and getInventoryJsonObject() hands the
 * result out. The parser is tested on strings, the rest through managers made inside the tests
 * against a simulated esxtop whose fixture is set before the build. The lock and the build flag
 * are static, so the managers share them. Failing or missing figures become zero while the
 * document is still made.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "HostResourceManager.h"
#include "hostsideTestHelpers.h"
#include "qexConfig.h"
#include "qexEsxtopMemory.h"
#include "qexUtils.h"

namespace {

using hostside::rooted;

TEST(EsxtopMemory, ReadsTheMemoryColumnsOfTheFirstValueLine) {
  struct Case {
    const char* name;
    std::string csv;
    long machine, free;
  };
  const std::string header = "\"(PDH-CSV 4.0) (UTC)(0)\",\"\\\\h\\Memory\\Machine MBytes\",\"\\\\h\\Memory\\Free MBytes\",";
  const std::string bare = header.substr(0, header.size() - 1);
  // Each field is judged alone: in a value line of just "100" the machine column reads 100 and the
  // free column, which has no field, reads 0. Text, unquoted digits and a number too large for the
  // type read as 0 without spoiling the other column.
  const Case cases[] = {
      {"both", header + "\n\"12/21/2026 08:00:00\",\"16383\",\"2047\",\n", 16383, 2047},
      {"only the first value line counts", header + "\n\"t\",\"8192\",\"1024\",\n\"t\",\"1\",\"2\",\n", 8192, 1024},
      {"free column missing", "\"(PDH)\",\"\\\\h\\Memory\\Machine MBytes\",\n\"t\",\"4096\",\n", 4096, 0},
      {"no value line", header, 0, 0},
      {"value not a number", header + "\n\"t\",\"n/a\",\"2047\",\n", 0, 2047},
      {"unquoted value", header + "\n\"t\",16383,\"2047\",\n", 0, 2047},
      {"value line shorter than the header", header + "\n\"t\",\"100\"", 100, 0},
      {"empty", "", 0, 0},
      {"huge number", header + "\n\"t\",\"99999999999999999999999\",\"1\",\n", 0, 1},
      // Lines read alike with or without the trailing comma and the carriage return.
      {"no trailing comma", bare + "\n\"t\",\"16383\",\"2047\"\n", 16383, 2047},
      {"carriage returns", header + "\r\n\"t\",\"16383\",\"2047\",\r\n", 16383, 2047},
      {"carriage returns, no trailing comma", bare + "\r\n\"t\",\"16383\",\"2047\"\r\n", 16383, 2047},
      {"last value at the end of the file", bare + "\n\"t\",\"16383\",\"2047\"", 16383, 2047},
      {"blank CRLF lines are no value line", header + "\r\n\r\n\"t\",\"16383\",\"2047\",\r\n", 16383, 2047},
      // Of two columns that match, the later one is read.
      {"two machine columns",
       "\"(PDH)\",\"\\\\h\\Memory\\Machine MBytes\",\"\\\\h\\Group Memory\\Machine MBytes\",\"\\\\h\\Memory\\Free MBytes\",\n"
       "\"t\",\"8192\",\"16383\",\"2047\",\n",
       16383, 2047},
  };
  for (const Case& c : cases) {
    qexEsxtopMemory m = qexEsxtopMemory::parse(c.csv);
    EXPECT_EQ(m.machineMBytes, c.machine) << c.name;
    EXPECT_EQ(m.freeMBytes, c.free) << c.name;
  }
}

TEST(EsxtopMemory, TheHostCarriesTheProductsConfiguration) {
  const std::string shipped = qexTest::readFile(qexTest::sourceDir() + "/data/esxtopconf");
  // An empty file on both sides would compare equal and prove nothing, so the test ends here when
  // the source copy has no text.
  ASSERT_FALSE(shipped.empty());
  EXPECT_EQ(qexTest::readFile(rooted("/opt/ozrqex/data/esxtopconf")), shipped);
}

// Builds with a manager of its own and returns a copy of the one document. Without a document it
// returns a null value, on which the callers' lookups stay valid, instead of indexing an empty
// vector. The checks are EXPECT because ASSERT needs a function that returns void.
Json::Value buildDocument() {
  HostResourceManager manager;
  manager.cacheBuild();
  std::vector<Json::Value> out;
  EXPECT_EQ(manager.getInventoryJsonObject(out), 0);
  EXPECT_EQ(out.size(), 1u);
  return out.empty() ? Json::Value() : out[0];
}

TEST(HostManager, DocumentFromTheHostsFactsAndEsxtop) {
  hostside::setEsxtopFixture("esxtop-memory.csv");
  Json::Value doc = buildDocument();
  const Json::Value& host = doc["HostOSInfo"];
  EXPECT_EQ(host["HostName"].asString(), qexUtils::readHostName());
  EXPECT_EQ(host["OSName"].asString(), qexUtils::readHostOSName());
  EXPECT_EQ(host["OSVersion"].asString(), qexUtils::readHostOSVersion());
  EXPECT_EQ(host["OSDescription"].asString(), qexUtils::readHostOSDescription());
  EXPECT_EQ(host["OSType"].asInt(), 104);
  EXPECT_EQ(host["OSSoftwareSummary"]["QexSwVersion"].asString(), "3.7.0.1");
  // The type is checked before the values, since asDouble() would convert an integer too.
  ASSERT_TRUE(host["OSMemorySummary"]["TotalSystemMemoryGiB"].isDouble());
  EXPECT_EQ(host["OSMemorySummary"]["TotalSystemMemoryGiB"].asDouble(), 15.0);
  EXPECT_EQ(host["OSMemorySummary"]["TotalFreeSystemMemoryGiB"].asDouble(), 1.0);

  std::vector<std::string> addresses = qexUtils::getIPAddresses();
  // rm_host_manager_loopback runs this in a network namespace of its own
  // whose one address is loopback's.
  if (std::getenv("QEX_TEST_LOOPBACK_ONLY")) {
    ASSERT_TRUE(addresses.empty()) << addresses.front();
  }
  // A host with no address to report still gets one entry, the loopback address; otherwise the
  // entries follow the order of getIPAddresses().
  const Json::Value& listed = host["IPv4Addresses"];
  ASSERT_TRUE(listed.isArray());
  if (addresses.empty()) {
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["Address"].asString(), "127.0.0.1");
  } else {
    ASSERT_EQ(listed.size(), addresses.size());
    for (Json::ArrayIndex i = 0; i < listed.size(); ++i) EXPECT_EQ(listed[i]["Address"].asString(), addresses[i]);
  }

  const Json::Value& collection = doc["CollectionInfo"];
  EXPECT_EQ(collection["CollectionType"].asString(), "RemoteSupport");
  EXPECT_EQ(collection["CollectionFrequencyMin"].asInt(),
            static_cast<int>(qexConfig::getInstance()->getInventoryPushIntervalSettings()));
  EXPECT_FALSE(collection["LastCollection"].asString().empty());
  EXPECT_FALSE(hostside::exists(rooted("/opt/ozrqex/tmp/qex-mem.txt"))) << "esxtop's output is removed";
}

TEST(HostManager, EsxtopFailuresGiveZeroMemoryAndStillADocument) {
  // status is what the simulated esxtop exits with; total and free are the GiB figures expected in
  // the document.
  struct Case {
    const char* fixture;
    int status;
    double total, free;
  };
  const Case cases[] = {
      {"-", 1, 0, 0},                           // esxtop fails
      {"esxtop-memory-no-free.csv", 0, 64, 0},  // a column is missing
  };
  for (const Case& c : cases) {
    hostside::setEsxtopFixture(c.fixture, c.status);
    // buildDocument() returns a temporary, so the summary is copied out before the temporary ends
    // with this statement.
    Json::Value memory = buildDocument()["HostOSInfo"]["OSMemorySummary"];
    EXPECT_EQ(memory["TotalSystemMemoryGiB"].asDouble(), c.total) << c.fixture;
    EXPECT_EQ(memory["TotalFreeSystemMemoryGiB"].asDouble(), c.free) << c.fixture;
    EXPECT_FALSE(hostside::exists(rooted("/opt/ozrqex/tmp/qex-mem.txt"))) << c.fixture;
  }
}

TEST(HostManager, StaleEsxtopOutputNeverPassesForANewSample) {
  // An interrupted run left figures behind; this run's esxtop prints a
  // sample without the memory columns.
  qexTest::writeFile(rooted("/opt/ozrqex/tmp/qex-mem.txt"),
                     qexTest::readFile(qexTest::simDir() + "/commands/esxtop-memory.csv"));
  qexTest::writeFile(qexTest::simDir() + "/commands/esxtop-empty.csv", "\"(PDH-CSV 4.0) (UTC)(0)\",\n\"t\",\n");
  hostside::setEsxtopFixture("esxtop-empty.csv");
  Json::Value memory = buildDocument()["HostOSInfo"]["OSMemorySummary"];
  EXPECT_EQ(memory["TotalSystemMemoryGiB"].asDouble(), 0.0);
  EXPECT_EQ(memory["TotalFreeSystemMemoryGiB"].asDouble(), 0.0);
}

TEST(HostManager, ReadinessAndPushRequestBeforeTheFirstBuild) {
  HostResourceManager manager;
  // The leftover element shows that a call without an inventory empties the vector, yet still
  // returns 0.
  std::vector<Json::Value> out{Json::Value("stale")};
  EXPECT_EQ(manager.getInventoryJsonObject(out), 0);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(manager.getHostInventory().empty());

  // Before the first build the inventory is not ready for either argument, but the argument
  // matters: 7 leaves pushRequested alone and 8 sets it.
  EXPECT_FALSE(manager.isInventoryReady(7));
  EXPECT_FALSE(manager.pushRequested.load());
  EXPECT_FALSE(manager.isInventoryReady(8));
  EXPECT_TRUE(manager.pushRequested.load());

  hostside::setEsxtopFixture("esxtop-memory.csv");
  manager.cacheBuild();
  EXPECT_FALSE(manager.pushRequested.load()) << "the build turns the mark into a push request";
  EXPECT_TRUE(manager.isInventoryReady(0));
  EXPECT_EQ(manager.getHostInventory().size(), 1u);
  EXPECT_TRUE(manager.isRunning());
}

// Plays a build in progress from one thread: the test itself holds the lock that a build would
// hold, so the read must not block on it, or the test would hang. A return of 1 tells the reader
// that it got the backup copy, 0 that it got the current inventory.
TEST(HostManager, ReadersGetThePreviousCopyWhileABuildRuns) {
  HostResourceManager manager;
  hostside::setEsxtopFixture("esxtop-memory.csv");
  manager.cacheBuild();
  std::vector<Json::Value> before;
  ASSERT_EQ(manager.getInventoryJsonObject(before), 0);

  // A build holds mlock and has backed the inventory up.
  std::lock_guard<std::mutex> building(HostResourceManager::mlock);
  manager.backupInventory();
  HostResourceManager::_cacheBuildInProgress = true;
  std::vector<Json::Value> during;
  EXPECT_EQ(manager.getInventoryJsonObject(during), 1);
  EXPECT_EQ(during, before);
  // The backup has emptied the live inventory, so what the reader got came from the copy.
  EXPECT_TRUE(manager.getHostInventory().empty());
  // The flag is static and would outlive this test's manager.
  HostResourceManager::_cacheBuildInProgress = false;
  // Without the flag, a held lock alone also gives the copy.
  EXPECT_EQ(manager.getInventoryJsonObject(during), 1);
}

}  // namespace
