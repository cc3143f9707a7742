// Host facts from the simulated host's stand-in output, and the addresses of
// this machine's own interfaces.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <algorithm>

#include "qexTestHost.h"
#include "qexUtils.h"

namespace {

const char kVersionFixture[] = "/commands/system-version.txt";

// True for anything stat can reach, directories included; a failing stat counts as absent.
bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

TEST(QexUtilsHost, OSNameAndVersionFromLocalcli) {
  const std::string fixture = qexTest::simDir() + kVersionFixture;
  // Kept so the fixture can be put back after each change, as other tests may read it.
  const std::string original = qexTest::readFile(fixture);

  // No output: empty, and nothing is cached.
  qexTest::writeFile(fixture, "");
  // This has to run before the first successful read in the process: once a name is found it is
  // cached, and the empty output would no longer show.
  EXPECT_EQ(qexUtils::readHostOSName(), "");
  qexTest::writeFile(fixture, original);

  EXPECT_EQ(qexUtils::readHostOSName(), "VMwareESXi");
  EXPECT_EQ(qexUtils::readHostOSVersion(), "7.0.3");

  // Cached once found.
  qexTest::writeFile(fixture, "   Product: Other\n   Version: 8.0.0\n");
  EXPECT_EQ(qexUtils::readHostOSName(), "VMwareESXi");
  EXPECT_EQ(qexUtils::readHostOSVersion(), "7.0.3");
  qexTest::writeFile(fixture, original);

  EXPECT_NE(qexTest::readFile(qexTest::simDir() + "/commands.log").find("localcli system version get"),
            std::string::npos);
}

TEST(QexUtilsHost, NameDescriptionAndType) {
  struct utsname u;
  ASSERT_EQ(uname(&u), 0);
  EXPECT_EQ(qexUtils::readHostName(), u.nodename);
  const std::string desc = qexUtils::readHostOSDescription();
  // The five uname fields in this order, separated by single blanks.
  EXPECT_EQ(desc, std::string(u.sysname) + " " + u.nodename + " " + u.release + " " + u.version + " " + u.machine);
  int type = 0;
  EXPECT_TRUE(qexUtils::getOSType(&type));
  EXPECT_EQ(type, 104);
}

TEST(QexUtilsHost, ToEpocReadsSummaryLogStamps) {
  struct Case {
    const char* stamp;
    long expected;
  } cases[] = {
      {"2024-03-07T09:05:03Z", 1709802303},
      {"2024-03-07T09:05:03X", 1709802303},  // position 19 is not examined
      {"2024-03-07T09:05:03Z trailing", 1709802303},
      {"2024-03-07T09:05:03", 0},            // 19 characters
      {"", 0},
      {"2024-02-30T00:00:00Z", 1709251200},  // normalised like mktime: 1 March
  };
  for (const auto& c : cases) EXPECT_EQ(qexUtils::toEpoc(c.stamp), c.expected) << c.stamp;
}

TEST(QexUtilsHost, BootAndShutdownTimesFromTheSummaryLog) {
  const std::string log = qexTest::hostRoot() + "/var/log/vmksummary.log";
  const std::string temp = qexTest::hostRoot() + "/tmp/qexboot.log";
  // Two boots with a reboot between them and a heartbeat that must be skipped. The last "booted"
  // line gives the current boot time, the one before it the previous, and the "rebooting" line the
  // shutdown time.
  qexTest::writeFile(log,
                     "2024-03-01T10:00:00Z bootstop: Host has booted\n"
                     "2024-03-04T08:00:00Z heartbeat: up 3d\n"
                     "2024-03-05T11:30:00Z bootstop: Host is rebooting\n"
                     "2024-03-07T09:05:03Z bootstop: Host has booted\n");
  // No stamp in the log converts to -1, so a value left unset would show.
  long current = -1, previous = -1, shutdown = -1;
  EXPECT_EQ(qexUtils::fetchSystemBootTime(current, previous), 0);
  EXPECT_EQ(previous, 1709287200);
  EXPECT_EQ(current, 1709802303);
  EXPECT_EQ(qexUtils::fetchSystemShutdownTime(shutdown), 0);
  EXPECT_EQ(shutdown, 1709638200);
  EXPECT_FALSE(exists(temp));

  // Lines an earlier run left in the temporary file (killed before it
  // removed it) are not read as this run's.
  qexTest::writeFile(temp, "2020-01-01T00:00:00Z\n2020-01-02T00:00:00Z\n");
  current = previous = -1;
  EXPECT_EQ(qexUtils::fetchSystemBootTime(current, previous), 0);
  EXPECT_EQ(previous, 1709287200);
  EXPECT_EQ(current, 1709802303);
  // Planted anew, so that the shutdown lookup meets leftovers of its own whatever the boot lookup
  // did with the file.
  qexTest::writeFile(temp, "2020-01-01T00:00:00Z\n");
  shutdown = -1;
  EXPECT_EQ(qexUtils::fetchSystemShutdownTime(shutdown), 0);
  EXPECT_EQ(shutdown, 1709638200);
  EXPECT_FALSE(exists(temp));

  // A summary log with a NUL byte in it is still read as text.
  const char withNul[] =
      "2024-03-01T10:00:00Z bootstop: Host has booted\n"
      "2024-03-04T08:00:00Z garbled \0 line\n"
      "2024-03-05T11:30:00Z bootstop: Host is rebooting\n"
      "2024-03-07T09:05:03Z bootstop: Host has booted\n";
  // The length drops the terminating NUL but keeps the embedded one. Built without it, the string
  // would stop inside the garbled line and lose the reboot and the second boot, making 10:00 on 1
  // March the current boot time.
  qexTest::writeFile(log, std::string(withNul, sizeof withNul - 1));
  current = previous = shutdown = -1;
  EXPECT_EQ(qexUtils::fetchSystemBootTime(current, previous), 0);
  EXPECT_EQ(previous, 1709287200);
  EXPECT_EQ(current, 1709802303);
  EXPECT_EQ(qexUtils::fetchSystemShutdownTime(shutdown), 0);
  EXPECT_EQ(shutdown, 1709638200);

  qexTest::writeFile(log, "2024-03-07T09:05:03Z bootstop: Host has booted\n");
  current = previous = -1;
  EXPECT_EQ(qexUtils::fetchSystemBootTime(current, previous), 0);
  // With a single boot in the log the previous time is set to 0, not left at -1.
  EXPECT_EQ(previous, 0);
  EXPECT_EQ(current, 1709802303);

  // No matching line (or no log at all): success, outputs mostly untouched.
  std::remove(log.c_str());
  // The return value is 0 even without a log, and current and shutdown keep the 42 while previous
  // is cleared to 0. A caller has to initialise them to recognise that nothing was found.
  current = previous = shutdown = 42;
  EXPECT_EQ(qexUtils::fetchSystemBootTime(current, previous), 0);
  EXPECT_EQ(current, 42);
  EXPECT_EQ(previous, 0);
  EXPECT_EQ(qexUtils::fetchSystemShutdownTime(shutdown), 0);
  EXPECT_EQ(shutdown, 42);
  EXPECT_FALSE(exists(temp));
}

TEST(QexUtilsHost, Ipv4TextCheck) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"10.0.0.1", true}, {"0.0.0.0", false}, {"10.0.0", false}, {"::1", false},
      {"256.1.1.1", false}, {"", false}, {"192.168.1.1 ", false},
  };
  for (const auto& c : cases) EXPECT_EQ(qexUtils::is_ipv4_address(c.text), c.ok) << c.text;
}

TEST(QexUtilsHost, AddressesOfThisMachine) {
  qexUtils::auxIPv4Address.clear();
  // Besides returning the list, the call updates the static auxIPv4Address, which is why the tests
  // here clear or set that member first.
  const std::vector<std::string> addrs = qexUtils::getIPAddresses();
  for (const auto& a : addrs) {
    EXPECT_TRUE(qexUtils::is_ipv4_address(a)) << a;
    EXPECT_NE(a, "127.0.0.1");
  }
  // Loopback is kept out of the list but serves as the auxiliary address when the list is empty.
  const std::string first = addrs.empty() ? "127.0.0.1" : addrs.front();
  EXPECT_EQ(qexUtils::auxIPv4Address, first);

  // The auxiliary address stays while it is listed, even when not first ...
  qexUtils::auxIPv4Address = addrs.empty() ? "127.0.0.1" : addrs.back();
  const std::string kept = qexUtils::auxIPv4Address;
  qexUtils::getIPAddresses();
  EXPECT_EQ(qexUtils::auxIPv4Address, kept);
  // ... and is replaced by the first listed one once it is gone.
  qexUtils::auxIPv4Address = "10.255.255.254";
  // Skipped on a machine that really has this address, because there it would rightly be kept.
  if (std::find(addrs.begin(), addrs.end(), "10.255.255.254") == addrs.end()) {
    qexUtils::getIPAddresses();
    EXPECT_EQ(qexUtils::auxIPv4Address, first);
  }
}

TEST(QexUtilsHost, PrimaryAddress) {
  {
    // The lock covers just the two assignments. std::mutex is not recursive, so it is released
    // before calling functions of the class that may take it themselves.
    std::lock_guard<std::mutex> guard(qexUtils::mutex_lock);
    qexUtils::primaryIPv4Address.clear();
    qexUtils::auxIPv4Address.clear();
  }
  const std::vector<std::string> addrs = qexUtils::getIPAddresses();
  const std::string first = addrs.empty() ? "127.0.0.1" : addrs.front();
  // The scan above filled this again; it is emptied so that the getter has to find the address
  // itself.
  qexUtils::auxIPv4Address.clear();

  // Before any update the interfaces are scanned and the value kept.
  EXPECT_EQ(qexUtils::getPrimaryIPAddress(), first);
  EXPECT_EQ(qexUtils::primaryIPv4Address, first);

  // The first entry becomes the primary address. An empty list is accepted too and selects
  // loopback instead of keeping the old value.
  EXPECT_TRUE(qexUtils::setPrimaryIPAddress({"10.1.2.3", "10.1.2.4"}));
  EXPECT_EQ(qexUtils::getPrimaryIPAddress(), "10.1.2.3");
  EXPECT_TRUE(qexUtils::setPrimaryIPAddress({}));
  EXPECT_EQ(qexUtils::getPrimaryIPAddress(), "127.0.0.1");

  // Follows the loopback step on purpose: where the machine has an address, finding it afterwards
  // shows that the update replaced the value.
  EXPECT_EQ(qexUtils::updateAndFetchIPAddresses(), addrs);
  EXPECT_EQ(qexUtils::getPrimaryIPAddress(), first);
}

TEST(QexUtilsHost, BootTimeAndIntervalAccessors) {
  // The boot time is set through the class and so stays for the rest of the process, while the
  // interval is reached through an object.
  qexUtils::setSystemCurrentBootTime(1709802303);
  EXPECT_EQ(qexUtils::getSystemCurrentBootTime(), 1709802303);
  qexUtils u;
  u.setCacheRefreshTimeInterval(300);
  EXPECT_EQ(u.getCacheRefreshTimeInterval(), 300);
}

}  // namespace
