// The controller's firmware version from mdadm's platform details, once per
// process, on hosts whose mdadm is where it belongs, only in /sbin, missing,
// or answers with odd details. QEX_MDADM_HOST names the kind of host.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "qexLewisburgSATARAIDController.h"
#include "qexTestHost.h"

namespace {

const std::string kHost = QEX_MDADM_HOST;

// The firmware version the controller at that address reports; "<none>" when none.
std::string version(const char* pci) {
  std::string where = pci;
  qexStorageController* c = nullptr;
  EXPECT_TRUE(qexLewisburgSATARAIDController::claimDevice(0x28268086, 0x12311734, where, true, &c));
  if (c == nullptr) return "<null controller>";
  char* v = c->discoverFirmwareVersion();
  std::string out = v ? v : "<none>";
  free(v);
  c->release();
  return out;
}

// The mdadm command lines run so far.
std::string mdadmRuns() {
  std::istringstream log(qexTest::readFile(qexTest::simDir() + "/commands.log"));
  std::string line, runs;
  while (std::getline(log, line))
    if (line.find("mdadm") != std::string::npos) runs += line + "\n";
  return runs;
}

TEST(LewisburgFirmware, VersionFromMdadmOncePerProcess) {
  struct Expect {
    const char* host;
    const char* lewisburg;  // 0000:00:11.5
    const char* other;      // 0000:00:17.0
    const char* runs;
  } table[] = {
      {"usr-sbin", "6.2.0.1034", "<none>", "/usr/sbin/mdadm --detail-platform\n"},
      {"sbin", "6.2.0.1034", "<none>", "/sbin/mdadm --detail-platform\n"},
      {"absent", "<none>", "<none>", ""},
      {"two-versions", "1.1.1", "<none>", "/usr/sbin/mdadm --detail-platform\n"},
      {"twelve", "<none>", "1.0", "/usr/sbin/mdadm --detail-platform\n"},
  };
  for (const auto& e : table) {
    if (kHost != e.host) continue;
    EXPECT_EQ(mdadmRuns(), "") << "not run before the first controller asks";
    EXPECT_EQ(version("0000:00:11.5"), e.lewisburg);
    EXPECT_EQ(version("0000:00:17.0"), e.other);
    // mdadm turning up (or changing its answer) later changes nothing.
    std::string placed = qexTest::hostRoot() + "/usr/sbin/mdadm";
    chmod(placed.c_str(), 0755);
    qexTest::writeFile(qexTest::simDir() + "/commands/mdadm-detail-platform.txt",
                       "Version : 9.9\nController : /sys/devices/pci0000:00/0000:00:11.5\n");
    EXPECT_EQ(version("0000:00:11.5"), e.lewisburg);
    EXPECT_EQ(mdadmRuns(), e.runs);
    return;
  }
  FAIL() << "no expectations for host " << kHost;
}

}  // namespace
