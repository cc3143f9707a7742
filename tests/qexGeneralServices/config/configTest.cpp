// The configuration reader on small files written into this test's host.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "../boundedChild.h"
#include "qexConfig.h"
#include "qexTestHost.h"

namespace {

// The order here is the order of the seven values in the "refresh" text, so GPUDevices is the
// sixth value. It is not the order of the resource ids: by the cases below StorageControllers has
// id 2 and HostOSInfo id 1. InfiniBandDevices has a refresh interval but names no class in
// EnableResources.
const char* const kClasses[] = {"FibreChannelDevices", "StorageControllers", "NVMeControllers", "HostOSInfo",
                                "EthernetDevices",     "GPUDevices",         "InfiniBandDevices"};

// One observable value of a configuration, as text, by a short name.
std::string observe(qexConfig& c, const std::string& what) {
  auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
  if (what == "level") return c.getQEXLoggingLevel();
  if (what == "cli") return c.getTestEventSettings();
  if (what == "debug") return flag(c.getDebugLogSettings());
  if (what == "logloc") return c.getQEXLogFileLocation();
  if (what == "debugloc") return c.getQEXDebugLogFileLocation();
  if (what == "push") return std::to_string(c.getInventoryPushIntervalSettings());
  if (what == "doorbell") return std::to_string(c.getDoorBellSleepInterval());
  if (what == "query") return std::to_string(c.getInventoryQueryInterval());
  if (what == "capture") return flag(c.isUnhandledExceptionStackCaptureEnabled());
  if (what == "simulate") return std::to_string(c.getUnhandledExceptionToSimulate());
  if (what == "mega") return flag(c.isForwardAllMegaRAIDCriticalOrHigherEventsEnabled());
  if (what == "smart") return flag(c.isForwardAllSmartRAIDDegradedOrHigherEventsEnabled());
  if (what == "stats") return flag(c.isRMStatisticsLoggingEnabled());
  if (what == "micro") return std::to_string(c.getMicrochipEventQueueIndex());
  if (what == "flags") return std::to_string(c.getHealthMonitorFlags());
  // The error, the defaults flag and the warnings come from static functions, so c plays no part
  // in them. A case sees its own read only because its qexConfig is built just before and no other
  // one is built in between.
  if (what == "error") return qexConfig::isDefaultSettingsApplied().first;
  if (what == "defaults") return flag(qexConfig::isDefaultSettingsApplied().second);
  if (what == "warnings") {  // the read's warnings, one per line
    std::string all;
    // Each warning ends with a line break, the last one too, so expected texts must end with \n as
    // well.
    for (const std::string& w : qexConfig::getReadWarnings()) all += w + "\n";
    return all;
  }
  if (what == "enabled") {  // the enabled ids among -1 to 7
    std::string ids;
    // The range reaches past both ends of the ids 0 to 5 that the cases use. An id enabled by
    // mistake at -1, 6 or 7 would show up in the list and break the comparison with kAll.
    for (int id = -1; id <= 7; ++id) {
      if (c.isResourceEnabled(id)) ids += (ids.empty() ? "" : ",") + std::to_string(id);
    }
    return ids;
  }
  if (what == "refresh") {  // the seven classes in table order
    std::string all;
    for (const char* name : kClasses) all += (all.empty() ? "" : ",") + std::to_string(c.getrefreshInterval(name));
    return all;
  }
  // The prefix is eight characters long, so "refresh:gpudevices" asks for "gpudevices". The answer
  // expected for it is 0, because class names here must match in case and an unknown name has no
  // interval.
  if (what.rfind("refresh:", 0) == 0) return std::to_string(c.getrefreshInterval(what.substr(8)));
  // A misspelt short name in a case comes back with a question mark in front, so the case fails
  // instead of passing unnoticed.
  return "?" + what;
}

// One row is one file and what is read from it. Only the values listed in the row are compared, so
// a row says nothing about the settings it leaves out.
struct ConfigCase {
  const char* name;
  // File content; nullptr: no file. Content starting with a quote is a list
  // of members: it is put into an object with one more member, so that the
  // object is not rejected for having fewer than two members.
  const char* content;
  // Pairs of a short name for observe() and the text it must return. Numbers and switches are
  // written as text too, such as "1440" or "false".
  std::vector<std::pair<std::string, std::string>> expect;
};

// The content must not be null, since a std::string can't be built from a null pointer; the caller
// tests for that first. As an example, "CliMode": "live" becomes { "Unrelated": 1, "CliMode":
// "live" }, an object with two members.
std::string fileText(const char* content) {
  std::string text = content;
  // Content that starts with a brace, a bracket or a digit is written unchanged. The rows about
  // the shape of the whole file need this, as the added member would hide a count of 0 or 1.
  if (text.empty() || text[0] != '"') return text;
  return "{ \"Unrelated\": 1, " + text + " }";
}

// Taken from the C library, so the expectation follows the platform's own wording. This string and
// kAll must stay above kCases: objects in one source file are initialised in order of definition,
// and the table copies both.
const std::string kNoFileError = std::strerror(ENOENT);
const std::string kAll = "0,1,2,3,4,5";

// Two sets of fallback values must be kept apart. A file rejected as a whole gives refresh 30,
// simulate 0 and defaults "true"; an accepted object that lacks a key gives refresh 3600, simulate
// -1 and defaults "false". The spelling of the level tells cases apart as well: a recognised level
// comes back in lower case, so "wARNING" gives "warning", while the fallback is "Warning" with a
// capital. CliMode keeps the spelling of the file, so "Inject" stays "Inject".
const ConfigCase kCases[] = {
    {"no file",
     nullptr,
     {{"error", kNoFileError}, {"defaults", "true"}, {"refresh", "30,30,30,30,30,30,30"}, {"simulate", "0"},
      {"enabled", kAll}, {"level", "Warning"}, {"logloc", "syslog"}, {"debugloc", "syslog"}, {"push", "1440"},
      {"doorbell", "10"}, {"query", "10"}, {"cli", "test"}, {"debug", "false"}, {"micro", "0"}, {"flags", "0"}}},
    {"single member",
     "{\"LoggingLevel\": \"Info\"}",
     {{"level", "Warning"}, {"error", "the top-level object has 1 member; at least two are needed"},
      {"defaults", "true"}, {"refresh", "30,30,30,30,30,30,30"}}},
    {"empty object", "{}",
     {{"defaults", "true"}, {"error", "the top-level object has 0 members; at least two are needed"},
      {"simulate", "0"}}},
    {"scalar top level", "42", {{"defaults", "true"}, {"error", "the top-level value is not an object"}}},
    {"empty file", "", {{"defaults", "true"}, {"level", "Warning"}}},
    {"level and mode only",
     "\"LoggingLevel\": \"INFO\", \"CliMode\": \"Inject\"",
     {{"level", "info"}, {"cli", "Inject"}, {"refresh", "3600,3600,3600,3600,3600,3600,3600"}, {"simulate", "-1"},
      {"defaults", "false"}, {"error", ""}, {"enabled", kAll}, {"push", "1440"}, {"doorbell", "10"},
      {"query", "10"}, {"logloc", "syslog"}, {"debugloc", "syslog"}, {"debug", "false"}, {"capture", "false"},
      {"mega", "false"}, {"smart", "false"}, {"stats", "false"}, {"micro", "0"}, {"flags", "0"}}},
    {"comments accepted", "{ // a note\n \"LoggingLevel\": \"error\", \"CliMode\": \"TEST\" }",
     {{"level", "error"}, {"cli", "TEST"}, {"defaults", "false"}}},
    {"level warning any case", "\"LoggingLevel\": \"wARNING\"", {{"level", "warning"}}},
    {"level not trimmed", "\"LoggingLevel\": \"Info \"", {{"level", "Warning"}}},
    {"level unknown", "\"LoggingLevel\": \"verbose\"", {{"level", "Warning"}}},
    {"mode unknown", "\"CliMode\": \"live\"", {{"cli", "test"}}},
    // Numbers: only a positive leading integer is accepted.
    {"push zero", "\"PushInventoryFrequencyInMinutes\": 0", {{"push", "1440"}}},
    {"push negative", "\"PushInventoryFrequencyInMinutes\": -5", {{"push", "1440"}}},
    {"push letters", "\"PushInventoryFrequencyInMinutes\": \"abc\"", {{"push", "1440"}}},
    {"push boolean", "\"PushInventoryFrequencyInMinutes\": true", {{"push", "1440"}}},
    {"push beyond 64 bits", "\"PushInventoryFrequencyInMinutes\": \"99999999999999999999\"", {{"push", "1440"}}},
    {"push with unit", "\"PushInventoryFrequencyInMinutes\": \"15min\"", {{"push", "15"}}},
    {"push fraction text", "\"PushInventoryFrequencyInMinutes\": \"2.9\"", {{"push", "2"}}},
    {"push fraction", "\"PushInventoryFrequencyInMinutes\": 2.9", {{"push", "2"}}},
    {"push hex", "\"PushInventoryFrequencyInMinutes\": \"0x10\"", {{"push", "1440"}}},
    {"push leading blanks", "\"PushInventoryFrequencyInMinutes\": \"   42\"", {{"push", "42"}}},
    {"push no upper bound", "\"PushInventoryFrequencyInMinutes\": 9223372036854775807",
     {{"push", "9223372036854775807"}}},
    {"other numbers and switches",
     "\"IPMIDoorBellMonitorInterval\": 3, \"InventoryQueryIntervalInSeconds\": \"7\", "
     "\"CaptureUnhandledExceptionStack\": true, \"SimulateUnhandledException\": 11, "
     "\"ForwardAllMegaRAIDCriticalOrHigherEvents\": \"True\", \"ForwardAllSmartRAIDDegradedOrHigherEvents\": true, "
     "\"LogResourceManagerStatistics\": true, \"MicrochipEventQueueIndex\": 2, \"HealthMonitorFlags\": 255",
     {{"doorbell", "3"}, {"query", "7"}, {"capture", "true"}, {"simulate", "11"}, {"mega", "true"}, {"smart", "true"},
      {"stats", "true"}, {"micro", "2"}, {"flags", "255"}}},
    {"zero numbers give defaults",
     "\"IPMIDoorBellMonitorInterval\": 0, \"SimulateUnhandledException\": 0, \"MicrochipEventQueueIndex\": -1, "
     "\"HealthMonitorFlags\": 0, \"InventoryQueryIntervalInSeconds\": -3",
     {{"doorbell", "10"}, {"simulate", "-1"}, {"micro", "0"}, {"flags", "0"}, {"query", "10"}}},
    // Switches: JSON true or the text true in any case.
    {"debug text TRUE", "\"EnableDebugLog\": \"TRUE\"", {{"debug", "true"}}},
    {"debug number 1", "\"EnableDebugLog\": 1", {{"debug", "false"}}},
    {"debug yes", "\"EnableDebugLog\": \"yes\"", {{"debug", "false"}}},
    {"debug blank true", "\"EnableDebugLog\": \" true\"", {{"debug", "false"}}},
    // Refresh intervals.
    {"global wins", "\"CacheRefreshInSeconds\": {\"Global\": 120, \"GPUDevices\": 5}",
     {{"refresh", "120,120,120,120,120,120,120"}}},
    {"global zero still wins", "\"CacheRefreshInSeconds\": {\"Global\": 0, \"GPUDevices\": 5}",
     {{"refresh", "3600,3600,3600,3600,3600,3600,3600"}}},
    {"one class", "\"CacheRefreshInSeconds\": {\"GPUDevices\": 600}",
     {{"refresh", "3600,3600,3600,3600,3600,600,3600"}, {"refresh:gpudevices", "0"}, {"refresh:Bogus", "0"},
      {"refresh:Global", "0"}}},
    // Resource list.
    {"one class lower case", "\"EnableResources\": [\"storagecontrollers\"]", {{"enabled", "2"}, {"warnings", ""}}},
    {"list stops at empty", "\"EnableResources\": [\"NVMeControllers\", \"\", \"GPUDevices\"]",
     {{"enabled", "4"},
      {"warnings", "EnableResources ends at its empty entry 2; the entries after it are not read: \"GPUDevices\".\n"}}},
    {"list ends with its empty entry", "\"EnableResources\": [\"NVMeControllers\", \"\"]",
     {{"enabled", "4"}, {"warnings", ""}}},
    {"all later in list", "\"EnableResources\": [\"GPUDevices\", \"All\"]", {{"enabled", kAll}, {"warnings", ""}}},
    {"all lower case", "\"EnableResources\": [\"all\"]", {{"enabled", kAll}}},
    {"empty list", "\"EnableResources\": []", {{"enabled", kAll}, {"warnings", ""}}},
    {"unknown class", "\"EnableResources\": [\"InfiniBandDevices\", \"Tape\"]",
     {{"enabled", ""},
      {"warnings",
       "EnableResources entry \"InfiniBandDevices\" matches no resource class.\n"
       "EnableResources entry \"Tape\" matches no resource class.\n"
       "EnableResources enables no resource class: no resource manager runs and no inventory is pushed.\n"}}},
    // A list that enables nothing says why: a number that names no class,
    // then a stop that leaves the one class out.
    {"nothing enabled", "\"EnableResources\": [5, null, \"StorageControllers\", 7]",
     {{"enabled", ""},
      {"warnings",
       "EnableResources entry \"5\" matches no resource class.\n"
       "EnableResources ends at its empty entry 2; the entries after it are not read: \"StorageControllers\", 7.\n"
       "EnableResources enables no resource class: no resource manager runs and no inventory is pushed.\n"}}},
    {"entry text escaped", "\"EnableResources\": [\"Tape\\nforged\", \"HostOSInfo\"]",
     {{"enabled", "1"}, {"warnings", "EnableResources entry \"Tape\\x0aforged\" matches no resource class.\n"}}},
    // Log locations.
    {"empty log location", "\"QEXLogLocation\": \"\", \"DebugLogLocation\": \"/x/debug.log\"",
     {{"logloc", "syslog"}, {"debugloc", "/x/debug.log"}}},
    {"log path as written", "\"QEXLogLocation\": \"/var/log/ozrqex/Qex Log.txt\"",
     {{"logloc", "/var/log/ozrqex/Qex Log.txt"}}},
    // Members of the wrong JSON type count as missing.
    {"scalars as arrays and objects",
     "\"LoggingLevel\": [\"Info\"], \"EnableDebugLog\": {\"v\": true}, \"CliMode\": [], "
     "\"PushInventoryFrequencyInMinutes\": [5], \"QEXLogLocation\": {\"path\": \"/x\"}, "
     "\"DebugLogLocation\": [\"/y\"], \"IPMIDoorBellMonitorInterval\": {}, "
     "\"CaptureUnhandledExceptionStack\": [true], \"SimulateUnhandledException\": [11], "
     "\"HealthMonitorFlags\": {\"a\": 1}",
     {{"level", "Warning"}, {"debug", "false"}, {"cli", "test"}, {"push", "1440"}, {"logloc", "syslog"},
      {"debugloc", "syslog"}, {"doorbell", "10"}, {"capture", "false"}, {"simulate", "-1"}, {"flags", "0"},
      {"defaults", "false"}}},
    {"resource list as text", "\"EnableResources\": \"StorageControllers\"", {{"enabled", kAll}}},
    {"resource list as object", "\"EnableResources\": {\"StorageControllers\": 1}", {{"enabled", kAll}}},
    {"resource entry array", "\"EnableResources\": [\"GPUDevices\", [\"HostOSInfo\"], \"HostOSInfo\"]",
     {{"enabled", "5"}}},
    {"resource first entry object", "\"EnableResources\": [{\"a\": 1}, \"HostOSInfo\"]", {{"enabled", kAll}}},
    {"refresh as number", "\"CacheRefreshInSeconds\": 120", {{"refresh", "3600,3600,3600,3600,3600,3600,3600"}}},
    {"refresh as array", "\"CacheRefreshInSeconds\": [120, 5]",
     {{"refresh", "3600,3600,3600,3600,3600,3600,3600"}}},
    {"global as object", "\"CacheRefreshInSeconds\": {\"Global\": {\"v\": 1}, \"HostOSInfo\": [1], \"GPUDevices\": 5}",
     {{"refresh", "3600,3600,3600,3600,3600,5,3600"}}},
    {"top level array", "[{\"LoggingLevel\": \"Info\"}, {\"CliMode\": \"inject\"}]",
     {{"defaults", "true"}, {"error", "the top-level value is not an object"}, {"level", "Warning"},
      {"refresh", "30,30,30,30,30,30,30"}}},
};

// The tests of this fixture share one folder and keep apart by file name: case, broken, deep and
// special.
class ConfigFile : public ::testing::Test {
 protected:
  static std::string dir() { return qexTest::hostRoot() + "/opt/ozrqex/tmp/configTest"; }
  // Runs once before the first test of the fixture. mkdir makes only the last level, so
  // /opt/ozrqex/tmp must already stand under the host root. A folder that is already there is left
  // as it is.
  static void SetUpTestSuite() { mkdir(dir().c_str(), 0755); }
};

TEST_F(ConfigFile, EveryKeyAndEdgeCase) {
  int n = 0;
  for (const ConfigCase& tc : kCases) {
    SCOPED_TRACE(tc.name);
    // The counter also advances for a row without a file, so the number is the row's index in
    // kCases: "scalar top level" is the fourth row and goes to case3.conf. A path of its own keeps
    // one row's content from being read by another.
    std::string file = dir() + "/case" + std::to_string(n++) + ".conf";
    // For a null content nothing is written and the path stays absent, which is what produces the
    // ENOENT text in the first row.
    if (tc.content != nullptr) qexTest::writeFile(file, fileText(tc.content));
    qexConfig config(file);
    for (const auto& [what, value] : tc.expect) EXPECT_EQ(observe(config, what), value) << what;
    // Checked for each row, whatever it contains: id 6 stays disabled even where the list says
    // "All", and the next check holds even where CliMode is "Inject".
    EXPECT_FALSE(config.isResourceEnabled(6));
    EXPECT_FALSE(config.getSendTestEventSettings("anything"));
  }
}

// The three texts are an object cut off after a colon, plain words, and a doubled comma. The
// parser's wording is not compared, only that there is a message without blanks around it and that
// the fallback values are in force.
TEST_F(ConfigFile, SyntaxErrorIsReportedTrimmed) {
  for (const char* text : {"{ \"LoggingLevel\": ", "not json at all", "{\"a\": 1,, \"b\": 2}"}) {
    SCOPED_TRACE(text);
    std::string file = dir() + "/broken.conf";
    qexTest::writeFile(file, text);
    qexConfig config(file);
    auto [error, applied] = qexConfig::isDefaultSettingsApplied();
    EXPECT_TRUE(applied);
    // Must stop the test here. front() on an empty string is undefined, and the check of the last
    // character would pass for one: find_last_not_of gives npos, and size() - 1 wraps round to the
    // same value.
    ASSERT_FALSE(error.empty());
    EXPECT_NE(error.front(), ' ');
    // The last character that is not blank must be the last one of all. For "ab" followed by a
    // line break the search gives 1 but size() - 1 is 2, so the check fails.
    EXPECT_EQ(error.find_last_not_of(" \t\r\n"), error.size() - 1);
    // 30 is the interval of a rejected file; 3600 would mean that the file was accepted and merely
    // lacked the key.
    EXPECT_EQ(config.getrefreshInterval("HostOSInfo"), 30);
  }
}

TEST_F(ConfigFile, DeepNestingFallsBackToDefaults) {
  // The brackets balance and the object has two members, so nothing but the 5000 levels stands in
  // the way. At a little over 10000 bytes the file is also far below the size limit of 65536,
  // which therefore can't be the cause.
  std::string text = "{\"LoggingLevel\": \"Info\", \"Deep\": " + std::string(5000, '[') + std::string(5000, ']') + "}";
  std::string file = dir() + "/deep.conf";
  qexTest::writeFile(file, text);
  qexConfig config(file);
  EXPECT_TRUE(qexConfig::isDefaultSettingsApplied().second);
  EXPECT_FALSE(qexConfig::isDefaultSettingsApplied().first.empty());
  // The level "Info" stands in front of the deep member, so this shows that nothing is kept from a
  // file that fails further on.
  EXPECT_EQ(config.getQEXLoggingLevel(), "Warning");
}

// What stands at the configuration's path when it is not a plain small
// file. Each case is read in a child bounded in time and memory, so a read
// that blocks (a FIFO with no writer) or never ends (/dev/zero) fails the
// case instead of hanging the suite or exhausting the machine.
TEST_F(ConfigFile, OnlyABoundedRegularFileIsRead) {
  // In this style the child runs the test program anew and repeats this test from its start up to
  // its own EXPECT_EXIT. The plant functions of the earlier cases and of the case itself therefore
  // run again in the child and must bear finding their path already taken.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string valid = "{\"LoggingLevel\": \"Info\", \"CliMode\": \"inject\"}";
  // Blanks after the closing brace are legal JSON, so only the size changes: valid has 45
  // characters, and a size of 65537 adds 65492 blanks. The size must not be below 45, as the
  // unsigned subtraction would wrap round.
  auto padded = [&valid](size_t size) { return valid + std::string(size - valid.size(), ' '); };
  const std::string bound = "larger than 65536 bytes", notRegular = "not a regular file";
  struct Case {
    const char* name;
    std::function<void(const std::string&)> plant;
    // Texts in the form that observe() returns. The defaults value also decides which refresh list
    // is expected.
    std::string error, defaults, level;
  };
  // The two cases around the limit show that 65536 bytes are still read and 65537 are not. The two
  // links show that the target decides: a link is followed, and it is refused only when it leads
  // to something other than a regular file.
  const Case cases[] = {
      {"a folder", [](const std::string& f) { ::mkdir(f.c_str(), 0755); }, notRegular, "true", "Warning"},
      {"a FIFO", [](const std::string& f) { ::mkfifo(f.c_str(), 0644); }, notRegular, "true", "Warning"},
      {"a link to /dev/zero", [](const std::string& f) { ::symlink("/dev/zero", f.c_str()); }, notRegular, "true",
       "Warning"},
      {"one byte past the bound", [&](const std::string& f) { qexTest::writeFile(f, padded(65537)); }, bound, "true",
       "Warning"},
      {"exactly the bound", [&](const std::string& f) { qexTest::writeFile(f, padded(65536)); }, "", "false", "info"},
      {"a link to a regular file",
       [&](const std::string& f) {
         qexTest::writeFile(f + ".real", valid);
         ::symlink((f + ".real").c_str(), f.c_str());
       },
       "", "false", "info"},
  };
  int n = 0;
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    // Each case needs a fresh path, because mkdir, mkfifo and symlink all fail on a name that
    // exists.
    const std::string file = dir() + "/special" + std::to_string(n++) + ".conf";
    tc.plant(file);
    // Executed only in the child, as the statement of EXPECT_EXIT. It has to end the process
    // itself, since returning from it counts as a failed death test.
    auto readInChild = [&] {
      // The limits have to be in place before the constructor on the next line, which is where a
      // read could block or grow. The second argument is 536870912, that is 512 MiB.
      qexTest::boundChild(5, 512u << 20);
      qexConfig config(file);
      const std::pair<std::string, std::string> seen[] = {{"error", tc.error},
                                                          {"defaults", tc.defaults},
                                                          {"level", tc.level},
                                                          {"refresh", tc.defaults == "true" ? "30,30,30,30,30,30,30"
                                                                                            : "3600,3600,3600,3600,"
                                                                                              "3600,3600,3600"}};
      // A failed EXPECT in the child would not reach the parent's result. Mismatches are counted
      // and printed instead, and the exit code carries the outcome.
      int wrong = 0;
      for (const auto& [what, want] : seen) {
        if (observe(config, what) == want) continue;
        std::fprintf(stderr, "%s: \"%s\", expected \"%s\"\n", what.c_str(), observe(config, what).c_str(),
                     want.c_str());
        ++wrong;
      }
      // _Exit skips exit handlers and static destructors and need not flush streams, so the
      // messages are flushed by hand first.
      std::fflush(stderr);
      std::_Exit(wrong == 0 ? 0 : 1);
    };
    // A mismatch ends with code 1 and a child stopped by its limits ends by something other than
    // code 0, so both fail this check.
    EXPECT_EXIT(readInChild(), ::testing::ExitedWithCode(0), "");
  }
}

// The values expected here differ from both sets of fallback values, for example interval 60
// against 30 and 3600, or query 2 against 10. They can't come from a file that was missed or
// rejected.
TEST(ConfigInstance, ReadsTheHostsFile) {
  qexConfig* config = qexConfig::getInstance();
  // Stops the test on null, because the pointer is dereferenced below.
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(config, qexConfig::getInstance());
  EXPECT_EQ(config->getQEXLoggingLevel(), "info");
  EXPECT_EQ(config->getQEXLogFileLocation(), "/var/log/ozrqex/qex.log");
  EXPECT_EQ(config->getrefreshInterval("GPUDevices"), 60);
  EXPECT_EQ(config->getInventoryQueryInterval(), 2);
  EXPECT_TRUE(config->isUnhandledExceptionStackCaptureEnabled());
}

}  // namespace
