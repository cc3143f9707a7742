/*
 * Runs the sysfs readers against a small tree of real folders, files and symlinks below the
 * simulated host root, and checks how class links are turned into SCSI addresses and node names.
 * The fixture's host() builds an adapter's host folder and its class link, and returns the class
 * path that the tests hand to the readers. Paths given to the readers leave out the host root,
 * while the fixture's own writers add it through root(). The fixture removes nothing, so tests
 * that share the tree use different host numbers.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "qexScsiClassNodes.h"
#include "qexScsiHostSysfs.h"
#include "qexTestHost.h"

namespace {

using namespace qexScsiHostSysfs;

// A small sysfs tree of its own below the host root: /t/devices holds the
// adapters, /t/class the host links.
class ScsiHostSysfs : public ::testing::Test {
 protected:
  std::string base = "/t";
  std::string root() { return qexTest::hostRoot() + base; }
  void mkdirs(const std::string& p) {
    std::string path = root() + p;
    // The search starts just after the host root's slash, so the root itself must exist already.
    // Each later slash ends one parent to create: for "/class" the loop makes /t and the line
    // below makes /t/class. Results are ignored, because a folder left by an earlier call is fine.
    for (size_t at = qexTest::hostRoot().size() + 1; (at = path.find('/', at)) != std::string::npos; at++)
      mkdir(path.substr(0, at).c_str(), 0755);
    mkdir(path.c_str(), 0755);
  }
  void file(const std::string& p, const std::string& text) { qexTest::writeFile(root() + p, text); }
  // The target is stored as written and resolves from the folder that holds the link. An existing
  // link is not replaced.
  void link(const std::string& target, const std::string& p) { symlink(target.c_str(), (root() + p).c_str()); }
  void ids(const std::string& dir, const char* vendor, const char* device, const char* sv, const char* sd) {
    file(dir + "/vendor", vendor);
    file(dir + "/device", device);
    file(dir + "/subsystem_vendor", sv);
    file(dir + "/subsystem_device", sd);
  }
  // A host below dir: dir/host<n>/scsi_host/host<n>, with its class link.
  std::string host(const std::string& dir, int n) {
    std::string h = "host" + std::to_string(n);
    mkdirs(dir + "/" + h + "/scsi_host/" + h);
    // Three steps up from dir/host0/scsi_host/host0 is dir, so "device" leads to dir/host0. The
    // adapter's files then lie one folder above that.
    link("../../../" + h, dir + "/" + h + "/scsi_host/" + h + "/device");
    mkdirs("/class");
    link(".." + dir + "/" + h + "/scsi_host/" + h, "/class/" + h);
    return base + "/class/" + h;
  }
};

// The first host sits directly in the folder with the id files. The second has ata2 in between, so
// its identity is found only by looking one folder higher.
TEST_F(ScsiHostSysfs, IdentityBesideTheHostOrOneFolderUp) {
  mkdirs("/devices/pci0000:3a/0000:3b:00.0");
  ids("/devices/pci0000:3a/0000:3b:00.0", "0x1000\n", "0x0097\n", "0x1734\n", "0x1212\n");
  std::string sas = host("/devices/pci0000:3a/0000:3b:00.0", 0);
  mkdirs("/devices/pci0000:00/0000:00:17.0/ata2");
  ids("/devices/pci0000:00/0000:00:17.0", "0x8086\n", "0xa182\n", "0x1734\n", "0x1230\n");
  std::string ahci = host("/devices/pci0000:00/0000:00:17.0/ata2", 2);

  uint32_t chipset = 0, board = 0;
  std::string bad;
  ASSERT_EQ(readPciIdentity(sas, chipset, board, bad), Identity::Ok);
  // The device id fills the upper 16 bits and the vendor id the lower: 0x0097 and 0x1000 give
  // 0x00971000. The board value joins the subsystem ids in the same way.
  EXPECT_EQ(chipset, 0x00971000u);
  EXPECT_EQ(board, 0x12121734u);
  ASSERT_EQ(readPciIdentity(ahci, chipset, board, bad), Identity::Ok);
  EXPECT_EQ(chipset, 0xa1828086u);
  EXPECT_EQ(board, 0x12301734u);

  std::string target;
  int err = 0;
  ASSERT_TRUE(readLink(ahci, target, err));
  EXPECT_EQ(target, "../devices/pci0000:00/0000:00:17.0/ata2/host2/scsi_host/host2");
}

TEST_F(ScsiHostSysfs, BadIdentityFilesRefuseTheHost) {
  struct Case {
    const char* vendor;
    const char* subsystemDevice;
    const char* bad;  // the file named as bad, "" when the identity reads
  };
  // The second row shows what is tolerated: no 0x prefix, a trailing blank, a capital X, no
  // newline. A value wider than 16 bits is refused, since it would not fit its half of the joined
  // number.
  const Case cases[] = {
      {"0x1000\n", "0x1212\n", ""},
      {"1000 \n", "0X1212", ""},
      {"0xzz\n", "0x1212\n", "vendor"},
      {"0x\n", "0x1212\n", "vendor"},
      {"0x1000\n", "0x12345678\n", "subsystem_device"},
      {"0x1000\n", "", "subsystem_device"},
      {"0x1000 junk\n", "0x1212\n", "vendor"},
      {"-0x1000\n", "0x1212\n", "vendor"},
  };
  int n = 10;
  for (const auto& c : cases) {
    std::string dir = "/devices/pci0000:5d/0000:5e:00." + std::to_string(n);
    mkdirs(dir);
    ids(dir, c.vendor, "0x0097\n", "0x1734\n", c.subsystemDevice);
    std::string h = host(dir, n++);
    // Fresh variables for each case, so values from an earlier row cannot satisfy the checks.
    uint32_t chipset = 0, board = 0;
    std::string bad;
    Identity r = readPciIdentity(h, chipset, board, bad);
    if (*c.bad == 0) {
      EXPECT_EQ(r, Identity::Ok) << c.vendor << c.subsystemDevice;
      EXPECT_EQ(chipset, 0x00971000u);
      EXPECT_EQ(board, 0x12121734u);
    } else {
      EXPECT_EQ(r, Identity::BadFile) << c.vendor << c.subsystemDevice;
      // bad holds a path; only its last component is compared.
      EXPECT_EQ(bad.substr(bad.rfind('/') + 1), c.bad);
    }
  }

  mkdirs("/devices/platform");
  // Neither the platform folder nor the one above it holds id files. A class entry that does not
  // exist, as host77 below, gives the same result.
  std::string none = host("/devices/platform", 5);
  uint32_t chipset = 0, board = 0;
  std::string bad;
  EXPECT_EQ(readPciIdentity(none, chipset, board, bad), Identity::NoFiles);
  EXPECT_EQ(readPciIdentity(base + "/class/host77", chipset, board, bad), Identity::NoFiles);
}

TEST_F(ScsiHostSysfs, TextsLinksAndListings) {
  mkdirs("/list");
  for (const char* n : {"host10", "host2", "host1"}) file(std::string("/list/") + n, "x");
  std::vector<std::string> names;
  ASSERT_TRUE(listDirectory(base + "/list", names));
  // Names are sorted as text, not by number, so host10 comes before host2.
  EXPECT_EQ(names, (std::vector<std::string>{"host1", "host10", "host2"}));
  EXPECT_FALSE(listDirectory(base + "/nothing", names));

  std::string text;
  file("/list/state", "running\nsecond line\n");
  ASSERT_TRUE(readText(base + "/list/state", text));
  EXPECT_EQ(text, "running");
  // An empty file fails just like a missing one, so a caller cannot tell them apart by the result.
  file("/list/empty", "");
  EXPECT_FALSE(readText(base + "/list/empty", text));
  EXPECT_FALSE(readText(base + "/list/missing", text));

  std::string target;
  int err = 0;
  // host1 is a regular file here, for which readlink sets EINVAL; the error code reaches the
  // caller through err.
  EXPECT_FALSE(readLink(base + "/list/host1", target, err));
  EXPECT_EQ(err, EINVAL);

  EXPECT_EQ(attrPath("/sys/class/scsi_host/host0", kState), "/sys/class/scsi_host/host0/state");
  // The full path would have 306 characters; the result is held to 255.
  EXPECT_EQ(attrPath(std::string(300, 'a'), kState).size(), 255u);
}

// The link target of a class entry names the SCSI address of its device
// just above the node's folder; partitions, other folders and cut targets
// name none.
TEST(ScsiClassNodes, LinkTargets) {
  struct Case {
    const char* target;
    const char* folder;
    bool ok;
    const char* address;
    const char* name;
  };
  // The folder name must match a whole path component, which rules out xscsi_generic, and must
  // stand directly above the node, which rules out sda1 below sda. The address needs no slash
  // before it, but must not be empty.
  const Case cases[] = {
      {"../../devices/pci0000:3a/0000:3b:00.0/host0/target0:0:1/0:0:1:0/scsi_generic/sg1", "scsi_generic", true,
       "0:0:1:0", "sg1"},
      {"../../devices/pci0000:00/0000:00:17.0/ata1/host1/target1:0:0/1:0:0:0/block/sda", "block", true, "1:0:0:0",
       "sda"},
      {"0:0:1:0/scsi_generic/sg1", "scsi_generic", true, "0:0:1:0", "sg1"},
      {"../../devices/x/0:0:0:0/block/sda/sda1", "block", false, "", ""},
      {"../../devices/x/0:0:0:0/scsi_generic/sg1", "block", false, "", ""},
      {"../../devices/x/0:0:0:0/xscsi_generic/sg1", "scsi_generic", false, "", ""},
      {"../../devices/x/0:0:0:0xscsi_generic/sg1", "scsi_generic", false, "", ""},
      {"../../devices/x/0:0:0:0/scsi_generic/", "scsi_generic", false, "", ""},
      {"/scsi_generic/sg1", "scsi_generic", false, "", ""},
      {"scsi_generic/sg1", "scsi_generic", false, "", ""},
      {"//scsi_generic/sg1", "scsi_generic", false, "", ""},
      {"sg1", "scsi_generic", false, "", ""},
      {"", "scsi_generic", false, "", ""},
  };
  for (const auto& c : cases) {
    std::string address, name;
    EXPECT_EQ(qexScsiClassNodes::parseTarget(c.target, c.folder, address, name), c.ok) << c.target;
    // For a refused target the outputs are left unchecked, so these tests promise nothing about
    // their content.
    if (!c.ok) continue;
    EXPECT_EQ(address, c.address) << c.target;
    EXPECT_EQ(name, c.name) << c.target;
  }
}

// A class listing gives each address its first accepted node name in
// alphabetical order; a class folder that cannot be listed gives none.
TEST_F(ScsiHostSysfs, ClassNodesByAddress) {
  mkdirs("/class/block");
  // sdb and sda share 0:0:0:0, and sda wins although sdb is created first. The entries for sda1
  // and nvme0n1 have no block folder directly above the node, so they add no address.
  const char* const links[][2] = {
      {"sdb", "../../devices/h0/0:0:0:0/block/sdb"},  {"sdaa", "../../devices/h0/0:0:1:0/block/sdaa"},
      {"sda", "../../devices/h0/0:0:0:0/block/sda"},  {"sda1", "../../devices/h0/0:0:0:0/block/sda/sda1"},
      {"sr0", "../../devices/h0/0:0:2:0/block/sr0"},  {"nvme0n1", "../../devices/p/nvme/nvme0/nvme0n1"},
  };
  for (const auto& l : links) link(l[1], std::string("/class/block/") + l[0]);
  // A regular file among the links must not disturb the listing.
  file("/class/block/plain", "x");
  qexScsiClassNodes nodes(base + "/class/block", "block", qexScsiClassNodes::blockName);
  EXPECT_EQ(nodes.nameOf("0:0:0:0"), "sda");
  EXPECT_EQ(nodes.nameOf("0:0:1:0"), "sdaa");
  // The target of sr0 is well formed; it is the blockName filter that turns it away.
  EXPECT_EQ(nodes.nameOf("0:0:2:0"), "") << "not a disk's name";
  EXPECT_EQ(nodes.nameOf("nvme0"), "");
  qexScsiClassNodes none(base + "/class/nothing", "scsi_generic", qexScsiClassNodes::genericName);
  EXPECT_EQ(none.nameOf("0:0:0:0"), "");
  EXPECT_TRUE(qexScsiClassNodes::genericName("sg3"));
  EXPECT_FALSE(qexScsiClassNodes::genericName("sd3"));
  EXPECT_FALSE(qexScsiClassNodes::blockName("sr0"));
}

}  // namespace
