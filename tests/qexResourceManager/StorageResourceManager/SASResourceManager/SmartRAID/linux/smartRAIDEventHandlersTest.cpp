// The SmartRAID event code on records set up by the test: text helpers,
// the checks before dispatch, and the controller, drive and volume handlers
// under the forwarding rule of the scenario's configuration (QEX_SR_RULE
// says which one: "change" or "all").
#include <gtest/gtest.h>

#include "genericKit.h"
#include "qexConfig.h"
#include "qexStorageCoreInterface.h"
#include "smartRAIDEventKit.h"
#include "storageCoreHost.h"

using namespace qexTest;

namespace {

// Picks which expected column a step is held to, change or all, so the same step tables serve both
// scenario configurations.
bool forwardAll() { return env("QEX_SR_RULE") == "all"; }

// Reads both logs afresh on each call, lines of earlier steps included. A find therefore shows
// only that a line was written at some time; a step that must prove a new line counts before and
// after.
std::string logs() { return productLog() + readFile(hostRoot() + "/var/log/ozrqex/qexdebug.log"); }

class SREvents : public ::testing::Test {
 protected:
  // Checks the ground the expectations stand on before a test runs; a failed ASSERT here keeps the
  // test body from running.
  void SetUp() override {
    // The product's setting and the scenario's rule must agree, or the steps would be compared
    // with the wrong column.
    ASSERT_EQ(qexConfig::getInstance()->isForwardAllSmartRAIDDegradedOrHigherEventsEnabled(), forwardAll());
    ASSERT_TRUE(qexStorageCoreInterface::getInstance()->Initialize()) << "drive refreshes call the library";
    // With registration at 0 and no clock offset, events stamped now lie after registration, so
    // tests that don't set a window are not filtered by it.
    c.registeredAt(0, 0);
  }
  // Both objects were made with new and are given up by release. The controller goes first because
  // it still holds the metadata pointer.
  void TearDown() override {
    c.release();
    metadata->release();
  }
  // Appends a volume and sets what it last reported (a copy starts at 0).
  qexLogicalDiskInfo& addVolume(const std::string& id, QEX_RESOURCE_STATE state, QEX_RESOURCE_HEALTH health,
                                std::vector<std::string> members = {}) {
    c.volumes().push_back(srVolume(id, state, health, std::move(members)));
    c.volumes().back().setEventState(state);
    c.volumes().back().setEventHealth(health);
    // The reference points into the vector, so the next addVolume may leave it dangling.
    return c.volumes().back();
  }
  NotifierRecorder rec;
  // Must be declared before c: members are initialised in declaration order, and the probe takes
  // this pointer in its constructor.
  SCI_CONTROLLER_METADATA* metadata = new SCI_CONTROLLER_METADATA(nullptr, nullptr, 0x028F9005, 0x08079005,
                                                                  "0:194:0.0", "SRSN");
  SRProbe& c = *new SRProbe(metadata);
};

}  // namespace

TEST(SREventText, HexTokensAndInfoString) {
  // The zero byte at the end must come out as 00 and not end the text. Bytes are two uppercase
  // digits with a space between them and none after the last.
  const unsigned char bytes[] = {0x0A, 0x1F, 0x00};
  EXPECT_EQ(formatHexBytes(bytes, 3), "0A 1F 00");
  EXPECT_EQ(formatHexBytes(bytes, 0), "");
  std::vector<std::string> tokens;
  // Blank, equals sign, comma, semicolon and dot all separate. Runs of them, and those at either
  // end, give no empty tokens.
  tokenizeEventMessage(" Port=CN1,, Box 2;Bay.3 ", tokens);
  EXPECT_EQ(tokens, (std::vector<std::string>{"Port", "CN1", "Box", "2", "Bay", "3"}));
  _ControllerEvent e = makeEvent({4, 0, 2, {}, "Drive failed"});
  EXPECT_EQ(qexSmartRAIDController::formatEventInfoString(&e), "[CC# 4, SC# 0, D# 2] Drive failed");
  // A message of all 80 bytes carries no NUL; the tag right after it is not read as text.
  _ControllerEvent full = makeEvent({4, 0, 2, {}, std::string(80, 'M'), 0x41414141});
  // The message starts at byte 74 and the tag at 154, so reading past the 80 bytes would append
  // AAAA from the tag 0x41414141.
  EXPECT_EQ(qexSmartRAIDController::formatEventInfoString(&full), "[CC# 4, SC# 0, D# 2] " + std::string(80, 'M'));
}

// Numbers follow C prefixes: box=0x1 is 1 and bay=010 is octal, hence 8. Keywords match in any
// case, and the serial comes back in uppercase. A port needs the CN prefix, while box and bay are
// plain numbers.
TEST(SREventText, LocationFromMessage) {
  struct Case {
    const char* message;
    int port, box, bay;
    const char* serial;
  } cases[] = {
      {"Port CN1, Box 2, Bay 3", 1, 2, 3, ""},
      {"Port 1, Box 2, Bay 3", 255, 2, 3, ""},               // digits only: port unknown
      {"Port 1 Port CN4 Box 2 Bay 3", 255, 2, 3, ""},        // and the search for PORT ends
      {"port=cn12 box=0x1 bay=010 sn=ab12", 12, 1, 8, "AB12"},
      {"Port CN300 Box 256 Bay 7", 255, 255, 7, ""},         // above 255: unknown, not wrapped
      {"Port CNX Box X Bay", 255, 255, 255, ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.message);
    // 255 stands for unknown. The outputs start there, so a part that is missing or can't be
    // converted must still read 255 afterwards.
    uint8_t port = 0xFF, box = 0xFF, bay = 0xFF;
    std::string serial;
    extractPDLocationFromMessage(k.message, port, box, bay, serial);
    EXPECT_EQ(port, k.port);
    EXPECT_EQ(box, k.box);
    EXPECT_EQ(bay, k.bay);
    EXPECT_EQ(serial, k.serial);
  }
}

// The port is built from two ASCII digits, low one at offset 8 and high one at 9: '2' and '1' give
// 2 + 10 = 12. With offset 8 empty, a lone '4' at 9 counts as 4, not 40. The PD number 0x102 is
// cut to 0x02 by removalBytes, which fills just the low byte.
TEST(SREventText, LocationFromBytes) {
  struct Case {
    const char* what;
    std::map<int, unsigned char> data;
    bool removal;
    int pd, port, box, bay;
  } cases[] = {
      {"digits 2 and 1 at 8 and 9: port 12", pdBytes(12, 1, 4, 7), false, 7, 12, 1, 4},
      {"removal layout", removalBytes(3, 2, 9, 0x102), true, 0x02, 3, 2, 9},
      {"only the high digit", {{9, '4'}, {10, 1}, {6, 2}}, false, 0, 4, 1, 2},
      {"no digits: port 0", {{10, 1}, {6, 2}}, false, 0, 0, 1, 2},
      {"all zero: nothing", {{11, 9}}, false, 0xFFFF, 255, 255, 255},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    _ControllerEvent e = makeEvent({1, 0, 0, k.data});
    // These start values show whether the function wrote at all: when the PD number, port, box and
    // bay bytes are all zero, all four must stay as set here, the PD number included.
    uint16_t pd = 0xFFFF;
    uint8_t port = 0xFF, box = 0xFF, bay = 0xFF;
    std::string serial;
    (k.removal ? extractInsertionRemovalPDLocation : extractPDEventPDLocation)(e.bytes + 10, pd, port, box, bay, serial);
    EXPECT_EQ(pd, k.pd);
    EXPECT_EQ(port, k.port);
    EXPECT_EQ(box, k.box);
    EXPECT_EQ(bay, k.bay);
  }
}

// The number is taken after "ldrv" or after "logical" with "drive" or "volume", where "primary"
// may stand before or after "logical"; "logical disk" does not count. It must fit 16 bits, so
// 65535 is accepted and 65536 is refused rather than wrapped to 0.
TEST(SREventText, VolumeNumberFromMessage) {
  struct Case {
    const char* message;
    bool found;
    uint16_t number;
  } cases[] = {
      {"Logical drive 3 rebuilding", true, 3}, {"ldrv=3", true, 3},           {"Logical disk 3", false, 0},
      {"logical primary volume 4", true, 4},   {"primary logical drive 6", true, 6},
      {"Logical drive 65535", true, 65535},    {"Logical drive 65536", false, 0}, {"Logical drive x", false, 0},
      {"ldrv", false, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.message);
    _ControllerEvent e = makeEvent({5, 0, 2, {}, k.message});
    // A failed lookup must leave 0 here, which is why the rows that find nothing expect 0.
    uint16_t number = 0;
    EXPECT_EQ(extractLogicalDriveNumber(&e, number), k.found);
    EXPECT_EQ(number, k.number);
  }
}

// The first tag, 7, is taken as the starting point without a complaint. After 8 comes 10, so 9 was
// missed. The last step goes from 0xFFFFFFFF to 0, which is the next tag after wrapping and must
// not count as a loss.
TEST_F(SREvents, SequenceTagsAndStamps) {
  // Firmware error events (12/0/0) pass without a stamp; each raises 398.
  struct Step {
    uint32_t tag;
    bool gap;
  } steps[] = {{7, false}, {8, false}, {10, true}, {0xFFFFFFFF, true}, {0, false}};
  for (const auto& s : steps) {
    // The message may already be in the log from an earlier step, so only the difference across
    // this one event counts.
    int before = countOf(logs(), "QEX missed one or more events");
    c.event({12, 0, 0, {}, "fw", s.tag, 0});
    // The stored tag moves on even after a jump; otherwise one loss would be reported again for
    // the events that follow.
    EXPECT_EQ(c.getLastEventTag(), s.tag);
    EXPECT_EQ(countOf(logs(), "QEX missed one or more events") - before, s.gap ? 1 : 0) << s.tag;
  }
  EXPECT_NE(logs().find("(Current tag: [10]; Last known tag: [8])"), std::string::npos);
  rec.clear();
  // Differs from the steps above in its detail code: 12/0/1 without a stamp is dropped, where
  // 12/0/0 without one goes through. Tag 1 follows 0, so no tag jump is involved.
  c.event({12, 0, 1, {}, "no stamp", 1, 0});
  EXPECT_TRUE(rec.ids().empty());
  EXPECT_NE(logs().find("Skipping event [CC=12, SCC=0, DC=1, (no stamp)] with invalid timestamp"), std::string::npos);
}

// Stamps are on the controller's clock, so the limit is the registration time plus the offset.
// With an offset of 100, R + 99 is too early and R + 100 is the first stamp accepted. A stamp
// ahead of the present, R + 5000, passes as well.
TEST_F(SREvents, RegistrationWindowWithClockOffset) {
  const int64_t R = static_cast<int64_t>(std::time(nullptr)) - 1000;
  c.registeredAt(R, 100);
  c.record().setEventHealth(QEX_HEALTH_OK);
  struct Case {
    int64_t stamp;
    bool processed;
  } cases[] = {{R + 99, false}, {R + 100, true}, {R + 5000, true}};
  for (const auto& k : cases) {
    rec.clear();
    // Puts the last reported health back, so the cases differ in nothing but their stamp.
    c.record().setEventHealth(QEX_HEALTH_OK);
    c.event({2, 11, 0xD0, {}, "temp", 1, k.stamp});
    EXPECT_EQ(rec.ids().size(), k.processed ? 1u : 0u) << k.stamp - R;
  }
  EXPECT_NE(logs().find("Skipping pre-registration event [CC=2, SCC=11, DC=208, (temp)]"), std::string::npos);
}

// A stamp that can't be turned into a time can't be compared with the registration time, so the
// event is handled instead of skipped. Getting 1183 although registration lies in the future
// proves that the comparison was passed over.
TEST_F(SREvents, StampsThatAreNoDateGoStraightToDispatch) {
  c.registeredAt(static_cast<int64_t>(std::time(nullptr)) + 100000, 0);  // every real stamp is before it
  struct Case {
    const char* what;
    int day, month, seconds;
  } cases[] = {{"day 0", 0, 5, 10}, {"day 32", 32, 5, 10}, {"month 0", 3, 0, 10}, {"month 13", 3, 13, 10},
               {"seconds 86400", 3, 5, 86400}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    rec.clear();
    // A stamp of 0 leaves the date bytes empty. They are filled by hand below because stampEvent
    // can write only real dates.
    _ControllerEvent e = makeEvent({2, 11, 0xD0, {}, "x", 1, 0});
    e.bytes[158] = static_cast<unsigned char>(k.day);
    e.bytes[159] = static_cast<unsigned char>(k.month);
    put16(e, 160, 2026);
    put16(e, 162, k.seconds & 0xFFFF);
    // The seconds of the day take two words, low one first: 86400 is 0x15180, stored as 0x5180 and
    // 1. The last valid second is 86399.
    put16(e, 164, static_cast<uint32_t>(k.seconds) >> 16);
    // Called directly, as c.event would build a new record and lose the bytes just set.
    c.analyzeAndGenerateEvent(&e);
    EXPECT_EQ(rec.ids(), std::vector<int>{1183});
  }
  EXPECT_NE(logs().find("Unable to convert event timestamp [2026-13-03 (10)] to calendar time."), std::string::npos);
}

TEST_F(SREvents, DispatchByClass) {
  // Starting from OK makes 2/1/0 a change, so 398 goes out under both rules. In ControllerRules
  // the same event is held back under the change rule once Critical has been reported.
  c.record().setEventHealth(QEX_HEALTH_OK);
  c.event({7, 0, 0, {}, "seven"});
  c.event({13, 1, 0, {}, "thirteen"});
  EXPECT_TRUE(rec.ids().empty());
  EXPECT_NE(logs().find("Ignoring other class event [CC=7, SCC=0, DC=0, (seven)] on controller [SRSN] @ [0:194:0.0]."),
            std::string::npos);
  EXPECT_NE(logs().find("Ignoring other class event [CC=13"), std::string::npos);
  c.event({2, 1, 0, {}, "hw"});
  EXPECT_EQ(rec.ids(), std::vector<int>{398});
}

// The steps build on each other, so their order matters. The first one, OK to Warning, sends
// nothing under the change rule but still records Warning as last reported, and that is why the
// return to OK right after it sends 397.
TEST_F(SREvents, ControllerRules) {
  struct Step {
    uint16_t cls, sub, detail;
    std::vector<int> change, all;  // events under the change and the forward-all rule
    // State and health are the same under both rules: the rule decides what is sent, not what the
    // record takes on.
    QEX_RESOURCE_STATE state;
    QEX_RESOURCE_HEALTH health;
  } steps[] = {
      {3, 5, 1, {}, {398}, QEX_STATE_DEGRADED, QEX_HEALTH_WARNING},  // OK to Warning
      {3, 4, 2, {397}, {397}, QEX_STATE_RUNNING, QEX_HEALTH_OK},      // last reported Warning
      {2, 11, 0xD0, {1183}, {1183}, QEX_STATE_DEGRADED, QEX_HEALTH_WARNING},
      {2, 11, 0xD0, {1183}, {1183}, QEX_STATE_DEGRADED, QEX_HEALTH_WARNING},
      {2, 7, 0xD0, {}, {1183}, QEX_STATE_DEGRADED, QEX_HEALTH_WARNING},
      {2, 7, 0xD0, {}, {1183}, QEX_STATE_DEGRADED, QEX_HEALTH_WARNING},
      {2, 7, 8, {}, {}, QEX_STATE_DEGRADED, QEX_HEALTH_WARNING},      // not in the table
      {2, 0, 1, {398}, {398}, QEX_STATE_FAILED, QEX_HEALTH_CRITICAL},
      {2, 1, 0, {}, {398}, QEX_STATE_FAILED, QEX_HEALTH_CRITICAL},     // already Critical
      {12, 0, 0, {}, {398}, QEX_STATE_FAILED, QEX_HEALTH_CRITICAL},
      {3, 5, 2, {397}, {397}, QEX_STATE_RUNNING, QEX_HEALTH_OK},
      {12, 0, 0, {398}, {398}, QEX_STATE_RUNNING, QEX_HEALTH_OK},      // status untouched
      {12, 0, 0, {398}, {398}, QEX_STATE_RUNNING, QEX_HEALTH_OK},      // and again: last reported stays OK
  };
  c.record().setState(QEX_STATE_RUNNING);
  c.record().setHealth(QEX_HEALTH_OK);
  // This is the value the change rule compares with. It is kept apart from the current health, and
  // a 12/0/0 event changes neither, so it can be sent twice in a row from OK.
  c.record().setEventHealth(QEX_HEALTH_OK);
  int n = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE(testing::Message() << "step " << n++ << ": " << s.cls << "/" << s.sub << "/" << s.detail);
    rec.clear();
    c.event({s.cls, s.sub, s.detail, {}, "m"});
    EXPECT_EQ(rec.ids(), forwardAll() ? s.all : s.change);
    EXPECT_EQ(c.record().getState(), s.state);
    EXPECT_EQ(c.record().getHealth(), s.health);
    for (const auto& e : rec.events) {
      // Controller events carry the service flag even for 397, the return to OK, unlike 540 for
      // drives and 683 for volumes.
      EXPECT_TRUE(e.service);
      EXPECT_EQ(e.location, "0001000101000005");
    }
  }
}

TEST_F(SREvents, DriveLocationAndDecisions) {
  // BAD, SHORT and NAN have slots that can't be read as port, box and bay. They stand before D5
  // and D6, so finding those two shows that the search goes on past them. D5 and D6 show that
  // either a Warning or a Predictive failure last reported is enough to hold 539 back under the
  // change rule.
  c.drives() = {srDrive("D1", "CN0:1:3", QEX_STATE_RUNNING, QEX_HEALTH_OK),
                srDrive("D12", "CN12:1:4", QEX_STATE_RUNNING, QEX_HEALTH_OK),
                srDrive("BAD", "12:1:5", QEX_STATE_RUNNING, QEX_HEALTH_OK),
                srDrive("SHORT", "CN1:2", QEX_STATE_RUNNING, QEX_HEALTH_OK),
                srDrive("NAN", "CN1:x:6", QEX_STATE_RUNNING, QEX_HEALTH_OK),
                // Last reported Warning without Predictive failure, and the other way round.
                srDrive("D5", "CN5:1:5", QEX_STATE_DEGRADED, QEX_HEALTH_WARNING),
                srDrive("D6", "CN6:1:6", QEX_STATE_PREDICTIVE_FAILURE, QEX_HEALTH_OK)};
  // Steps run in order on the same drives: "failed again" is quiet under the change rule only
  // because the step before it reported the failure, and "back" needs that failure to send 540. A
  // repeated 540 is held back under both rules.
  struct Step {
    const char* what;
    LibraryEvent event;
    const char* serial;  // the drive that changes, or "" for none
    std::vector<int> change, all;
    // Not compared when serial is "", since no drive in the list has an empty serial number.
    QEX_RESOURCE_STATE state;
    int invalidations;
  } steps[] = {
      {"failed, port 12 from bytes", {4, 0, 0, pdBytes(12, 1, 4)}, "D12", {538}, {538}, QEX_STATE_FAILED, 1},
      {"failed again", {4, 0, 0, pdBytes(12, 1, 4)}, "D12", {}, {538}, QEX_STATE_FAILED, 1},
      {"back", {4, 0, 3, pdBytes(12, 1, 4)}, "D12", {540}, {540}, QEX_STATE_RUNNING, 0},
      {"back again", {4, 0, 3, pdBytes(12, 1, 4)}, "D12", {}, {}, QEX_STATE_RUNNING, 0},
      {"predictive", {4, 0, 1, pdBytes(0, 1, 3)}, "D1", {539}, {539}, QEX_STATE_PREDICTIVE_FAILURE, 0},
      {"predictive again", {4, 1, 3, {}, "Port CN0 Box 1 Bay 3"}, "D1", {}, {539}, QEX_STATE_PREDICTIVE_FAILURE, 0},
      {"predictive after a Warning", {4, 0, 1, pdBytes(5, 1, 5)}, "D5", {}, {539}, QEX_STATE_PREDICTIVE_FAILURE, 0},
      {"predictive after a Predictive failure", {4, 0, 4, pdBytes(6, 1, 6)}, "D6", {}, {539},
       QEX_STATE_PREDICTIVE_FAILURE, 0},
      {"removed, location from the message", {1, 0, 0, {}, "Port CN0, Box 1, Bay 3"}, "D1", {538}, {538},
       QEX_STATE_OFFLINE, 1},
      {"digits-only port", {1, 0, 0, {}, "Port 0, Box 1, Bay 3"}, "", {}, {}, QEX_STATE_UNKNOWN, 0},
      {"no drive there", {4, 0, 0, pdBytes(7, 1, 1)}, "", {}, {}, QEX_STATE_UNKNOWN, 0},
      {"unlisted combination", {4, 0, 9, pdBytes(12, 1, 4)}, "", {}, {}, QEX_STATE_UNKNOWN, 0},
      {"volume-class drive event", {5, 1, 0, {}, "Port CN12 Box 1 Bay 4"}, "D12", {539}, {539},
       QEX_STATE_PREDICTIVE_FAILURE, 0},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    rec.clear();
    c.event(s.event);
    EXPECT_EQ(rec.ids(), forwardAll() ? s.all : s.change);
    // Invalidation goes with a sent event. "failed again" expects 1 when everything is forwarded,
    // but 0 under the change rule, where nothing is sent.
    EXPECT_EQ(rec.invalidations, rec.events.empty() ? 0 : s.invalidations);
    for (const auto& d : c.drives()) {
      if (d.getSerialNumber() == s.serial) {
        // Checked whether or not an event went out, because the drive takes on its new state even
        // when the rule holds the event back.
        EXPECT_EQ(d.getState(), s.state);
      }
    }
    for (const auto& e : rec.events) {
      EXPECT_EQ(e.service, e.id != 540);
      // rfind with position 0 tests for a prefix: the text must begin with the class of the event
      // that was fed in.
      EXPECT_EQ(e.data["EventInfo"].asString().rfind("[CC# " + std::to_string(s.event.cls), 0), 0u);
    }
  }
  std::string log = logs();
  EXPECT_NE(log.find("Unable to determine PD location from incoming event. (SRSN; [Port 0, Box 1, Bay 3])"),
            std::string::npos);
  EXPECT_NE(log.find("Unable to determine port number from location [12:1:5] for drive [BAD]."), std::string::npos);
  // The list pairs the text of a part with its number. Conversion stops at x, so bay 6 is still -1
  // although it is a number.
  EXPECT_NE(log.find("Failed to convert drive location [1, 1, x, -1, 6, -1] to number. (1)"), std::string::npos);
  EXPECT_NE(log.find("since no PD exists in inventory @ location [CN7:1:1]. (PD SN: []; CTLR SN: [SRSN])"),
            std::string::npos);
  EXPECT_NE(log.find("Ignoring PD event [CC=4, SCC=0, DC=9"), std::string::npos);
}

TEST_F(SREvents, FailedDriveEventCarriesTheDrive) {
  c.drives() = {srDrive("D1", "CN0:1:3", QEX_STATE_RUNNING, QEX_HEALTH_OK)};
  c.event({4, 0, 0, pdBytes(0, 1, 3), "Physical drive failed"});
  ASSERT_EQ(rec.events.size(), 1u);
  // The location is that of the drive, not of the controller as in controller events.
  EXPECT_EQ(rec.events[0].location, c.drives()[0].getPhysicalLocation());
  EXPECT_EQ(rec.events[0].data["EventInfo"].asString(), "[CC# 4, SC# 0, D# 0] Physical drive failed");
  EXPECT_EQ(c.drives()[0].getHealth(), QEX_HEALTH_CRITICAL);
  // The last reported health has to follow the current one, or the next identical failure would
  // count as a change again.
  EXPECT_EQ(c.drives()[0].getEventHealth(), QEX_HEALTH_CRITICAL);
}

// The location matches no record, so the drive is read through the library by its PD number, 9
// here, and added to the list.
TEST_F(SREvents, InsertionOfADriveNotInTheList) {
  c.event({1, 0, 1, removalBytes(2, 1, 6, 9), "Drive inserted"});
  EXPECT_EQ(rec.ids(), std::vector<int>{540}) << "the new record last reported Unknown";
  EXPECT_EQ(rec.pushes, 1);
  EXPECT_EQ(rec.invalidations, 1);
  ASSERT_EQ(c.drives().size(), 1u);
  EXPECT_EQ(c.drives()[0].getState(), QEX_STATE_RUNNING);
  // Without a PD number nothing can be read: no drive, no event.
  rec.clear();
  // The message gives the location, but the data bytes are all zero and yield no PD number, so the
  // list must stay at one drive.
  c.event({1, 0, 1, {}, "Port CN3 Box 1 Bay 1"});
  EXPECT_TRUE(rec.ids().empty());
  EXPECT_EQ(c.drives().size(), 1u);
  EXPECT_NE(logs().find("since PD # is not available for drive located at [CN3:1:1] on controller [SRSN]."),
            std::string::npos);
}

TEST_F(SREvents, EmptyDriveListLogsTheEventSerial) {
  // With no location bytes the handler falls back to the message, which also names the serial; it
  // is logged in uppercase, as ZX9.
  c.event({4, 0, 0, {}, "Port CN1 Box 1 Bay 2 SN zx9"});
  EXPECT_TRUE(rec.ids().empty());
  EXPECT_NE(logs().find("[CN1:1:2]. (PD SN: [ZX9]; CTLR SN: [SRSN])"), std::string::npos);
}

// The message and the serial it names come from the controller: each line
// that shows them shows them escaped.
TEST_F(SREvents, EventMessagesInTheLogAreEscaped) {
  c.event({7, 0, 0, {}, "seven\x1b[2J"});
  EXPECT_NE(logs().find("Ignoring other class event [CC=7, SCC=0, DC=0, (seven\\x1b[2J)] on controller [SRSN]"),
            std::string::npos);
  // Uppercasing and escaping both apply to the serial: zx becomes ZX, while the escape itself
  // keeps its lowercase x.
  c.event({4, 0, 0, {}, "Port CN1 Box 1 Bay 2 SN zx\x07"});
  EXPECT_NE(logs().find("(Port CN1 Box 1 Bay 2 SN zx\\x07)] indicating"), std::string::npos);
  EXPECT_NE(logs().find("[CN1:1:2]. (PD SN: [ZX\\x07]; CTLR SN: [SRSN])"), std::string::npos);
  const std::string all = logs();
  EXPECT_EQ(all.find_first_of("\x1b\x07"), std::string::npos) << "no raw control byte";
}

TEST_F(SREvents, VolumeStatusAndRebuild) {
  c.drives() = {srDrive("M1", "CN0:1:1", QEX_STATE_RUNNING, QEX_HEALTH_OK),
                srDrive("M2", "CN0:1:2", QEX_STATE_RUNNING, QEX_HEALTH_OK)};
  // GONE has no drive record, so events for this volume list two drives out of three members.
  addVolume("3", QEX_STATE_OPTIMAL, QEX_HEALTH_OK, {"M1", "M2", "GONE"});
  // Byte 0 is the volume number, byte 2 the status before and byte 3 the status after. As the rows
  // use them, 0 is OK, 1 failed, 2 no such volume and 3 degraded. Byte 1, the high half of the
  // number, stays 0.
  auto status = [](int ld, int before, int after) {
    return std::map<int, unsigned char>{{0, static_cast<unsigned char>(ld)}, {2, static_cast<unsigned char>(before)},
                                        {3, static_cast<unsigned char>(after)}};
  };
  // Steps run in order on volume 3. Under the change rule "failed to degraded" sends nothing yet
  // moves the last reported health to Warning, so "failed again" is a change and sends 681. A
  // rebuild sends 681 even when the volume is already degraded, unlike a repeated degraded status.
  struct Step {
    const char* what;
    LibraryEvent event;
    std::vector<int> change, all;
    QEX_RESOURCE_HEALTH health;
    // A deletion invalidates without an event. A new volume, status 2 to 0, also pushes; volume 9
    // goes from 0 to 0, so it is not taken as new and causes neither.
    int invalidations, pushes;
  } steps[] = {
      {"OK to degraded", {5, 0, 0, status(3, 0, 3)}, {681}, {681}, QEX_HEALTH_WARNING, 0, 0},
      {"degraded again", {5, 0, 0, status(3, 3, 3)}, {}, {681}, QEX_HEALTH_WARNING, 0, 0},
      {"failed", {5, 0, 0, status(3, 3, 1)}, {681}, {681}, QEX_HEALTH_CRITICAL, 0, 0},
      {"failed to degraded", {5, 0, 0, status(3, 1, 3)}, {}, {681}, QEX_HEALTH_WARNING, 0, 0},
      {"failed again", {5, 0, 0, status(3, 3, 1)}, {681}, {681}, QEX_HEALTH_CRITICAL, 0, 0},
      {"back", {5, 0, 0, status(3, 1, 0)}, {683}, {683}, QEX_HEALTH_OK, 0, 0},
      {"rebuild while healthy", {5, 0, 2, {}, "Logical drive 3 rebuilding"}, {681}, {681}, QEX_HEALTH_WARNING, 0, 0},
      {"rebuild while degraded", {5, 0, 3, {}, "ldrv=3"}, {681}, {681}, QEX_HEALTH_WARNING, 0, 0},
      {"rebuild of another", {5, 0, 2, {}, "Logical drive 4"}, {}, {}, QEX_HEALTH_WARNING, 0, 0},
      {"names a volume only", {5, 5, 0, {}, "Logical drive 3"}, {}, {}, QEX_HEALTH_WARNING, 0, 0},
      {"deleted", {5, 0, 0, status(3, 0, 2)}, {}, {}, QEX_HEALTH_WARNING, 1, 0},
      {"new one", {5, 0, 0, status(4, 2, 0)}, {}, {}, QEX_HEALTH_WARNING, 1, 1},
      {"unknown one, not new", {5, 0, 0, status(9, 0, 0)}, {}, {}, QEX_HEALTH_WARNING, 0, 0},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    rec.clear();
    c.event(s.event);
    EXPECT_EQ(rec.ids(), forwardAll() ? s.all : s.change);
    // Index 0 must stay volume 3 throughout: the "deleted" step leaves its record in place with
    // the health it had.
    EXPECT_EQ(c.volumes()[0].getHealth(), s.health);
    EXPECT_EQ(rec.invalidations, s.invalidations);
    EXPECT_EQ(rec.pushes, s.pushes);
    for (const auto& e : rec.events) {
      EXPECT_EQ(e.location, "") << "volume events carry no location";
      EXPECT_EQ(e.service, e.id == 681);
      EXPECT_EQ(e.data["Data"]["Drives"].size(), 2u) << "the two members that have a drive";
    }
  }
  EXPECT_EQ(c.volumes()[0].getState(), QEX_STATE_DEGRADED);
  EXPECT_NE(logs().find("Found LD # 3 undergoing rebuild operation in healthy state."), std::string::npos);
  EXPECT_NE(logs().find("Ignoring LD event [CC=5, SCC=5, DC=0, (Logical drive 3)]"), std::string::npos);
}

// The volume number is the little-endian word in bytes 0-1: volume 259
// (0x0103) shares its low byte with volume 3, which must stay as it was.
TEST_F(SREvents, VolumeStatusNumberIsTwoBytes) {
  addVolume("3", QEX_STATE_OPTIMAL, QEX_HEALTH_OK);
  addVolume("259", QEX_STATE_OPTIMAL, QEX_HEALTH_OK);
  // 0x03 + 0x01 * 256 = 259. The status goes from 0 to 1, OK to failed, which sends 681 under both
  // rules.
  c.event({5, 0, 0, {{0, 0x03}, {1, 0x01}, {2, 0}, {3, 1}}});
  EXPECT_EQ(rec.ids(), std::vector<int>{681});
  EXPECT_EQ(c.volumes()[1].getHealth(), QEX_HEALTH_CRITICAL);
  EXPECT_EQ(c.volumes()[0].getHealth(), QEX_HEALTH_OK);
}
