// The sysfs tree model on the scenario's sysfs tree.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "SysFs.h"
#include "qexTestHost.h"

namespace {

// Constructing a SysFs reads nothing; until synchronize() runs, every lookup here answers with
// false, an empty text or an empty list, even for paths the host has.
TEST(SysFsTree, EmptyUntilSynchronised) {
  SysFs fs;
  EXPECT_FALSE(fs.exists("vendor"));
  EXPECT_FALSE(fs.existsPath("/sys"));
  EXPECT_EQ(fs.getValue("/sys/bus/pci/devices/0000:3b:00.0/vendor"), "");
  EXPECT_TRUE(fs.getPaths("vendor", "notset").empty());
}

TEST(SysFsTree, PathsValuesAndLinks) {
  SysFs fs;
  // Only this PCI root is loaded, which is why paths under other roots and /sys/class are not
  // found below.
  fs.synchronize("/sys/devices/pci0000:3a");
  EXPECT_TRUE(fs.exists("0000:3b:00.0"));
  EXPECT_TRUE(fs.exists("vendor", "0x1000"));
  EXPECT_TRUE(fs.exists("vendor", ""));
  EXPECT_FALSE(fs.exists("vendor", "0x1234"));
  EXPECT_FALSE(fs.exists(""));
  // PCI class 01, subclass 07 is a SAS controller; 0x0200 is an Ethernet controller, and none lies
  // under this root.
  EXPECT_TRUE(fs.existsDeviceClass(0x0107));
  EXPECT_FALSE(fs.existsDeviceClass(0x0200));

  // "notset" as the value matches whatever the attribute holds, while "0x1000" below selects by
  // value.
  std::vector<std::string> vendors = fs.getPaths("vendor", "notset");
  // Sorted so that the test does not depend on the order of the walk. The drive's path comes first
  // because "host0" sorts before "vendor".
  std::sort(vendors.begin(), vendors.end());
  ASSERT_EQ(vendors.size(), 5u);  // the port, the HBA and its three drives
  EXPECT_EQ(vendors[0], "/sys/devices/pci0000:3a/0000:3a:00.0/0000:3b:00.0/host0/target0:0:0/0:0:0:0/vendor");
  EXPECT_EQ(fs.getPaths("vendor", "0x1000"),
            std::vector<std::string>{"/sys/devices/pci0000:3a/0000:3a:00.0/0000:3b:00.0/vendor"});

  const std::string hba = "/sys/devices/pci0000:3a/0000:3a:00.0/0000:3b:00.0";
  EXPECT_TRUE(fs.existsPath(hba + "/host0/scsi_host/host0/proc_name"));
  EXPECT_FALSE(fs.existsPath(hba + "/nosuch"));
  EXPECT_FALSE(fs.existsPath("/sys/devices/pci0000:5d"));
  EXPECT_EQ(fs.getValue(hba + "/device"), "0x0097");
  EXPECT_EQ(fs.getValue("/sys/class/net/vmnic0/address"), "");  // outside the root
  // Through the drive's scsi_device link on the way
  const std::string dev = hba + "/host0/target0:0:0/0:0:0:0";
  EXPECT_EQ(fs.getValue(dev + "/scsi_device/0:0:0:0/device/rev"), "N003");
  // A relative link target at the last component comes back absolute
  EXPECT_EQ(fs.getValue(dev + "/scsi_device/0:0:0:0/device"), dev);
  // The target lies outside the loaded root, yet the link's own value is still given.
  EXPECT_EQ(fs.getValue(hba + "/subsystem"), "/sys/bus/pci");
}

TEST(SysFsTree, AttributeTextDebugfsAndListing) {
  std::string root = qexTest::hostRoot();
  ASSERT_EQ(std::system(("mkdir -p '" + root + "/sys/kernel/debug/tracing' '" + root + "/sys/x'").c_str()), 0);
  qexTest::writeFile(root + "/sys/kernel/debug/tracing/trace", "secret\n");
  // Runs of spaces and line ends come back as one space, with none at the end.
  qexTest::writeFile(root + "/sys/x/words", "two  words \n");
  qexTest::writeFile(root + "/sys/x/modes", "a\n\nb\n");
  ASSERT_EQ(symlink("x", (root + "/sys/x/self").c_str()), 0);  // a loop within the tree
  SysFs fs;
  fs.synchronize("/sys");
  EXPECT_EQ(fs.getValue("/sys/x/words"), "two words");
  EXPECT_EQ(fs.getValue("/sys/x/modes"), "a b");
  // The debugfs directory itself is in the tree, but what lies beneath it is left out.
  EXPECT_TRUE(fs.existsPath("/sys/kernel/debug"));
  EXPECT_FALSE(fs.existsPath("/sys/kernel/debug/tracing"));
  EXPECT_EQ(fs.getValue("/sys/x/self/self/self/words"), "");  // endless links give nothing

  std::vector<std::string> names = {"kept"};
  // The path works without its leading slash. The names found go in front of those already in the
  // vector, and the result, 5, is not the number of names added, 3.
  EXPECT_EQ(fs.dirList("sys/x", names), 5);
  EXPECT_EQ(names, (std::vector<std::string>{"modes", "self", "words", "kept"}));
  EXPECT_EQ(fs.dirList("/sys/class/net/vmnic0", names), 0);

  // These objects are built from a name and a path alone, without the tree, and a copy reads the
  // same value.
  SysFsAttrib attr("words", "/sys/x/words");
  SysFsAttrib copy(attr);
  EXPECT_EQ(copy.getValue(), "two words");
  EXPECT_EQ(copy.getValueSeparator(), " = ");
  EXPECT_EQ(copy.getPermissions(), "[-rw-r--r--]");
  SysFsLink link("vmnic0", "/sys/class/net/vmnic0");
  EXPECT_EQ(link.getValueSeparator(), " -> ");
  // Only the type letter is compared, so the mode bits of the link and the directory do not
  // matter.
  EXPECT_EQ(link.getPermissions().substr(0, 2), "[l");
  EXPECT_EQ(SysFsDirectory("x", "/sys/x").getPermissions().substr(0, 2), "[d");
}

}  // namespace
