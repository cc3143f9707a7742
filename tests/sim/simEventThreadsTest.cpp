// The folder watch the stand-ins' event threads sleep on, and the storelib
// stand-in's event thread on it: woken by a file in a folder that may not
// exist yet, ended by a stop, asleep in between.
#include "qexSimFolderWatch.h"
#include "qexSimStorelibEvents.h"
#include "qexTestHost.h"

#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <future>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

void removeFolder(const std::string& dir) {
  std::string clear = "rm -rf '" + dir + "'";
  EXPECT_EQ(std::system(clear.c_str()), 0);
}

std::string freshFolder(const char* name) {
  std::string dir = qexTest::simDir() + "/" + name;
  removeFolder(dir);
  return dir;
}

void drop(const std::string& path, const std::string& text = "{}") { std::ofstream(path) << text; }

// Runs wait() on another thread; a stop from a guard after 20 s (a wait that
// missed its file) makes it return false instead of hanging the test.
bool waitFor(qexSimFolderWatch& watch, const std::function<void()>& meanwhile) {
  std::future<bool> woken = std::async(std::launch::async, [&watch] { return watch.wait(); });
  std::this_thread::sleep_for(50ms);  // let it block first
  meanwhile();
  if (woken.wait_for(20s) != std::future_status::ready) watch.wake();
  return woken.get();
}

TEST(SimFolderWatch, WakesForFilesDroppedIntoTheFolderEvenOneThatCameLater) {
  struct Case {
    const char* name;
    bool folderFirst;  // the folder exists when the watch starts
  } cases[] = {{"watched-present", true}, {"watched-absent", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = freshFolder(c.name);
    if (c.folderFirst) mkdir(dir.c_str(), 0755);
    qexSimFolderWatch watch(dir);
    if (!c.folderFirst) {
      EXPECT_TRUE(waitFor(watch, [&] { mkdir(dir.c_str(), 0755); })) << "the folder's creation wakes it";
    }
    EXPECT_TRUE(waitFor(watch, [&] { drop(dir + "/one.json"); }));
    // Gone and back: the new folder is watched in its turn.
    EXPECT_TRUE(waitFor(watch, [&] { removeFolder(dir); }));
    EXPECT_TRUE(waitFor(watch, [&] { mkdir(dir.c_str(), 0755); }));
    EXPECT_TRUE(waitFor(watch, [&] { drop(dir + "/two.json"); }));
  }
}

// Neither the folder nor its parent can be watched (the parent is missing
// from the start, or goes, or is moved away): the folder is looked at every
// second, and once it is there it is watched and looked at no more.
TEST(SimFolderWatch, AFolderWithoutAParentIsLookedAtUntilItCanBeWatched) {
  struct Case {
    const char* name;
    bool parentFirst;  // the parent exists when the watch starts, and then goes
    bool moved;        // it goes by a rename (a watch would follow it)
  } cases[] = {{"orphan-from-the-start", false, false}, {"orphan-later", true, false}, {"orphan-moved", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string parent = freshFolder(c.name);
    std::string dir = parent + "/events";
    if (c.parentFirst) mkdir(parent.c_str(), 0755);
    qexSimFolderWatch watch(dir);
    if (c.parentFirst) {
      std::string away = freshFolder((std::string(c.name) + "-away").c_str());
      EXPECT_TRUE(waitFor(watch, [&] { c.moved ? (void)rename(parent.c_str(), away.c_str()) : removeFolder(parent); }))
          << "the parent's end wakes it";
      removeFolder(away);
    }
    EXPECT_TRUE(waitFor(watch, [&] {
      mkdir(parent.c_str(), 0755);
      mkdir(dir.c_str(), 0755);
      drop(dir + "/one.json");
    }));
    // Watched now: asleep until a file comes.
    std::future<bool> woken = std::async(std::launch::async, [&watch] { return watch.wait(); });
    EXPECT_EQ(woken.wait_for(1500ms), std::future_status::timeout) << "woken with nothing new";
    drop(dir + "/two.json");
    if (woken.wait_for(20s) != std::future_status::ready) watch.wake();
    EXPECT_TRUE(woken.get());
  }
}

TEST(SimFolderWatch, AFileDroppedBeforeTheWaitIsNotMissedAndAStopEndsEveryWait) {
  std::string dir = freshFolder("watched-early");
  mkdir(dir.c_str(), 0755);
  qexSimFolderWatch watch(dir);
  drop(dir + "/early.json");
  EXPECT_TRUE(watch.wait()) << "dropped between the start of the watch and the wait";
  watch.wake();
  EXPECT_FALSE(watch.wait());
  EXPECT_FALSE(watch.wait()) << "a stop holds for later waits";
}

// The context switches the stand-in's thread made so far (it has a name of its own).
long switchesOf(const char* name) {
  DIR* tasks = opendir("/proc/self/task");
  long found = -1;
  while (dirent* t = tasks ? readdir(tasks) : nullptr) {
    std::string base = std::string("/proc/self/task/") + t->d_name;
    std::string comm;
    std::getline(std::ifstream(base + "/comm"), comm);
    if (comm != name) continue;
    std::ifstream status(base + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.compare(0, 24, "voluntary_ctxt_switches:") == 0) found = std::stol(line.substr(24));
  }
  if (tasks) closedir(tasks);
  return found;
}

std::atomic<int> deliveries{0};
uint16_t countDelivery(_SL_EVENT_DETAIL_T*) {
  ++deliveries;
  return 0;
}

TEST(SimStorelibEvents, SleepsAtRestAndDeliversAFileDroppedIntoAFolderMadeLater) {
  std::string dir = freshFolder("megaraid-events-late");
  qexSimStorelibEvents events(dir, [](const Json::Value&) {});
  events.start(countDelivery);
  std::this_thread::sleep_for(100ms);
  long before = switchesOf("sim-storelib");
  ASSERT_GE(before, 0) << "the event thread runs";
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(switchesOf("sim-storelib"), before) << "no wake-up while nothing arrives";

  mkdir(dir.c_str(), 0755);
  drop(dir + "/e1.tmp", R"({"code": 114})");
  std::rename((dir + "/e1.tmp").c_str(), (dir + "/e1.json").c_str());
  for (int i = 0; i < 400 && deliveries == 0; i++) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(deliveries, 1);
  EXPECT_EQ(access((dir + "/e1.json.done").c_str(), F_OK), 0);
  events.stop();
  // A join returns when the kernel clears the thread's id, which it does a
  // little before it takes the thread out of /proc: the thread is gone soon
  // after, not at once.
  bool gone = false;
  for (int i = 0; i < 500 && !gone; i++) {
    gone = switchesOf("sim-storelib") == -1;
    if (!gone) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(gone) << "stopped and joined";
}

}  // namespace

namespace {

// The storage-core stand-in's controller count, from a fresh descriptor list.
int listedControllers(void* syscore) {
  using Create = void* (*)();
  using Iterate = void* (*)(void*);
  using AtEnd = int (*)(void*);
  using Step = void (*)(void*);
  auto create = reinterpret_cast<Create>(dlsym(syscore, "SC_CreateControllerDescriptorList"));
  auto iterate = reinterpret_cast<Iterate>(dlsym(syscore, "SC_CreateDeviceListIterator"));
  auto atEnd = reinterpret_cast<AtEnd>(dlsym(syscore, "SC_IsDeviceListIteratorEnd"));
  auto next = reinterpret_cast<Step>(dlsym(syscore, "SC_MoveDeviceListIteratorNext"));
  auto endIterator = reinterpret_cast<Step>(dlsym(syscore, "SC_DestroyDeviceListIterator"));
  auto endList = reinterpret_cast<Step>(dlsym(syscore, "SC_DestroyDeviceDescriptorList"));
  if (!create || !iterate || !atEnd || !next || !endIterator || !endList) return -1;
  void* list = create();
  void* it = iterate(list);
  int n = 0;
  for (; !atEnd(it); next(it)) n++;
  endIterator(it);
  endList(list);
  return n;
}

// Rewritten at once with the same size: where the file system's time stamps
// move in ticks the file keeps its stamp, and the stand-in must read it again
// all the same.
TEST(SimStorageCoreScenario, ARewriteOfTheSameSizeRightAfterAReadIsSeen) {
  void* syscore = dlopen((qexTest::buildDir() + "/sim/lib/libsyscore_host.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(syscore, nullptr) << dlerror();
  const std::string path = qexTest::simDir() + "/storagecore.json";
  const std::string one = R"({"controllers": [{"pci": "0:1:0.0"}              ]})";
  const std::string two = R"({"controllers": [{"pci": "0:1:0.0"}, {"pci": "B"}]})";
  ASSERT_EQ(one.size(), two.size());
  for (int round = 0; round < 3; round++) {
    drop(path, one);
    EXPECT_EQ(listedControllers(syscore), 1);
    drop(path, two);
    EXPECT_EQ(listedControllers(syscore), 2) << "round " << round;
  }
  std::remove(path.c_str());
  dlclose(syscore);
}

}  // namespace
