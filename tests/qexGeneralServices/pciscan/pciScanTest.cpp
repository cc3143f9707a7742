// PCI scanning library on the scenario's PCI tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "pci_scan.h"
#include "qexTestHost.h"

namespace {

// Releases strings that the library hands over to the caller and that come from malloc, for which
// delete would be the wrong release.
struct Freer {
  void operator()(void* p) const { free(p); }
};

// The library's lists are process-wide, so one scan serves every test.
class PciScan : public ::testing::Test {
 protected:
  // pci_root is the library's own global, and PciGetnode and PciGetnode_str take no root, so it is
  // set here before a test looks up a node.
  static void SetUpTestSuite() {
    pci_root = pci_node_create();
    count = pci_node_scan(pci_root, "/sys/bus/pci/devices");
  }
  static int count;
};
int PciScan::count = 0;

TEST_F(PciScan, ReadsIdsConfigAndVpd) {
  EXPECT_EQ(count, 9);
  pci_node_t* hba = PciGetnode_str("0000:3b:00.0");
  ASSERT_NE(hba, nullptr);
  EXPECT_STREQ(hba->name, "0000:3b:00.0");
  EXPECT_EQ(hba->vendor_id, 0x1000);
  EXPECT_EQ(hba->device_id, 0x0097);
  EXPECT_EQ(hba->subvendor_id, 0x1734);
  EXPECT_EQ(hba->subdevice_id, 0x1212);
  // Class 01, subclass 07 and interface 00 in one number; get_pci_class gives the top byte, 0x01.
  EXPECT_EQ(hba->class_word, 0x010700u);
  EXPECT_EQ(get_pci_class(hba->class_word), 0x01);
  EXPECT_EQ(hba->irq, 32);
  ASSERT_NE(hba->config, nullptr);
  EXPECT_EQ(hba->revision, 2);
  // Capability ID n sets bit n - 1: IDs 0x01, 0x10, 0x05 and 0x11 give bits 0, 15, 4 and 16.
  EXPECT_EQ(hba->caps, (1u << 0) | (1u << 15) | (1u << 4) | (1u << 16));
  EXPECT_EQ(get_pci_type(hba), 6);
  EXPECT_EQ(hba->lnkwidth, 9);  // x8
  EXPECT_STREQ(PciGetVPDProductName(hba), "SAS3008 PCI-Express Fusion-MPT SAS-3");
  EXPECT_STREQ(PciGetVPDtag(hba, "PN"), "D3307-A12");
  EXPECT_STREQ(PciGetVPDtag(hba, "V1"), "SAS3008");  // read-write resource
  EXPECT_STREQ(PciGetVPDataProductName(hba), "VQ-PSAS-CP400i");
  // The node holds no raw VPD, though the strings above came from it; they are reached through the
  // name and tag functions.
  EXPECT_EQ(hba->vpd, nullptr);

  pci_node_t* sata = PciGetnode(0x00, 0x17, 0);
  ASSERT_NE(sata, nullptr);
  EXPECT_EQ(sata->vpd_tags, nullptr);
  EXPECT_EQ(get_pci_type(sata), 2);
  EXPECT_EQ(sata->lnkwidth, 2);  // no PCI Express capability
  pci_node_t* bridge = PciGetnode(0, 0, 0);
  ASSERT_NE(bridge, nullptr);
  EXPECT_EQ(bridge->lnkwidth, 2);  // width 0 is no code

  // The root port's directory holds the HBA: a child node.
  pci_node_t* port = PciGetnode(0x3a, 0, 0);
  ASSERT_NE(port, nullptr);
  ASSERT_NE(port->child, nullptr);
  EXPECT_EQ(port->child->parent, port);
  EXPECT_EQ(port->child->bus, 0x3b);
  EXPECT_EQ(pci_node_find(pci_root, 0x5e, 0, 1)->vendor_id, 0x8086);
  EXPECT_EQ(pci_node_find(pci_root, 0x99, 0, 0), nullptr);

  // De-duplicated lists: two X710 functions share one device entry.
  EXPECT_EQ(PciGetnode(0x5e, 0, 0)->dev, PciGetnode(0x5e, 0, 1)->dev);
  EXPECT_EQ(subsystem_search(0x8086, 0x2030, 0, 0), nullptr);
}

TEST_F(PciScan, NamesFromPciIdsUnderTheHostRoot) {
  // Order matters: this first call must find no pci.ids, and the copy made below stays under the
  // host root.
  scan_hw_ids();
  EXPECT_EQ(get_vname(0x1000), nullptr);  // no pci.ids on this host yet
  std::string dir = qexTest::hostRoot() + "/usr/share/misc";
  ASSERT_EQ(std::system(("mkdir -p '" + dir + "' && cp '" + qexTest::sourceDir() +
                         "/tests/qexGeneralServices/pciscan/data/pci.ids' '" + dir + "/'").c_str()), 0);
  // The names arrive without a new pci_node_scan: the nodes of the suite's one scan show them
  // through pclass.
  scan_hw_ids();
  EXPECT_STREQ(get_vname(0x1000), "Broadcom / LSI");
  EXPECT_STREQ(device_find(0x1000, 0x0097)->name, "SAS3008 PCI-Express Fusion-MPT SAS-3");
  EXPECT_STREQ(subsystem_find(0x1000, 0x0097, 0x1734, 0x1212)->name, "PSAS CP400i");
  EXPECT_EQ(vendor_find(0x1af4), nullptr);
  pci_class_t* sas = PciGetnode(0x3b, 0, 0)->pclass;
  EXPECT_STREQ(sas->class_name, "Mass storage controller");
  EXPECT_STREQ(sas->subclass_name, "Serial Attached SCSI controller");
  pci_class_t* ahci = PciGetnode(0x00, 0x17, 0)->pclass;
  EXPECT_STREQ(ahci->progif_name, "AHCI 1.0");
  EXPECT_EQ(PciGetnode(0, 0, 0)->pclass->class_name, nullptr);  // class 06 is not in the file
}

TEST_F(PciScan, SlotsAndFilters) {
  // Only d_name is set, so the answer must rest on the name: a plain address passes, one with a
  // further suffix does not.
  struct dirent e;
  std::snprintf(e.d_name, sizeof e.d_name, "%s", "0000:3b:00.0:pcie002");
  EXPECT_FALSE(pci_dev_filter(&e));
  std::snprintf(e.d_name, sizeof e.d_name, "%s", "0000:3b:00.0");
  EXPECT_TRUE(pci_dev_filter(&e));

  EXPECT_EQ(get_pcislot("0000:3b:00.0"), 1);
  EXPECT_EQ(get_pcislot("0000:5e:00.1"), 2);
  EXPECT_EQ(get_pcislot("0000:d8:00.0"), 0);
  std::unique_ptr<char, Freer> slot(getPCISlotString("/sys/bus/pci/devices/0000:3b:00.0"));
  EXPECT_STREQ(slot.get(), "0000:3b:00.0");
  std::unique_ptr<char, Freer> net(getPCISlotString("/sys/class/net/vmnic1"));
  EXPECT_STREQ(net.get(), "0000:5e:00.1");  // through the interface's device link
  EXPECT_EQ(getPCISlotString("/sys/class/net/nosuch"), nullptr);

  pci_node_t* hba = PciGetnode(0x3b, 0, 0);
  EXPECT_EQ(get_pci_width(hba), 2);  // no slot table
  EXPECT_EQ(get_pci_slot(hba), 0);
  pci_slot_t record = {0, 0x3b, 0, 0xB6, 0x0D, 4, 4, 1};
  pci_slot_t* table[] = {&record};
  // slots and slotcount are library globals, and the table lives on this test's stack. Both are
  // reset below, or later lookups would follow dead pointers. The checks in between use EXPECT,
  // which carries on after a failure, so the reset is reached.
  slots = table;
  slotcount = 1;
  EXPECT_EQ(get_pci_width(hba), 0x0B);
  EXPECT_EQ(get_pci_slot(hba), 1);
  EXPECT_EQ(get_pci_extended_info(hba), 2);
  slots = nullptr;
  slotcount = -1;
  // The ID that counts is the subsystem vendor's: 0x1734 is the HBA's subvendor_id, 0x1000 its
  // vendor_id.
  EXPECT_TRUE(is_VQ(0x1734));
  EXPECT_FALSE(is_VQ(0x1000));
}

TEST(PciConfig, ShortConfigAndVpdBounds) {
  unsigned char cfg[256] = {0};
  // Bit 4 of this status byte says that a capability list exists, 0x34 points to its first entry
  // at 0x40, and that entry has ID 0x10, PCI Express. Its link status lies 0x12 further on, at
  // 0x52.
  cfg[6] = 0x10;
  cfg[0x34] = 0x40;
  cfg[0x40] = 0x10;
  cfg[0x41] = 0x40;  // loops back on itself
  cfg[0x52] = 0x03;  // x16: width bits 9:4 = 010000b, speed 3
  cfg[0x53] = 0x01;
  EXPECT_EQ(pci_get_lnkwidth(cfg), 2);
  cfg[0x52] = 0x04 << 4;
  EXPECT_EQ(pci_get_lnkwidth(cfg), 8);
  // The walk must end although the entry points to itself; ID 0x10 gives bit 15.
  EXPECT_EQ(pci_get_caps(cfg), 1u << 15);

  // A node whose config is shorter than 256 bytes keeps no copy.
  std::string dev = qexTest::hostRoot() + "/sys/test-pci/0000:00:01.0";
  ASSERT_EQ(std::system(("mkdir -p '" + dev + "'").c_str()), 0);
  // Byte 8, the revision, is 0x01 here too, so the 0 expected below shows that the short config
  // was not used.
  qexTest::writeFile(dev + "/config", std::string(64, '\x01'));
  qexTest::writeFile(dev + "/vendor", "0x8086\n");
  // Tag 0x82 announces 0x0040 = 64 bytes of name, but 5 follow. The explicit length 8 keeps the
  // text after the zero byte, where a plain C string would end.
  qexTest::writeFile(dev + "/vpd", std::string("\x82\x40\x00" "short", 8));
  pci_node_t* node = pci_node_create();
  // The path is given without the host root, which the library puts in front. The first function
  // found fills the given node itself, so the checks read node and not a child.
  EXPECT_EQ(pci_node_scan(node, "/sys/test-pci"), 1);
  EXPECT_EQ(node->config, nullptr);
  EXPECT_EQ(node->caps, 0u);
  EXPECT_EQ(node->revision, 0);
  // Without a config the width stays 0, unlike the 2 for a config that lacks the PCI Express
  // capability.
  EXPECT_EQ(node->lnkwidth, 0);
  // No device file was written, so the ID reads 0xFFFF.
  EXPECT_EQ(node->device_id, 0xFFFF);
  EXPECT_STREQ(node->vpd_name, "short");  // cut at the bytes read
  EXPECT_EQ(node->vpd_tags, nullptr);
  pci_node_destroy(node);

  // The extended space (4096 bytes, as root reads it) keeps its first 256.
  std::string ext = qexTest::hostRoot() + "/sys/test-pci-ext/0000:00:02.0";
  ASSERT_EQ(std::system(("mkdir -p '" + ext + "'").c_str()), 0);
  std::string space(4096, '\0');
  std::copy(cfg, cfg + sizeof cfg, space.begin());
  space[8] = 0x05;  // revision
  space[0x100] = '\x0e';  // an extended capability beyond the kept part
  qexTest::writeFile(ext + "/config", space);
  qexTest::writeFile(ext + "/vendor", "0x8086\n");
  node = pci_node_create();
  EXPECT_EQ(pci_node_scan(node, "/sys/test-pci-ext"), 1);
  ASSERT_NE(node->config, nullptr);
  EXPECT_EQ(node->revision, 0x05);
  // If the extended capability were counted, ID 0x0e would add bit 13.
  EXPECT_EQ(node->caps, 1u << 15);
  EXPECT_EQ(node->lnkwidth, 8);
  EXPECT_EQ(std::memcmp(node->config, space.data(), 256), 0);
  pci_node_destroy(node);
}

}  // namespace
