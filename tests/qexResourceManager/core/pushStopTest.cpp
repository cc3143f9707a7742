// A stop of the aggregator's push thread, whatever the thread is doing:
// sending a document frame by frame to a slow RMC, or not yet in its first
// wait. Each test needs a fresh process (the stop is for good), and runs on
// its own host: the push under way on one with a one-second readiness wait,
// the early stop on one whose readiness wait is a minute long.
#include "IPMIUtils.h"
#include "qexBoundedCall.h"
#include "qexCannedManager.h"
#include "qexConfig.h"
#include "qexJsonAggregator.h"
#include "rmcTestServers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

using rmcTest::FakeRmc;
using rmcTest::waitFor;
using Packet = FakeRmc::Packet;

namespace {

qexTest::CannedManager managers[6];

void useCannedManagers(size_t hostTextLength) {
  Json::Value host;
  host["Name"] = std::string(hostTextLength, 'h');
  managers[1].plain = {host};
  for (auto& m : managers) m.inventoryReady.store(true);
  qexJsonAggregator::setManagerLookup([](int id) -> qexResourceManager* {
    return id >= 0 && id <= 5 ? &managers[id] : nullptr;
  });
}

// Accepts every frame after a pause, as an RMC that answers late.
Packet slowAccept(const Packet&, size_t n) {
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  uint16_t next = static_cast<uint16_t>(n + 1);
  return {0x00, 0x00, static_cast<uint8_t>(next & 0xFF), static_cast<uint8_t>(next >> 8), 0x00};
}

size_t framesFor(size_t textLength) {
  const size_t n = textLength + 1;
  return n <= 33 ? 1 : 1 + (n - 33 + 56) / 57;
}

bool isFirstFrame(const Packet& p) { return p.size() == 62 && p[2] == 0 && p[3] == 0 && p[4] == 0x14; }

// Stops the aggregator on another thread; true when the stop returned
// within the bound (a stop that hangs ends the test process with its
// failure).
bool stopsWithin(std::chrono::seconds bound) {
  return qexTest::endsWithin([] { qexJsonAggregator::getInstance()->stopqexJsonAggregator(); }, bound,
                             "the aggregator's stop");
}

}  // namespace

TEST(PushStop, StopEndsThePushBetweenTwoFramesAndTheNextPushSendsTheWholeDocument) {
  useCannedManagers(20000);
  FakeRmc rmc(slowAccept);
  qexJsonAggregator* aggr = qexJsonAggregator::getInstance();
  aggr->sendInventory(false);
  ASSERT_TRUE(waitFor([&] { return rmc.requests().size() >= 5; }, 30)) << "the first push did not start";
  ASSERT_TRUE(stopsWithin(std::chrono::seconds(30)));

  ASSERT_EQ(0, aggr->saveJsonInventoryAsFile("/opt/ozrqex/tmp/pushed.json"));
  const std::string text = qexTest::readFile(qexTest::hostRoot() + "/opt/ozrqex/tmp/pushed.json");
  const size_t whole = framesFor(text.size());
  const std::vector<Packet> stopped = rmc.requests();
  ASSERT_FALSE(stopped.empty());
  EXPECT_TRUE(isFirstFrame(stopped.front()));
  EXPECT_LT(stopped.size(), whole) << "the stop waited for the whole document (" << whole << " frames)";

  // The next command of the same name starts afresh and runs to its end.
  EXPECT_EQ(0, ipmi::IPMIUtils::RMC_CLI_Cmd_Execution("WriteInventory", text));
  const std::vector<Packet> all = rmc.requests();
  ASSERT_EQ(stopped.size() + whole, all.size());
  EXPECT_TRUE(isFirstFrame(all[stopped.size()]));
}

TEST(PushStop, StopSignalledBeforeTheThreadsFirstWaitEndsItAtOnce) {
  ASSERT_EQ(60, qexConfig::getInstance()->getInventoryQueryInterval()) << "the host's readiness wait";
  useCannedManagers(10);
  FakeRmc rmc(slowAccept);
  // The push thread is held back until the stop has been signalled (the
  // flag is set and the condition signalled under one lock hold), so the
  // signal comes before the thread's first wait and wakes nobody: the
  // thread must see the flag and not wait out its minute.
  qexJsonAggregator::setPushThreadStartHook(
      [] { waitFor([] { return qexJsonAggregator::pushStopped(); }, 30); });
  qexJsonAggregator* aggr = qexJsonAggregator::getInstance();
  aggr->sendInventory(false);
  EXPECT_TRUE(stopsWithin(std::chrono::seconds(20))) << "the push thread waited out its readiness interval";
  EXPECT_TRUE(rmc.requests().empty()) << "a stopped aggregator pushed";
  EXPECT_FALSE(aggr->isInventorySent());
}
