// One storelib rebuild per need: a caller shares a rebuild of a table that
// began after it asked, never one that began before; a pass and a drive
// event on a host with three controllers rebuild each table once.
#include "qexMegaRAIDController.h"
#include "qexMegaRAIDControllerFactory.h"
#include "qexMegaRAIDEventDispatch.h"
#include "qexSASLSIEvent.h"
#include "qexUtils.h"
#include "storelibKit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

using storelibKit::parse;
using storelibKit::Scope;

namespace {

Json::Value threeControllers() {
  Json::Value s = parse(qexTest::readFile(qexTest::simDir() + "/megaraid.json"));
  for (int id : {1, 2}) {
    Json::Value c = s["controllers"][0];
    c["id"] = id;
    c["serial"] = "SKC310000" + std::to_string(id + 1);
    c["pci"] = id == 1 ? "0000:5e:00.0" : "0000:86:00.0";
    s["controllers"].append(c);
  }
  return s;
}

// Rebuilds of each table as the stand-in saw them: one controller-list
// command per controller-table rebuild, one drive or volume list per
// controller per drive- or volume-table rebuild.
struct Rebuilds {
  size_t controllers, drives, volumes;
  bool operator==(const Rebuilds& o) const {
    return controllers == o.controllers && drives == o.drives && volumes == o.volumes;
  }
};
std::ostream& operator<<(std::ostream& os, const Rebuilds& r) {
  return os << "{" << r.controllers << ", " << r.drives << ", " << r.volumes << "}";
}
Rebuilds seen(const Scope& scope) { return {scope.count(0, 3), scope.count(1, 4), scope.count(1, 13)}; }
Rebuilds since(const Scope& scope, const Rebuilds& before) {
  Rebuilds now = seen(scope);
  return {now.controllers - before.controllers, now.drives - before.drives, now.volumes - before.volumes};
}

}  // namespace

TEST(StorelibRebuilds, ACallerSharesOnlyARebuildBegunAfterItAsked) {
  Json::Value one = parse(qexTest::readFile(qexTest::simDir() + "/megaraid.json"));
  Scope scope(one);
  qexStoreLibInterface& lib = qexStoreLibInterface::getInstance();
  lib.cacheBuild(qexStoreLibInterface::Tables::All);
  using Ticket = qexStoreLibInterface::CacheTicket;
  using Tables = qexStoreLibInterface::Tables;
  struct Case {
    const char* name;
    std::optional<Tables> first;  // rebuilt after the ticket was taken
    Tables second;                // asked with the ticket
    Rebuilds expected;            // tables rebuilt by both together
  } cases[] = {
      {"the same kind is shared", Tables::All, Tables::All, {1, 1, 1}},
      {"a drive request shares a full rebuild", Tables::All, Tables::Drives, {1, 1, 1}},
      {"a full request rebuilds what a drive rebuild left", Tables::Drives, Tables::All, {1, 1, 1}},
      {"a volume rebuild does not serve a drive request", Tables::Volumes, Tables::Drives, {0, 1, 1}},
      {"a controller rebuild serves a controller request", Tables::Controllers, Tables::Controllers, {1, 0, 0}},
      {"nothing rebuilt since: the request rebuilds", std::nullopt, Tables::All, {1, 1, 1}},
      {"a request for no table rebuilds nothing", std::nullopt, Tables::None, {0, 0, 0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Rebuilds before = seen(scope);
    Ticket asked = lib.cacheTicket();
    if (k.first) lib.cacheBuild(*k.first);
    lib.cacheBuild(k.second, asked);
    EXPECT_EQ(since(scope, before), k.expected);
  }
  // The locale of an event as the tables it asks for.
  EXPECT_EQ(qexStoreLibInterface::tablesForLocale("CTRL_EVENT"), Tables::Controllers);
  EXPECT_EQ(qexStoreLibInterface::tablesForLocale("PD_EVENT"), Tables::Drives);
  EXPECT_EQ(qexStoreLibInterface::tablesForLocale("LD_EVENT"), Tables::Volumes);
  EXPECT_EQ(qexStoreLibInterface::tablesForLocale("BBU_EVENT"), Tables::None);

  // Asking now, one after the other: each call rebuilds.
  Rebuilds before = seen(scope);
  lib.cacheBuild(Tables::All);
  lib.cacheBuild(Tables::All);
  EXPECT_EQ(since(scope, before), (Rebuilds{2, 2, 2}));
  // Work that asked once, at its start, shares.
  before = seen(scope);
  {
    const Ticket need = lib.cacheTicket();
    lib.cacheBuild(Tables::All, need);
    lib.cacheBuild(Tables::All, need);
  }
  EXPECT_EQ(since(scope, before), (Rebuilds{1, 1, 1}));
  EXPECT_NE(storelibKit::debugLog().find("Tables rebuilt since the request; not rebuilt again."), std::string::npos);

  // A rebuild already running when the caller asks: the table it was
  // rebuilding then does not serve the caller, which rebuilds it again once
  // the lock is free; the tables it rebuilt after the caller asked do.
  one["delayMs"] = 20;
  scope.setScenario(one);
  before = seen(scope);
  Ticket idle = lib.cacheTicket();
  std::thread running([&] { lib.cacheBuild(qexStoreLibInterface::Tables::All); });
  auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (lib.cacheTicket().controllers == idle.controllers && std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_GT(lib.cacheTicket().controllers, idle.controllers) << "the other rebuild began";
  lib.cacheBuild(qexStoreLibInterface::Tables::All);
  running.join();
  EXPECT_EQ(since(scope, before), (Rebuilds{2, 1, 1}));
}

TEST(MegaRAIDRebuilds, OnePerPassAndPerDriveEvent) {
  qexUtils::initializeSMBIOS();
  qexUtils::initGeoIDMap();
  qexMegaRAIDControllerFactory::isLSILibLoaded = true;
  qexMegaRAIDController::isLSILibLoaded = true;
  Scope scope(threeControllers());
  qexStoreLibInterface::getInstance().cacheBuild(qexStoreLibInterface::Tables::All);
  qexMegaRAIDControllerFactory& factory = qexMegaRAIDControllerFactory::getInstance();
  auto pass = [&] {
    std::vector<IqexStorageController*> out;
    factory.discoverControllers(out);
    for (IqexStorageController* c : out) {
      qexStorageControllerInfo info;
      std::vector<qexDiskInfo> drives;
      std::vector<qexLogicalDiskInfo> volumes;
      EXPECT_EQ(c->discoverInventory(info), 0);
      c->discoverPhysicalDiskInventory(drives);
      c->discoverLogicalDiskInventory(volumes);
      c->enableEvents();
      c->release();
    }
    return out.size();
  };
  ASSERT_EQ(pass(), 3u);
  for (int i = 0; i < 2; ++i) {
    Rebuilds before = seen(scope);
    EXPECT_EQ(pass(), 3u);
    EXPECT_EQ(since(scope, before), (Rebuilds{1, 3, 3})) << "each table once per pass, for all three controllers";
  }
  ASSERT_TRUE(qexSASLSIEvent::getInstance().isRegistered());

  // A state change of a drive of the third controller.
  _SL_EVENT_DETAIL_T event;
  std::memset(&event, 0, sizeof event);
  event.ctrlId = 2;
  event.evtDetail.code = 0x72;
  event.evtDetail.locale = 0x02;
  event.evtDetail.argType = 15;
  event.evtDetail.args[0] = 10;
  event.evtDetail.args[2] = 251;
  event.evtDetail.args[3] = 1;
  event.evtDetail.args[8] = 0x11;
  std::strncpy(event.evtDetail.description, "State change", sizeof event.evtDetail.description);
  Rebuilds before = seen(scope);
  EXPECT_EQ(AENCallBack(&event), 0);
  EXPECT_EQ(since(scope, before), (Rebuilds{1, 3, 3}))
      << "the callback's drive rebuild and the dispatch's matching share: each table once";

  // After the event the next pass still rebuilds for itself.
  before = seen(scope);
  EXPECT_EQ(pass(), 3u);
  EXPECT_EQ(since(scope, before), (Rebuilds{1, 3, 3}));
  factory.shutdownFactory();
}
