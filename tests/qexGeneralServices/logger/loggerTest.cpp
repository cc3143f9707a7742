// The logger on the default host: main stream to /var/log/ozrqex/qex.log at
// level Info, debug stream off.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qexDeviceText.h"
#include "qexLog.h"
#include "qexLogger.h"
#include "qexTestHost.h"

#include <syslog.h>

#include <cstdarg>

namespace {

// What the logger hands to syslog, kept here: the program's own syslog comes
// before the C library's (and nothing reaches the machine's syslog).
std::mutex syslogLock;
std::vector<std::string> syslogTexts;

void recordSyslog(const char* format, va_list ap) {
  char text[16384];
  std::vsnprintf(text, sizeof text, format, ap);
  std::lock_guard<std::mutex> hold(syslogLock);
  syslogTexts.push_back(text);
}

}  // namespace

extern "C" void syslog(int, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  recordSyslog(format, ap);
  va_end(ap);
}

// The form a fortified build calls.
extern "C" void __syslog_chk(int, int, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  recordSyslog(format, ap);
  va_end(ap);
}

namespace {

using CoreLogging::Logger;

std::string logPath() { return qexTest::hostRoot() + "/var/log/ozrqex/qex.log"; }

// The lines of the main log that hold the marker.
std::vector<std::string> linesWith(const std::string& marker) {
  std::istringstream in(qexTest::readFile(logPath()));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (line.find(marker) != std::string::npos) lines.push_back(line);
  }
  return lines;
}

// The thread number: the digits after the level tag's "]" and its blanks.
std::string threadNumberOf(const std::string& line) {
  size_t pos = line.find(']');
  if (pos == std::string::npos) return "";
  pos = line.find_first_not_of(' ', pos + 1);
  size_t end = line.find(' ', pos);
  return pos == std::string::npos || end == std::string::npos ? "" : line.substr(pos, end - pos);
}

// "Mar 7 09:05:03": month abbreviation, day without a leading zero, time.
bool isLogStamp(const std::string& stamp) {
  static const std::string kMonths = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec";
  if (stamp.size() < 14 || stamp[3] != ' ' || kMonths.find(stamp.substr(0, 3)) % 4 != 0) return false;
  size_t blank = stamp.find(' ', 4);
  if (blank == std::string::npos) return false;
  std::string day = stamp.substr(4, blank - 4), time = stamp.substr(blank + 1);
  if (day.empty() || day.size() > 2 || day[0] == '0' || day.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  if (time.size() != 8 || time[2] != ':' || time[5] != ':') return false;
  for (size_t i : {0, 1, 3, 4, 6, 7}) {
    if (!std::isdigit(static_cast<unsigned char>(time[i]))) return false;
  }
  return true;
}

// A line as the logger writes it: the time stamp, a blank and a level tag.
bool isLoggerLine(const std::string& line) {
  for (const char* tag : {" [INFO]   ", " [ERROR]   ", " [WARNING]", " [DEBUG]  "}) {
    size_t at = line.find(tag);
    if (at != std::string::npos && isLogStamp(line.substr(0, at))) return true;
  }
  return false;
}

size_t fileSize(const std::string& path) { return qexTest::readFile(path).size(); }

// Runs first among the logger tests: the main thread is the first to log.
// Two live threads log in turns and keep their numbers.
TEST(Logger, ThreadNumbersFollowTheOrderOfFirstUse) {
  Logger* log = Logger::getInstance();
  std::mutex m;
  std::condition_variable cv;
  int turn = 0;  // even: main, odd: the other thread
  const int kTurns = 6;
  auto waitFor = [&](int parity) {
    std::unique_lock<std::mutex> lk(m);
    cv.wait(lk, [&] { return turn >= kTurns || turn % 2 == parity; });
    return turn < kTurns;
  };
  auto pass = [&] {
    std::lock_guard<std::mutex> lk(m);
    ++turn;
    cv.notify_all();
  };
  std::thread other([&] {
    while (waitFor(1)) {
      log->warning("thread-check other", "TEST", 2);
      pass();
    }
  });
  while (waitFor(0)) {
    log->warning("thread-check main", "TEST", 1);
    pass();
  }
  other.join();

  std::vector<std::string> mainLines = linesWith("thread-check main");
  std::vector<std::string> otherLines = linesWith("thread-check other");
  ASSERT_EQ(mainLines.size(), 3u);
  ASSERT_EQ(otherLines.size(), 3u);
  for (const std::string& line : mainLines) EXPECT_EQ(threadNumberOf(line), "100") << line;
  for (const std::string& line : otherLines) EXPECT_EQ(threadNumberOf(line), "101") << line;
}

TEST(Logger, ConfiguredFromTheHost) {
  Logger* log = Logger::getInstance();
  EXPECT_EQ(log, Logger::getInstance());
  EXPECT_EQ(log->getLoglevel(), CoreLogging::LOG_LEVEL_INFO);
  EXPECT_EQ(log->getDebugLoglevel(), CoreLogging::LOG_LEVEL_DISABLED);
}

TEST(Logger, LineFormatPerEntryPoint) {
  struct Case {
    void (Logger::*method)(std::string, std::string, int);
    const char* tag;  // as it appears in the line, blanks included
  };
  const Case cases[] = {{&Logger::always, "[INFO]   "},
                        {&Logger::error, "[ERROR]   "},
                        {&Logger::warning, "[WARNING]"},
                        {&Logger::info, "[INFO]   "}};
  Logger* log = Logger::getInstance();
  int n = 0;
  for (const Case& c : cases) {
    std::string marker = "format-check " + std::to_string(n++) + " 100% %s %n";
    (log->*c.method)(marker, "QEX_UTILS", 42);
    std::vector<std::string> lines = linesWith(marker);
    ASSERT_EQ(lines.size(), 1u) << c.tag;
    std::string expectedTail = std::string(" ") + c.tag + " 100 042 QEX_UTILS: " + marker;
    ASSERT_GE(lines[0].size(), expectedTail.size());
    EXPECT_EQ(lines[0].substr(lines[0].size() - expectedTail.size()), expectedTail);
    std::string stamp = lines[0].substr(0, lines[0].size() - expectedTail.size());
    EXPECT_TRUE(isLogStamp(stamp)) << stamp;
  }
}

TEST(Logger, SourceLineText) {
  const std::pair<int, const char*> cases[] = {{5, "005"}, {7, "007"},     {99, "099"},     {100, "100"},
                                               {1394, "1394"}, {12345, "1234"}, {99999, "9999"}};
  Logger* log = Logger::getInstance();
  for (const auto& [line, text] : cases) {
    std::string marker = "line-check " + std::to_string(line);
    log->warning(marker, "MOD", line);
    std::vector<std::string> lines = linesWith(marker);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(std::string(" 100 ") + text + " MOD: " + marker), std::string::npos) << lines[0];
  }
}

TEST(Logger, LevelGates) {
  Logger* log = Logger::getInstance();
  struct Step {
    void (*set)(Logger*);
    const char* name;
    bool always, error, warning, info;
  };
  const Step steps[] = {
      {[](Logger* l) { l->updateLogLevel(CoreLogging::LOG_LEVEL_INFO); }, "info", true, true, true, true},
      {[](Logger* l) { l->updateLogLevel(CoreLogging::LOG_LEVEL_WARNING); }, "warning", true, true, true, false},
      {[](Logger* l) { l->updateLogLevel(CoreLogging::LOG_LEVEL_ERROR); }, "error", true, true, false, false},
      {[](Logger* l) { l->enaleLog(); }, "enaleLog", true, false, false, false},
      {[](Logger* l) { l->disableLog(); }, "disableLog", true, false, false, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.set(log);
    std::string m = std::string("gate-check ") + s.name + " ";
    log->always(m + "always", "T", 1);
    log->error(m + "error", "T", 1);
    log->warning(m + "warning", "T", 1);
    log->info(m + "info", "T", 1);
    log->debug(m + "debug", "T", 1);
    QEX_LOG_INFO("T", "gate-check %s macro-info", s.name);
    EXPECT_EQ(linesWith(m + "always").size(), s.always ? 1u : 0u);
    EXPECT_EQ(linesWith(m + "error").size(), s.error ? 1u : 0u);
    EXPECT_EQ(linesWith(m + "warning").size(), s.warning ? 1u : 0u);
    EXPECT_EQ(linesWith(m + "info").size(), s.info ? 1u : 0u);
    EXPECT_EQ(linesWith(m + "macro-info").size(), s.info ? 1u : 0u);
    EXPECT_EQ(linesWith(m + "debug").size(), 0u);
  }
  log->updateLogLevel(CoreLogging::LOG_LEVEL_INFO);
}

TEST(Logger, LinksUnderTmp) {
  Logger::getInstance();
  const std::string tmp = qexTest::hostRoot() + "/opt/ozrqex/tmp";
  char target[4096] = {};
  ssize_t n = readlink((tmp + "/qex.log").c_str(), target, sizeof target - 1);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(target, static_cast<size_t>(n)), logPath());
  // The debug file was never opened (debug logging is off), so it has no
  // link; the host has no backup folder, so there is no backup_log link.
  struct stat st;
  EXPECT_NE(lstat((tmp + "/qexdebug.log").c_str(), &st), 0);
  EXPECT_NE(lstat((tmp + "/backup_log").c_str(), &st), 0);
}

TEST(Logger, RawDescriptorAppendsToTheMainLog) {
  Logger* log = Logger::getInstance();
  int fd = log->getLogFileDescriptor();
  ASSERT_GE(fd, 0);
  const std::string text = "raw-check line\n";
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  log->warning("after-raw-check", "T", 1);
  std::string content = qexTest::readFile(logPath());
  size_t raw = content.find("raw-check line\n");
  ASSERT_NE(raw, std::string::npos);
  EXPECT_LT(raw, content.find("after-raw-check"));
}

TEST(Logger, TryLockDoesNotWait) {
  Logger* log = Logger::getInstance();
  ASSERT_TRUE(log->tryLock());
  bool otherGotIt = true;
  std::thread other([&] { otherGotIt = log->tryLock(); });
  other.join();
  EXPECT_FALSE(otherGotIt);
  log->unlock();
  log->lock();
  log->unlock();
}

// Device text that came with a line end, terminal escapes and invalid
// UTF-8, logged raw (no forLog) through each road to the file: every line
// the calls add is a logger line, with the text mended in place.
// A C1 control (CSI, U+009B) is a terminal escape too.
const std::string kHostile =
    std::string("a\nforged [ERROR]    100 042 X: \x1b[2J\x07" "bad\xff\xfe\xc3(\x7f") + "\xc2\x9b" "2J\n";
const std::string kMended =
    "a\\x0aforged [ERROR]    100 042 X: \\x1b[2J\\x07" "bad\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD(\\x7f\\xc2\\x9b" "2J";

TEST(Logger, EveryMessageIsOneLineOfValidUtf8InTheFile) {
  Logger* log = Logger::getInstance();
  const size_t before = fileSize(logPath());
  QEX_LOG_WARNING("NVMe_RM", "Drive inventory for [%s] not found\n", kHostile.c_str());
  QEX_LOG_ERROR("SAS_RM", "Enclosure of controller [%s]", kHostile.c_str());
  log->always("always [" + kHostile + "]", "T\nX", 3);
  log->info("info [" + kHostile + "]\r\n", "T", 4);
  const std::string added = qexTest::readFile(logPath()).substr(before);
  EXPECT_TRUE(qexDeviceText::isValidUtf8(added.data(), added.data() + added.size()));
  std::vector<std::string> lines;
  std::istringstream in(added);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 4u) << added;
  for (const std::string& line : lines) {
    EXPECT_TRUE(isLoggerLine(line)) << line;
    for (char c : line) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7f) << line;
  }
  EXPECT_NE(lines[0].find(" NVMe_RM: Drive inventory for [" + kMended + "\\x0a] not found"), std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find(" SAS_RM: Enclosure of controller [" + kMended + "\\x0a]"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find(" T\\x0aX: always [" + kMended + "\\x0a]"), std::string::npos) << lines[2];
  EXPECT_EQ(lines[3].substr(lines[3].size() - std::string(" T: info [" + kMended + "\\x0a]").size()),
            " T: info [" + kMended + "\\x0a]");
}

// The same for syslog: one text, its one line end the one the logger adds.
TEST(Logger, EveryMessageIsOneLineOfValidUtf8InSyslog) {
  Logger* log = Logger::getInstance();
  std::string tag = "[WARNING]", message = "syslog-check [" + kHostile + "]\n", module = "SAS_RM";
  {
    std::lock_guard<std::mutex> hold(syslogLock);
    syslogTexts.clear();
  }
  log->logIntoSyslog(tag, message, module, 7);
  std::lock_guard<std::mutex> hold(syslogLock);
  ASSERT_EQ(syslogTexts.size(), 1u);
  EXPECT_EQ(syslogTexts[0], "[WARNING] 100 007 SAS_RM: syslog-check [" + kMended + "\\x0a]\n");
}

TEST(Logger, SyslogTextIsNeverAFormat) {
  Logger* log = Logger::getInstance();
  std::string tag = "[WARNING]", message = "%s%s%n%x %999999d", module = "%s";
  log->logIntoSyslog(tag, message, module, 1);  // must neither crash nor read arguments
  std::string other = "[OTHER]";
  log->logIntoFile(other, message, module, 1);  // an unknown tag writes nothing
  EXPECT_TRUE(linesWith("%999999d").empty());
}

// A logger of its own, built on this host in a child bounded in time, from a
// configuration written for it: the child prepares what stands on the host,
// runs loggerInit, logs one line and writes what went to syslog to stderr.
void loggerInitInChild(const std::string& conf, const std::function<void()>& prepare) {
  qexTest::writeFile(qexTest::hostRoot() + "/opt/ozrqex/vital/qex.conf", conf);
  prepare();
  alarm(5);
  Logger::loggerInit();
  Logger::getInstance()->warning("child-line", "T", 1);
  std::lock_guard<std::mutex> hold(syslogLock);
  for (const std::string& text : syslogTexts) std::fprintf(stderr, "syslog: %s\n", text.c_str());
  std::fflush(stderr);
  std::_Exit(0);
}

std::string confWith(const std::string& log, const std::string& debug = "syslog", bool debugOn = false) {
  return "{\"LoggingLevel\": \"Info\", \"QEXLogLocation\": \"" + log + "\", \"DebugLogLocation\": \"" + debug +
         "\", \"EnableDebugLog\": " + (debugOn ? "true" : "false") + "}";
}

std::string host(const std::string& path) { return qexTest::hostRoot() + path; }

bool isRegularFile(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string linkTarget(const std::string& link) {
  char target[4096] = {};
  ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : "";
}

// The link step of loggerInit, per case: a log that already lies at its
// link path, named in other spellings, stays a file with its earlier lines;
// a link never takes the name of a working file of the product under tmp;
// a stale link gives way; an open log at the link path is kept.
TEST(Logger, LinkStepOfLoggerInit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string conf = qexTest::readFile(host("/opt/ozrqex/vital/qex.conf"));
  const std::string tmp = "/opt/ozrqex/tmp", other = "/var/log/other", earlier = "earlier line\n";
  ::mkdir(host(other).c_str(), 0755);
  ::mkdir(host("/var/log/qexlogs").c_str(), 0755);
  ::symlink(host(tmp).c_str(), host("/opt/ozrqex/via").c_str());
  auto logAtTmp = [=] { qexTest::writeFile(host(tmp + "/qex.log"), earlier); };
  struct Case {
    const char* name;
    std::string conf;
    std::function<void()> prepare;
    const char* syslogSays;
    std::string path;          // what the case looks at afterwards
    std::string startsWith;    // a regular file there that begins so, or
    std::string linksTo;       // a link there to this
  };
  const Case cases[] = {
      {"a ./ component", confWith(tmp + "/./qex.log"), logAtTmp, "matches symbolic link path", tmp + "/qex.log",
       earlier, ""},
      {"a doubled slash", confWith(tmp + "//qex.log"), logAtTmp, "matches symbolic link path", tmp + "/qex.log",
       earlier, ""},
      {"tmp/../tmp", confWith(tmp + "/../tmp/qex.log"), logAtTmp, "matches symbolic link path", tmp + "/qex.log",
       earlier, ""},
      {"the folder through a link", confWith("/opt/ozrqex/via/qex.log"), logAtTmp, "matches symbolic link path",
       tmp + "/qex.log", earlier, ""},
      {"a link to the log", confWith(other + "/qex.log"),
       [=] {
         logAtTmp();
         ::symlink(host(tmp + "/qex.log").c_str(), host(other + "/qex.log").c_str());
       },
       "matches symbolic link path", tmp + "/qex.log", earlier, ""},
      {"a second name of the log", confWith(other + "/qex.log"),
       [=] {
         logAtTmp();
         ::link(host(tmp + "/qex.log").c_str(), host(other + "/qex.log").c_str());
       },
       "matches symbolic link path", tmp + "/qex.log", earlier, ""},
      {"a log named like the PCI list", confWith("/var/log/qexlogs/qex_hwlist.txt"),
       [=] { qexTest::writeFile(host(tmp + "/qex_hwlist.txt"), "pci list\n"); }, "working file",
       tmp + "/qex_hwlist.txt", "pci list\n", ""},
      {"a log named like the NIC details", confWith("/var/log/qexlogs/qex_nicAddDetails.txt"), [] {},
       "working file", tmp + "/qex_nicAddDetails.txt", "", ""},
      {"a stale link", confWith(other + "/qex.log"),
       [=] {
         qexTest::writeFile(host(other + "/qex.log"), earlier);
         ::symlink("/nowhere", host(tmp + "/qex.log").c_str());
       },
       "", tmp + "/qex.log", "", host(other + "/qex.log")},
      {"the open debug log at the link path", confWith(other + "/qex.log", tmp + "/qex.log", true),
       [=] { qexTest::writeFile(host(tmp + "/qex.log"), "the debug log\n"); }, "A log file stands at",
       tmp + "/qex.log", "the debug log\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& p : {tmp + "/qex.log", other + "/qex.log", tmp + "/qex_hwlist.txt",
                                 tmp + "/qex_nicAddDetails.txt"}) {
      ::unlink(host(p).c_str());
    }
    EXPECT_EXIT(loggerInitInChild(c.conf, c.prepare), ::testing::ExitedWithCode(0), c.syslogSays);
    const std::string at = host(c.path);
    if (!c.linksTo.empty()) {
      EXPECT_EQ(linkTarget(at), c.linksTo);
    } else if (!c.startsWith.empty()) {
      EXPECT_TRUE(isRegularFile(at)) << "no longer a file: " << at;
      EXPECT_EQ(qexTest::readFile(at).compare(0, c.startsWith.size(), c.startsWith), 0) << qexTest::readFile(at);
    } else {
      struct stat st {};
      EXPECT_NE(::lstat(at.c_str(), &st), 0) << "a link was made at " << at;
    }
  }
  qexTest::writeFile(host("/opt/ozrqex/vital/qex.conf"), conf);
  ::unlink(host(tmp + "/qex.log").c_str());
  ::symlink(logPath().c_str(), host(tmp + "/qex.log").c_str());
}

// What the log's path leads to decides: a regular file, reached through a
// link too (a log kept on another volume), gets the lines; anything else (a
// FIFO, with or without a reader, a folder, a device node behind a link) is
// a log the logger cannot open (a line to syslog), and it goes on without
// waiting for a FIFO's reader.
TEST(Logger, LogPathIsFollowedToARegularFileOnly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string conf = qexTest::readFile(host("/opt/ozrqex/vital/qex.conf"));
  const std::string log = "/var/log/ozrqex/special.log", kept = host("/var/log/ozrqex/kept.txt");
  const std::string fifo = host("/var/log/ozrqex/special.fifo");
  struct Case {
    const char* name;
    std::function<void()> plant;
    bool opened;
  };
  const Case cases[] = {
      {"a link to a regular file", [=] { ::symlink(kept.c_str(), host(log).c_str()); }, true},
      {"a FIFO", [=] { ::mkfifo(host(log).c_str(), 0644); }, false},
      // The open of a FIFO with a reader succeeds: only the file's kind
      // tells it from a log.
      {"a FIFO with a reader",
       [=] {
         ::mkfifo(host(log).c_str(), 0644);
         if (::open(host(log).c_str(), O_RDONLY | O_NONBLOCK) < 0) std::_Exit(3);
       },
       false},
      {"a link to a FIFO with a reader",
       [=] {
         ::mkfifo(fifo.c_str(), 0644);
         if (::open(fifo.c_str(), O_RDONLY | O_NONBLOCK) < 0) std::_Exit(3);
         ::symlink(fifo.c_str(), host(log).c_str());
       },
       false},
      {"a folder", [=] { ::mkdir(host(log).c_str(), 0755); }, false},
      {"a link to /dev/null", [=] { ::symlink("/dev/null", host(log).c_str()); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(host(log).c_str());
    ::rmdir(host(log).c_str());
    ::unlink(fifo.c_str());
    qexTest::writeFile(kept, "earlier line\n");
    EXPECT_EXIT(loggerInitInChild(confWith(log), c.plant), ::testing::ExitedWithCode(0),
                c.opened ? "" : "Error opening QEX log file \\[" + host(log) + "\\]");
    const std::string text = qexTest::readFile(kept);
    if (c.opened) {
      EXPECT_EQ(text.compare(0, 13, "earlier line\n"), 0) << text;
      EXPECT_NE(text.find("child-line"), std::string::npos) << "the line went elsewhere: " << text;
      EXPECT_EQ(linkTarget(host(log)), kept) << "the link stays";
    } else {
      EXPECT_EQ(text, "earlier line\n");
    }
  }
  ::unlink(host(log).c_str());
  ::rmdir(host(log).c_str());
  ::unlink(fifo.c_str());
  ::unlink(kept.c_str());
  qexTest::writeFile(host("/opt/ozrqex/vital/qex.conf"), conf);
}

// No program the daemon runs inherits the log: every descriptor of this
// process on the main log is close-on-exec.
TEST(Logger, LogDescriptorsAreCloseOnExec) {
  Logger::getInstance()->warning("cloexec-check", "T", 1);
  EXPECT_EQ(qexTest::closeOnExecMisses(logPath()), "");
}

}  // namespace
