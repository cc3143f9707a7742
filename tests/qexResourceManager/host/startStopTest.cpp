/*
 * Tests the record of starts and stops and the boot events derived from it. A start writes
 * current_start; applyBootLogic() compares the old last_start and last_stop with the boot time,
 * may send events and then copies current_start into last_start; a stop writes a whole new record.
 * The boot logic has to run after the start and before the stop, while the earlier run's times are
 * still there. The tests share one record path, which the fixture clears before each of its tests.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <functional>

#include "HostResourceManager.h"
#include "hostsideTestHelpers.h"
#include "qexBootEventRule.h"
#include "qexStartStopFile.h"

namespace {

using hostside::rooted;
using hostside::startStopPath;

std::string fileText() { return qexTest::readFile(startStopPath()); }
void seed(const std::string& text) { qexTest::writeFile(startStopPath(), text); }

class StartStopFile : public ::testing::Test {
 protected:
  // unlink() cannot remove a directory, and one test puts a directory at the temporary path;
  // rmdir() clears it if that test ended early.
  void SetUp() override {
    ::unlink(startStopPath().c_str());
    ::rmdir(qexStartStopFile::tempPath().c_str());
  }
};

TEST(BootEventRule, DecisionTable) {
  struct Case {
    long boot, lastStart, lastStop;
    qexBootVerdict verdict;
  };
  // The boot time is compared with the later of the two recorded times. After an orderly stop
  // (100, 200) a boot at 150 or 200 is no reboot since, a boot at 500 is; after a crash (300, 200)
  // a boot at 250 or 300 is no reboot since either. A last_start of 0 means no history whatever
  // last_stop says, and equal times get a verdict of their own.
  const Case cases[] = {
      {500, 0, 0, qexBootVerdict::NoHistory},
      {500, 0, 400, qexBootVerdict::NoHistory},
      {500, 100, 200, qexBootVerdict::GracefulReboot},
      {200, 100, 200, qexBootVerdict::RestartAfterStop},
      {150, 100, 200, qexBootVerdict::RestartAfterStop},
      {500, 300, 300, qexBootVerdict::SameTimes},
      {500, 300, 200, qexBootVerdict::UngracefulReboot},
      {300, 300, 200, qexBootVerdict::RestartAfterCrash},
      {250, 300, 200, qexBootVerdict::RestartAfterCrash},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qexDecideBootEvents(c.boot, c.lastStart, c.lastStop), c.verdict)
        << c.boot << " " << c.lastStart << " " << c.lastStop;
  }
}

TEST_F(StartStopFile, FirstStartCreatesTheFileAndBootLogicRecordsTheStart) {
  HostResourceManager manager;
  const time_t before = time(nullptr);
  manager.qexStartUpFileOperations(START);
  const long start = qexStartStopFile::readValue("current_start");
  EXPECT_GE(start, before);
  EXPECT_EQ(fileText(), "current_start " + std::to_string(start) + "\nlast_start 0\nlast_stop 0\n");

  const int syncs = hostside::countCalls("/bin/vim-cmd");
  manager.applyBootLogic();
  EXPECT_EQ(qexStartStopFile::readValue("last_start"), start);
  EXPECT_EQ(hostside::countCalls("/bin/vim-cmd"), syncs + 1) << "the host saves its configuration";
  EXPECT_FALSE(hostside::exists(qexStartStopFile::tempPath()));

  manager.qexStartUpFileOperations(STOP);
  const std::string stopped = fileText();
  // A find() result of 0 means that the record begins with these lines: the stop puts last_start
  // first, then last_stop, and current_start comes later as 0.
  ASSERT_EQ(stopped.find("last_start " + std::to_string(start) + "\nlast_stop "), 0u) << stopped;
  EXPECT_NE(stopped.find("\ncurrent_start 0\n"), std::string::npos) << stopped;
  EXPECT_GE(qexStartStopFile::readValue("last_stop"), start);
}

TEST_F(StartStopFile, RewritesKeepOtherLinesAndDoNotGrow) {
  // Equal start and stop times give the SameTimes verdict, so the boot logic sends no event here.
  // The unusual line order, the blank line and the foreign lines must survive a start in place.
  seed("# written by hand\nlast_stop 50\ncurrent_start 7\nlast_start 50\n\nextra words here\n");
  HostResourceManager manager;
  manager.qexStartUpFileOperations(START);
  const long start = qexStartStopFile::readValue("current_start");
  const std::string expected = "# written by hand\nlast_stop 50\ncurrent_start " + std::to_string(start) +
                               "\nlast_start 50\n\nextra words here\n";
  EXPECT_EQ(fileText(), expected);
  // Only the size is compared, since the clock may have moved on; a new time of equal length
  // leaves the size alone.
  manager.qexStartUpFileOperations(START);  // a second start in the same second
  EXPECT_EQ(fileText().size(), expected.size());

  manager.applyBootLogic();
  EXPECT_EQ(qexStartStopFile::readValue("last_start"), start);
  EXPECT_NE(fileText().find("extra words here\n"), std::string::npos);

  manager.qexStartUpFileOperations(STOP);
  EXPECT_EQ(fileText().find("extra"), std::string::npos) << "the stop record is the whole file";
}

// A start writes all three lines only when there is no record. In an existing one it replaces
// current_start where it stands and adds nothing, so current_start reads as 0 and the boot logic
// leaves last_start at 40 rather than overwriting it with 0.
TEST_F(StartStopFile, MissingCurrentStartStaysMissing) {
  seed("last_start 40\nlast_stop 40\n");
  HostResourceManager manager;
  manager.qexStartUpFileOperations(START);
  EXPECT_EQ(fileText(), "last_start 40\nlast_stop 40\n");
  manager.applyBootLogic();
  EXPECT_EQ(fileText(), "last_start 40\nlast_stop 40\n");
}

TEST_F(StartStopFile, DuplicateKeysReadFirstAndRewriteAll) {
  seed("current_start 1\nlast_start 5\ncurrent_start 2\nlast_start 6\nlast_stop 9\n");
  EXPECT_EQ(qexStartStopFile::readValue("current_start"), 1);
  EXPECT_EQ(qexStartStopFile::readValue("last_start"), 5);
  ASSERT_TRUE(qexStartStopFile::replaceLines("current_start", 77));
  EXPECT_EQ(fileText(), "current_start 77\nlast_start 5\ncurrent_start 77\nlast_start 6\nlast_stop 9\n");
}

TEST_F(StartStopFile, ValuesThatAreMissingOrNotNumbersReadAsZero) {
  EXPECT_EQ(qexStartStopFile::readValue("last_start"), 0) << "no file";
  // The leading number counts: -12x reads as -12, while abc and a key with no value read as 0.
  seed("last_start abc\nlast_stop -12x\ncurrent_start");
  EXPECT_EQ(qexStartStopFile::readValue("last_start"), 0);
  EXPECT_EQ(qexStartStopFile::readValue("last_stop"), -12);
  EXPECT_EQ(qexStartStopFile::readValue("current_start"), 0);
  EXPECT_EQ(qexStartStopFile::readValue("other"), 0);
}

// A rewrite goes to the temporary path first and reaches the record only when that succeeded, so a
// directory there makes both the start and the stop leave the record whole.
TEST_F(StartStopFile, FailedRewriteLeavesTheFileAsItWas) {
  const std::string original = "current_start 1\nlast_start 5\nlast_stop 9\n";
  seed(original);
  // Nothing can be written where the temporary file goes.
  ASSERT_EQ(::mkdir(qexStartStopFile::tempPath().c_str(), 0755), 0);
  HostResourceManager manager;
  manager.qexStartUpFileOperations(START);
  EXPECT_EQ(fileText(), original);
  manager.qexStartUpFileOperations(STOP);
  EXPECT_EQ(fileText(), original);
  ::rmdir(qexStartStopFile::tempPath().c_str());
}

// Boot events from start/stop files seeded around this machine's boot time.
TEST_F(StartStopFile, BootEventsFromTheRecordedHistory) {
  hostside::SimRmc rmc;
  const long boot = hostside::bootTime();
  struct Case {
    const char* name;
    long lastStart, lastStop;
    std::vector<int> events;
  };
  // In the first case last_stop follows last_start and the boot follows both, an orderly stop and
  // a reboot: 359, then 356. With the two times swapped the stop record is missing: 360, then 356.
  // Where the later time lies after the boot, the host has not rebooted since and no event is
  // sent.
  const Case cases[] = {
      {"orderly stop, then a host reboot", boot - 600, boot - 300, {359, 356}},
      {"no stop record, then a host reboot", boot - 300, boot - 600, {360, 356}},
      {"orderly stop, no reboot since", boot + 5, boot + 10, {}},
      {"no stop record, no reboot since", boot + 10, boot + 5, {}},
      {"start equals stop", boot - 300, boot - 300, {}},
      {"no earlier run", 0, boot - 300, {}},
  };
  for (const Case& c : cases) {
    seed("current_start 0\nlast_start " + std::to_string(c.lastStart) + "\nlast_stop " +
         std::to_string(c.lastStop) + "\n");
    // The ids add up over the cases, so each case looks only at those after this count.
    const size_t sent = rmc.eventIds().size();
    HostResourceManager manager;
    manager.qexStartUpFileOperations(START);
    const long start = qexStartStopFile::readValue("current_start");
    manager.applyBootLogic();
    std::vector<int> ids = rmc.eventIds();
    EXPECT_EQ(std::vector<int>(ids.begin() + static_cast<long>(sent), ids.end()), c.events) << c.name;
    EXPECT_EQ(qexStartStopFile::readValue("last_start"), start) << c.name;
    EXPECT_EQ(qexStartStopFile::readValue("last_stop"), c.lastStop) << c.name;
  }
  // The boot events carry the host's own source and no location.
  for (const Json::Value& c : rmc.commands()) {
    EXPECT_NE(c["payload"].asString().find("\"Source\":\"QEX\""), std::string::npos);
    EXPECT_EQ(c["payload"].asString().find("PhysicalLocation"), std::string::npos);
  }
}

// Waits for the clock's next second, so that what follows at once happens
// within one second.
void atTheStartOfASecond() {
  const time_t now = time(nullptr);
  qexTest::waitFor([now] { return time(nullptr) != now; }, 2);
}

// A stop within the start's second: the record keeps the stop a second after
// the start. After a host restart (the record's times moved back before this
// machine's boot, their difference kept), the next start finds an orderly
// stop: 359, then 356.
TEST_F(StartStopFile, StopInTheStartsSecondStillTellsAnOrderlyStop) {
  hostside::SimRmc rmc;
  atTheStartOfASecond();
  {
    HostResourceManager manager;
    manager.qexStartUpFileOperations(START);
    manager.qexStartUpFileOperations(STOP);
  }
  const long start = qexStartStopFile::readValue("last_start"), stop = qexStartStopFile::readValue("last_stop");
  ASSERT_GT(start, 0);
  // Both calls may fall in the same second, where plain clock times would be equal; the next start
  // would then see SameTimes and send nothing.
  EXPECT_GE(stop, start + 1);

  // Moves last_start to 600 seconds before the boot and last_stop by the same amount: a stop at
  // start + 1 lands at boot - 599, still after the start and before the boot.
  const long shift = start - (hostside::bootTime() - 600);
  seed("last_start " + std::to_string(start - shift) + "\nlast_stop " + std::to_string(stop - shift) +
       "\ncurrent_start 0\n");
  HostResourceManager next;
  next.qexStartUpFileOperations(START);
  next.applyBootLogic();
  EXPECT_EQ(rmc.eventIds(), (std::vector<int>{359, 356}));
}

// What stands at the record's path when it is not a regular file is a record
// that cannot be opened, and no read waits for it (a FIFO without a writer):
// each case runs in a child bounded in time. The start then makes a new
// record in its place.
TEST_F(StartStopFile, RecordThatIsNoRegularFileIsNeverWaitedFor) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    std::function<void()> plant;
  };
  // The large record has 8209 bytes and a valid first line, so reading 5 from it would show that
  // its size was not heeded.
  const Case cases[] = {
      {"a FIFO", [] { ::mkfifo(startStopPath().c_str(), 0644); }},
      {"a link to /dev/zero", [] { ::symlink("/dev/zero", startStopPath().c_str()); }},
      {"too large", [] { seed("current_start 5\n" + std::string(8192, '#') + "\n"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(startStopPath().c_str());
    c.plant();
    auto startInChild = [] {
      // A blocked read ends by SIGALRM after 5 seconds; the child then dies by a signal, not with
      // exit code 0, and the check fails instead of hanging.
      alarm(5);
      // The exit code tells what went wrong: 1 for a record reported as existing, 2 for a value
      // read from it, 3 for both.
      int wrong = qexStartStopFile::exists() ? 1 : 0;
      if (qexStartStopFile::readValue("current_start") != 0) wrong += 2;
      HostResourceManager manager;
      manager.qexStartUpFileOperations(START);
      std::_Exit(wrong);
    };
    EXPECT_EXIT(startInChild(), ::testing::ExitedWithCode(0), "");
    // (Read only once it is a file again: a FIFO there would block the read.)
    struct stat st {};
    // lstat() looks at the path itself, so a link left in place does not pass for a regular file.
    const bool isFile = ::lstat(startStopPath().c_str(), &st) == 0 && S_ISREG(st.st_mode);
    EXPECT_TRUE(isFile) << "the start made no record in its place";
    if (isFile) {
      EXPECT_NE(fileText().find("last_stop 0\n"), std::string::npos) << fileText();
    }
  }
}

// A link planted at the temporary file: each rewrite makes the temporary
// file new, and the file behind the link keeps its text.
TEST_F(StartStopFile, LinkAtTheTemporaryFileIsNeverWrittenThrough) {
  const std::string victim = rooted("/opt/ozrqex/victim.txt");
  HostResourceManager manager;
  struct Step {
    const char* name;
    std::function<void()> run;
  };
  const Step steps[] = {
      {"first start", [&] { manager.qexStartUpFileOperations(START); }},
      {"boot logic", [&] { manager.applyBootLogic(); }},
      {"start again", [&] { manager.qexStartUpFileOperations(START); }},
      {"stop", [&] { manager.qexStartUpFileOperations(STOP); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // The victim's text and the link are set up anew for each step, because a rewrite leaves
    // nothing at the temporary path.
    qexTest::writeFile(victim, "victim\n");
    ::unlink(qexStartStopFile::tempPath().c_str());
    ASSERT_EQ(::symlink(victim.c_str(), qexStartStopFile::tempPath().c_str()), 0);
    step.run();
    EXPECT_EQ(qexTest::readFile(victim), "victim\n");
    EXPECT_FALSE(hostside::exists(qexStartStopFile::tempPath()));
    EXPECT_NE(fileText().find("current_start "), std::string::npos) << fileText();
  }
  ::unlink(victim.c_str());
}

}  // namespace
