/*
 * Checks the string parsing that takes a PCI address, a host number or an ata number out of sysfs
 * paths. The inputs are literal strings, so no files or links are needed. A part that is missing
 * or malformed shows as an empty address or as -1.
 */
#include <gtest/gtest.h>

#include <string>

#include "qexScsiHostPath.h"

namespace {

using namespace qexScsiHostPath;

TEST(ScsiHostPath, LastPciAddress) {
  struct Case {
    const char* target;
    const char* address;
  };
  // The last complete address wins: in the first row 0000:3a:00.0 is passed over for 0000:3b:00.0,
  // the one nearer the host.
  const Case cases[] = {
      {"../../devices/pci0000:3a/0000:3a:00.0/0000:3b:00.0/host0/scsi_host/host0", "0000:3b:00.0"},
      {"../../devices/pci0000:00/0000:00:17.0/ata1/host1/scsi_host/host1", "0000:00:17.0"},
      {"../../devices/pci0000:00/0000:00:17.0", "0000:00:17.0"},
      {"../../devices/platform/host3/scsi_host/host3", ""},
      {"../../devices/pci0000:00/host3", ""},
      // Four hex digits and a colon alone are no PCI address.
      {"../../devices/pci0000:3a/0000:3a:00.0/0000:3b", "0000:3a:00.0"},
      {"/0000:zz:00.0/host0", ""},
      {"/0000:3b:00.00/host0", ""},
      {"/0000:3b:00.0x/host0", ""},
      {"/0000:", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(lastPciAddress(c.target), c.address) << c.target;
}

TEST(ScsiHostPath, HostAndAtaNumbers) {
  EXPECT_EQ(hostNumber("/sys/class/scsi_host/host12"), 12);
  // Zero is a valid host number, which is why failure is -1.
  EXPECT_EQ(hostNumber("/sys/class/scsi_host/host0"), 0);
  EXPECT_EQ(hostNumber("/sys/class/scsi_host/port3"), -1);
  EXPECT_EQ(hostNumber("/sys/class/scsi_host/host"), -1);
  // Too large for a 32-bit int, so it must fail and not wrap to another host's number.
  EXPECT_EQ(hostNumber("/sys/class/scsi_host/host99999999999"), -1);
  // The whole path counts, however long.
  EXPECT_EQ(hostNumber(std::string(300, 'x') + "/host7"), 7);

  EXPECT_EQ(ataNumber("../../devices/pci0000:00/0000:00:17.0/ata3/host3/scsi_host/host3"), 3);
  EXPECT_EQ(ataNumber("../../devices/pci0000:3a/0000:3a:00.0/0000:3b:00.0/host0/scsi_host/host0"), -1);
  EXPECT_EQ(ataNumber("/ata_port/x"), -1);
}

}  // namespace
