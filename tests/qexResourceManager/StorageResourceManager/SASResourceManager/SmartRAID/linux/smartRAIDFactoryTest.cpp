// The SmartRAID factory's discovery passes against the storage-core
// stand-ins, on a host whose library is missing until the second pass.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "qexSmartRAIDControllerFactory.h"
#include "qexStorageCoreInterface.h"
#include "srLockProbe.h"
#include "storageCoreHost.h"

using namespace qexTest;

namespace {

// The log is read afresh at each call and keeps growing, so a count taken from it covers the whole
// run so far. A caller that wants one pass's share has to subtract an earlier count.
std::string debugLog() { return readFile(hostRoot() + "/var/log/ozrqex/qexdebug.log"); }
int pushes() { return countOf(debugLog(), "Signalled inventory push."); }

// Controllers a and b carry the same serial number on purpose: only the PCI location can tell them
// apart, so a factory that matched by serial alone would merge them.
std::string a(const std::string& pci = "0:59:0.0") { return controller(pci, "SAME"); }
std::string b() { return controller("0:94:0.0", "SAME"); }
// Controller a, listed by the library, whose CDA or manufacturing data cannot be read.
std::string unread(const char* call) { return controller("0:59:0.0", "SAME", "\"results\": {\"" + std::string(call) + "\": 0}"); }
// Controller a, whose PCI location the library does not give.
std::string noLocation() { return controller("0:59:0.0", "SAME", "\"texts\": {\"SA_GetControllerPCILocation\": \"null\"}"); }
const char* const kKept = "could not be read; keeping it.";

// One row of the discovery table. Rows build on each other: claimed and removed are counted
// against the controllers of the row before, so inserting or reordering a row changes what its
// neighbours must expect.
struct Pass {
  const char* name;
  std::string controllers;
  int result;
  size_t listed;
  int claimed;   // controllers handed out that the pass before did not list
  int removed;   // controllers of the pass before that this one does not list
  bool push;
  bool firstPass;  // what the new claims were given
};

// The cast is unchecked, so the pointer must come from this factory's own discovery.
SCI_CONTROLLER_METADATA* metadataOf(IqexStorageController* c) {
  return static_cast<qexSmartRAIDController*>(c)->getControllerMetadata();
}

}  // namespace

// Runs the table through a single factory, one discovery per row, and compares objects by address.
// A controller that is found again must be the very same object, while a changed serial or slot
// must give a new object and retire the old one.
TEST(SmartRAIDFactory, DiscoveryPasses) {
  qexSmartRAIDControllerFactory* factory = qexSmartRAIDControllerFactory::getInstance();
  factory->initialize(nullptr);
  const std::vector<Pass> passes = {
      {"library missing", a() + "," + b(), -1, 0, 0, 0, false, false},
      {"first pass with two controllers, same serial apart", a() + "," + b(), 0, 2, 2, 0, true, true},
      {"the same two again", a() + "," + b(), 0, 2, 0, 0, false, false},
      {"a controller at UNKNOWN is never claimed", a() + "," + b() + "," + controller("UNKNOWN", "U"), 0, 2, 0, 0,
       false, false},
      // A controller that cannot be read is not gone: its object stays, and
      // is found again by the next read that works.
      {"manufacturing data not read", unread("SA_GetControllerManufacturingData") + "," + b(), 0, 2, 0, 0, false,
       false},
      {"nor in the next pass", unread("SA_GetControllerManufacturingData") + "," + b(), 0, 2, 0, 0, false, false},
      {"read again", a() + "," + b(), 0, 2, 0, 0, false, false},
      {"CDA not initialised", b() + "," + unread("SA_InitializeCDA"), 0, 2, 0, 0, false, false},
      {"initialised again", a() + "," + b(), 0, 2, 0, 0, false, false},
      {"PCI location not read", noLocation() + "," + b(), 0, 2, 0, 0, false, false},
      {"located again", a() + "," + b(), 0, 2, 0, 0, false, false},
      {"another controller in the same slot", controller("0:59:0.0", "OTHER") + "," + b(), 0, 2, 1, 1, true, false},
      {"a controller moved to another slot", a("0:95:0.0") + "," + b(), 0, 2, 1, 1, true, false},
      {"the library reports none", "", 0, 0, 0, 2, true, false},
      {"none again", "", 0, 0, 0, 0, false, false},
      {"one back", a(), 0, 1, 1, 0, true, false},
  };
  // Holds the references handed out by the previous pass, which keeps vanished controllers alive
  // long enough to be inspected.
  std::vector<IqexStorageController*> before;
  for (const auto& p : passes) {
    SCOPED_TRACE(p.name);
    setControllers(p.controllers);
    int pushesBefore = pushes();
    int refreshBefore = countOf(scLog(), "call SA_ReInitializeCDA");
    // The list starts with a dummy pointer that is never dereferenced. A failed pass must leave it
    // there, and a successful one must replace it, or the size would be one more than listed.
    std::vector<IqexStorageController*> out = {reinterpret_cast<IqexStorageController*>(0x1)};
    ASSERT_EQ(factory->discoverControllers(out), p.result);
    if (p.result < 0) {
      EXPECT_EQ(out.size(), 1u) << "left as it was";
      EXPECT_NE(productLog().find("Failed to load syscore host library"), std::string::npos);
      // Puts the library in place for the next row. The continue then skips the hand-over to
      // before, so the dummy pointer is never released.
      std::filesystem::copy_file(buildDir() + "/sim/lib/libsyscore_host.so", simDir() + "/lib/libsyscore_host.so");
      continue;
    }
    ASSERT_EQ(out.size(), p.listed);
    std::set<IqexStorageController*> old(before.begin(), before.end());
    int claimed = 0;
    for (IqexStorageController* c : out) {
      // A kept controller counts 2 + 1 = 3 and a new one 2 + 0 = 2; a higher count would mean that
      // a pass leaks a reference.
      EXPECT_EQ(c->referenceCount(), 2u + old.count(c)) << "the list's, this pass's and the last pass's copy";
      if (old.count(c)) continue;
      claimed++;
      EXPECT_EQ(c->getFoundOnFirstDiscoveryPass(), p.firstPass);
      EXPECT_EQ(metadataOf(c)->referenceCount(), 2u) << "the cache's and the new controller's; the claim loop's "
                                                        "copy is given back";
    }
    EXPECT_EQ(claimed, p.claimed);
    int removed = 0;
    std::set<IqexStorageController*> now(out.begin(), out.end());
    for (IqexStorageController* c : before) {
      if (now.count(c)) continue;
      removed++;
      EXPECT_TRUE(c->isRemoving());
      // The factory must have dropped its own reference by now, so the release further down is the
      // last one.
      EXPECT_EQ(c->referenceCount(), 1u) << "only the last pass's copy holds it";
    }
    EXPECT_EQ(removed, p.removed);
    // A pass asks once however much changed: two controllers claimed together, or two gone
    // together, still add a single line to the log.
    EXPECT_EQ(pushes() - pushesBefore, p.push ? 1 : 0);
    // Every listed controller is refreshed once per pass, including new ones and those whose data
    // cannot be read.
    EXPECT_EQ(countOf(scLog(), "call SA_ReInitializeCDA") - refreshBefore, static_cast<int>(p.listed));
    // The old references are given back only after the checks above have used them. The assignment
    // that follows takes over those in out without acquiring again.
    for (IqexStorageController* c : before) c->release();
    before = out;
  }
  std::vector<IqexStorageController*> smart;
  factory->getControllers(smart);
  EXPECT_EQ(smart.size(), 1u);
  // getControllers hands out a reference with each pointer, so the caller releases them. The stale
  // pointer stays in smart, and the later call must clear it for the list to be empty.
  for (auto* c : smart) c->release();
  factory->shutdownFactory();
  ASSERT_EQ(before.size(), 1u);
  // Shutdown marks the controller as removing and lets go of it; the reference from the last pass
  // keeps it readable here.
  EXPECT_TRUE(before[0]->isRemoving());
  before[0]->release();
  factory->getControllers(smart);
  EXPECT_TRUE(smart.empty());
  EXPECT_EQ(countOf(scLog(), "ERROR"), 0) << scLog();
  // The three runs are the two passes without manufacturing data, the one without a CDA and the
  // one without a PCI location.
  EXPECT_EQ(countOf(productLog(), kKept), 3) << "once for each run of passes without a read";
}

// A vanished controller's queue is stopped without the factory's lock: the
// library may wait for its event thread there, whose sink takes that lock.
TEST(SmartRAIDFactory, RemovalStopsTheQueueWithoutTheFactoryLock) {
  // Copies only when the file is absent, because copy_file throws if the target exists, and the
  // test above may already have put it there.
  if (!std::filesystem::exists(simDir() + "/lib/libsyscore_host.so"))
    std::filesystem::copy_file(buildDir() + "/sim/lib/libsyscore_host.so", simDir() + "/lib/libsyscore_host.so");
  qexSmartRAIDControllerFactory* factory = qexSmartRAIDControllerFactory::getInstance();
  factory->initialize(nullptr);
  setControllers(a());
  std::vector<IqexStorageController*> first;
  ASSERT_EQ(factory->discoverControllers(first), 0);
  ASSERT_EQ(first.size(), 1u);
  first[0]->setNewDevice(false);
  // Events have to be on before the controller vanishes, so that its removal has a queue to stop.
  ASSERT_TRUE(first[0]->enableEvents());

  qexStorageCoreInterface* sci = qexStorageCoreInterface::getInstance();
  using Stop = decltype(sci->SA_StopEventQueue);
  // Both variables are static because the replacement must be a plain function pointer, and only a
  // lambda without captures converts to one.
  static Stop realStop = sci->SA_StopEventQueue;
  static bool factoryLockFree = false;
  sci->SA_StopEventQueue = [](void* cda) -> unsigned char {
    // getControllers needs the factory's lock. If the removing thread holds it, the taker stays
    // blocked and takenWithin returns false after five seconds, so the test fails instead of
    // hanging.
    factoryLockFree = takenWithin([] {
      std::vector<IqexStorageController*> listed;
      qexSmartRAIDControllerFactory::getInstance()->getControllers(listed);
      for (IqexStorageController* c : listed) c->release();
    });
    // The real entry point still runs, so the queue is stopped and the call shows up in the log
    // counted below.
    return realStop(cda);
  };
  setControllers("");
  int stops = countOf(scLog(), "call SA_StopEventQueue");
  std::vector<IqexStorageController*> second;
  // Not an ASSERT, since returning here would leave the replacement installed for later tests.
  EXPECT_EQ(factory->discoverControllers(second), 0);
  sci->SA_StopEventQueue = realStop;
  // A taker that was blocked can get in once discovery has returned; it must finish before the
  // test goes on to release the controller.
  waitForTakers();
  EXPECT_TRUE(second.empty());
  EXPECT_TRUE(first[0]->isRemoving());
  EXPECT_EQ(countOf(scLog(), "call SA_StopEventQueue"), stops + 1);
  EXPECT_TRUE(factoryLockFree) << "the factory's lock was held while the queue was stopped";
  first[0]->release();
}

TEST(SmartRAIDFactory, SupportedModelsInTableOrder) {
  auto& models = qexSmartRAIDControllerFactory::getInstance()->getSupportedControllerModels();
  // Compared as a sequence, so the position of each pair counts, with the pair whose second value
  // is 0 last.
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {
      {0x028F9005, 0x08079005}, {0x028F9005, 0x08049005}, {0x028F9005, 0}};
  EXPECT_EQ(models, expected);
  // Equal addresses show that the table is returned by reference and not built anew for each call.
  EXPECT_EQ(&models, &qexSmartRAIDControllerFactory::getInstance()->getSupportedControllerModels());
}
