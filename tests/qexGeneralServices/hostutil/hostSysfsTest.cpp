// Host utility library and the drive sysfs readers on the scenario's sysfs
// tree (with its links), plus attribute files written by the tests.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "host_utils.h"
#include "nicmgmtStr.h"
#include "qexTestHost.h"
#include "scsi_info.h"

namespace {

// The strings and buffers held this way are released with free, so the default deleter of
// unique_ptr, which uses delete, would not match.
struct Freer {
  void operator()(void* p) const { free(p); }
};
template <typename T>
using Heap = std::unique_ptr<T, Freer>;

// Makes null comparable and keeps it apart from an empty string, a difference some of the checks
// below depend on.
std::string text(const char* p) { return p ? p : "<null>"; }

// Writes a file below the host root; path as the product names it.
void hostFile(const std::string& path, const std::string& content) {
  std::string full = qexTest::hostRoot() + path;
  // Creates the directories above the file first. A failed ASSERT returns from this helper alone,
  // not from the test.
  std::string cmd = "mkdir -p '" + full.substr(0, full.rfind('/')) + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  qexTest::writeFile(full, content);
}

TEST(SysfsGetters, TextAndNumbers) {
  hostFile("/sys/test/id", "0x1572\n");
  hostFile("/sys/test/nonl", "running");
  hostFile("/sys/test/empty", "");
  hostFile("/sys/test/word", "none\n");
  // Longer than the 4096 bytes that the getters return, so both the text and the buffer form must
  // cut it.
  hostFile("/sys/test/long", std::string(5000, '7'));
  Heap<char> id(get_sysfs_str("/sys/test/id"));
  EXPECT_EQ(text(id.get()), "0x1572");
  EXPECT_EQ(get_sysfs_shex("/sys/test/id"), 0x1572);
  EXPECT_EQ(get_sysfs_ihex("/sys/test/id"), 0x1572u);
  Heap<char> nonl(get_sysfs_str("/sys/test/nonl"));
  EXPECT_EQ(text(nonl.get()), "running");
  EXPECT_EQ(get_sysfs_str("/sys/test/empty"), nullptr);
  EXPECT_EQ(get_sysfs_str("/sys/test/missing"), nullptr);
  Heap<char> longText(get_sysfs_str("/sys/test/long"));
  EXPECT_EQ(std::strlen(longText.get()), 4096u);
  size_t len = 0;
  Heap<char> buf(get_sysfs_buf("/sys/test/long", &len));
  EXPECT_EQ(len, 4096u);
  // The preset 77 shows that the length is left alone when there is nothing to return.
  len = 77;
  EXPECT_EQ(get_sysfs_buf("/sys/test/empty", &len), nullptr);
  EXPECT_EQ(len, 77u);

  // Empty, non-numeric and absent attributes give the same answer: all bits set in the width of
  // the return type, such as 0xFF for chex and 0xFFFF for shex.
  for (const char* bad : {"/sys/test/empty", "/sys/test/word", "/sys/test/missing"}) {
    EXPECT_EQ(get_sysfs_int(bad), -1) << bad;
    EXPECT_EQ(get_sysfs_uint(bad), 0xFFFFFFFFu) << bad;
    EXPECT_EQ(get_sysfs_ihex(bad), 0xFFFFFFFFu) << bad;
    EXPECT_EQ(get_sysfs_shex(bad), 0xFFFF) << bad;
    EXPECT_EQ(get_sysfs_chex(bad), 0xFF) << bad;
    EXPECT_EQ(get_sysfs_lhex(bad), ~0UL) << bad;
    EXPECT_EQ(get_sysfs_llhex(bad), ~0ULL) << bad;
    EXPECT_EQ(get_sysfs_ullong(bad), ~0ULL) << bad;
    EXPECT_EQ(get_sysfs_llong(bad), -1L) << bad;
  }
  // Through the scenario's links: class/net -> devices
  EXPECT_EQ(get_sysfs_int("/sys/class/net/vmnic0/addr_len"), 6);
  EXPECT_EQ(get_sysfs_shex("/sys/bus/pci/devices/0000:3b:00.0/device"), 0x0097);
}

TEST(HostUtils, FiltersFilesAndPorts) {
  struct dirent e;
  // Each call overwrites the one shared entry, so the returned pointer is good only until the next
  // name() and is used at once.
  auto name = [&](const char* n) {
    std::snprintf(e.d_name, sizeof e.d_name, "%s", n);
    return &e;
  };
  EXPECT_FALSE(file_select(name(".")));
  EXPECT_FALSE(file_select(name("..")));
  // Only the exact names "." and ".." are refused, not every name that begins with a dot.
  EXPECT_TRUE(file_select(name(".hidden")));
  EXPECT_TRUE(file_select(name("..more")));
  EXPECT_TRUE(pci_select(name("0000:3b:00.0")));
  EXPECT_FALSE(pci_select(name("host0")));
  EXPECT_TRUE(proc_select(name("1234")));
  EXPECT_FALSE(proc_select(name("0x")));
  EXPECT_TRUE(enet_select(name("vmnic1")));
  EXPECT_FALSE(enet_select(name("nosuch")));

  EXPECT_EQ(get_nic_port("vmnic0"), 1);
  EXPECT_EQ(get_nic_port("vmnic1"), 2);  // only interface of function 1
  EXPECT_EQ(get_nic_port("nosuch"), -1);
  std::string shared = "/sys/devices/pci0000:5d/0000:5d:00.0/0000:5e:00.0/net/";
  ASSERT_EQ(mkdir((qexTest::hostRoot() + shared + "vmnic9").c_str(), 0755), 0);
  // Relative links stay below the host root, where absolute ones would lead to the real /sys. From
  // net/vmnic9, three steps up reach 0000:5d:00.0, and the link then goes back down to the
  // function that vmnic0 also uses.
  ASSERT_EQ(symlink("../../../0000:5e:00.0", (qexTest::hostRoot() + shared + "vmnic9/device").c_str()), 0);
  ASSERT_EQ(symlink("../../devices/pci0000:5d/0000:5d:00.0/0000:5e:00.0/net/vmnic9",
                    (qexTest::hostRoot() + "/sys/class/net/vmnic9").c_str()), 0);
  EXPECT_EQ(get_nic_port("vmnic9"), 2);  // listed second beside vmnic0

  hostFile("/sys/test/lines", "a\nb");
  file_lines_t* lines = ReadFileLines("/sys/test/lines");
  ASSERT_NE(lines, nullptr);
  // Only text ended by a line break counts as a line, so "b" is not listed.
  ASSERT_EQ(lines->count, 1u);
  EXPECT_STREQ(lines->line[0], "a");
  // The block and the structure are separate allocations. The block goes first because its pointer
  // is read from the structure.
  free(lines->block);
  free(lines);
  hostFile("/sys/test/noline", "abc");
  lines = ReadFileLines("/sys/test/noline");
  ASSERT_NE(lines, nullptr);
  EXPECT_EQ(lines->count, 0u);
  free(lines->block);
  free(lines);
  hostFile("/sys/test/big", std::string(9000, 'x'));
  file_block_t* block = ReadFile("/sys/test/big");
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->length, 9000u);
  // The terminator lies just behind the counted length. One free suffices here, since the data is
  // part of the block.
  EXPECT_EQ(block->data[9000], '\0');
  free(block);
  EXPECT_EQ(ReadFile(nullptr), nullptr);

  hostFile("/proc/uptime", "350735.47 234388.90\n");
  // The first number of the file in hundredths of a second: 350735.47 becomes 35073547.
  EXPECT_EQ(uptime(), 35073547L);
  etime_t counter;
  EXPECT_EQ(init_etime(&counter), 0);
  EXPECT_LT(get_etime(&counter), 10000u);
  EXPECT_LT(get_uetime(&counter), 10000000u);
}

TEST(NicmgmtStrings, BoundedAppends) {
  char buf[8] = "abc";
  // The size is that of the whole buffer, so 8 leaves room for 7 characters: "abc" takes "defg"
  // and drops the rest.
  Str_Strcat(buf, "defghij", sizeof buf);
  EXPECT_STREQ(buf, "abcdefg");
  char b2[8] = "ab";
  // Here the size comes second and the last argument limits how much of the source is taken, 2 of
  // its 4 characters.
  Str_Strncat(b2, sizeof b2, "cdef", 2);
  EXPECT_STREQ(b2, "abcd");
  Str_Strncat(b2, sizeof b2, "xyz", 3);
  EXPECT_STREQ(b2, "abcdxyz");
}

TEST(DriveSysfs, AttributesOfTheScenarioDrives) {
  Heap<char> sg(get_ScsiGeneric("0:0:0:0"));
  EXPECT_EQ(text(sg.get()), "sg0");
  EXPECT_EQ(get_BlockSize("0:0:1:0"), 937703088ULL);
  EXPECT_TRUE(is_direct_access_block_device("0:0:0:0"));
  EXPECT_EQ(get_DiskType("0:0:0:0"), 0u);
  Heap<char> model(get_DiskModel("0:0:0:0")), rev(get_sas_DiskRev("0:0:0:0"));
  Heap<char> vendor(get_DiskVendor("0:0:1:0")), state(get_DiskState("0:0:2:0"));
  // Trailing blanks of the fixed-width fields are kept, so callers that compare the texts have to
  // allow for them.
  EXPECT_EQ(text(model.get()), "ST600MM0009     ");
  EXPECT_EQ(text(rev.get()), "N003");
  EXPECT_EQ(text(vendor.get()), "ATA     ");
  EXPECT_EQ(text(state.get()), "running");
  Heap<char> sn80(get_unit_sn_from_sysfs_vpd_pg80("0:0:0:0"));
  EXPECT_EQ(text(sn80.get()), "WAF0A1B2            ");
  Heap<char> snInq(get_unit_sn_from_sysfs_inquiry("0:0:2:0"));
  EXPECT_EQ(text(snInq.get()), "Y7K0A00LT1EF        ");
  Heap<char> durable(get_durableName_from_block_vpd_pg83("sda"));
  // The 16 hex digits of the name are filled up with zeros to 32.
  EXPECT_EQ(text(durable.get()), "5000C500A1B2C3D40000000000000000");
  EXPECT_EQ(get_ScsiGeneric("9:9:9:9"), nullptr);
  EXPECT_FALSE(is_direct_access_block_device("9:9:9:9"));
}

TEST(DriveSysfs, EdgeAttributes) {
  const std::string dev = "/sys/class/scsi_device/7:0:1:0/device/";
  ASSERT_EQ(std::system(("mkdir -p '" + qexTest::hostRoot() + dev + "scsi_generic/sg10' '" + qexTest::hostRoot() +
                         dev + "scsi_generic/sg3' '" + qexTest::hostRoot() + dev + "block/sdb'")
                            .c_str()),
            0);
  Heap<char> sg(get_ScsiGeneric("7:0:1:0"));
  // sg10 comes first in text order, whereas sg3 would be first by number.
  EXPECT_EQ(text(sg.get()), "sg10");
  hostFile(dev + "block/sdb/size", "2048\n");
  // The number in the size attribute is returned as it stands, not multiplied by a sector size.
  EXPECT_EQ(get_BlockSize("7:0:1:0"), 2048ULL);
  hostFile(dev + "type", "5\n");
  EXPECT_FALSE(is_direct_access_block_device("7:0:1:0"));

  // The literal is split because a hex escape takes all hex digits that follow, so "\x28" would
  // swallow "ABCDEF". The explicit length 24 = 4 + 20 is needed because of the zero bytes. The
  // header announces 40 characters but 20 are present, and those are the result.
  std::string pg80("\x00\x80\x00\x28" "ABCDEFGHIJKLMNOPQRST", 24);
  hostFile(dev + "vpd_pg80", pg80);
  Heap<char> sn(get_unit_sn_from_sysfs_vpd_pg80("7:0:1:0"));
  EXPECT_EQ(text(sn.get()), "ABCDEFGHIJKLMNOPQRST");
  // Byte 1 is the page code. With 0x83 in it the same content is refused as a serial number page.
  pg80[1] = '\x83';
  hostFile(dev + "vpd_pg80", pg80);
  EXPECT_EQ(get_unit_sn_from_sysfs_vpd_pg80("7:0:1:0"), nullptr);

  std::string inq(96, ' ');
  inq[4] = 51;
  hostFile(dev + "inquiry", inq);
  EXPECT_EQ(get_unit_sn_from_sysfs_inquiry("7:0:1:0"), nullptr);

  hostFile("/sys/block/sdz/device/vpd_pg83", std::string("\x00\x83", 2) + std::string(18, 'x'));
  Heap<char> durable(get_durableName_from_block_vpd_pg83("sdz"));
  // The result is an empty string, not null, for which text() would give "<null>".
  EXPECT_EQ(text(durable.get()), "");

  // Neither block/ nor block/block/ holds a block node.
  ASSERT_EQ(std::system(("mkdir -p '" + qexTest::hostRoot() + "/sys/class/scsi_device/7:0:2:0/device/block/block/other'").c_str()), 0);
  EXPECT_EQ(get_BlockSize("7:0:2:0"), 0ULL);
}

}  // namespace
