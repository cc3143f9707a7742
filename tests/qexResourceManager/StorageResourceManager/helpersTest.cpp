// Storage table look-ups and helpers.
#include <gtest/gtest.h>

#include <cstring>

#include "qexStorageHelpers.h"
#include "qexStorageTables.h"
#include "qexUtils.h"

namespace {

// Checks the storage tables and the small helpers around them by calling them directly with
// literal inputs. The table tests first hold the rows themselves to structural rules, then query
// them by chipset and board and by drive model. The helper tests cover text cutting, ATA strings,
// the greatest common divisor and integer parsing. Several outputs are preloaded with a marker, so
// that a written result can be told from an untouched variable.
TEST(StorageTables, ShapeOfTheControllerTable) {
  int sataRaidRows = 0;
  for (const qexStorageHbaEntry& row : gStorageHbaList) {
    ASSERT_NE(nullptr, row.model);
    ASSERT_NE(nullptr, row.partNumber);
    // Exactly one family bit per row: a combined value such as 3 fails here, although a caller's
    // mask may combine bits.
    EXPECT_TRUE(row.familyFlags == 1 || row.familyFlags == 2 || row.familyFlags == 4) << row.model;
    if (row.familyFlags == QEX_FAMILY_SATA_RAID) {
      ++sataRaidRows;
      EXPECT_EQ(0x28268086u, row.chipsetID);
      EXPECT_EQ(0u, row.boardID);
    }
  }
  EXPECT_EQ(1, sataRaidRows);
  // A chipset's exact boards come before its any-board row.
  for (uint64_t i = 0; i < MAX_STORAGE_HBA_LIST; ++i)
    for (uint64_t j = i + 1; j < MAX_STORAGE_HBA_LIST; ++j)
      if (gStorageHbaList[i].chipsetID == gStorageHbaList[j].chipsetID) {
        // Only the last row of a chipset may carry board 0. In a top-down scan an earlier one
        // would hide the exact boards after it.
        EXPECT_NE(0u, gStorageHbaList[i].boardID) << gStorageHbaList[i].model;
      }
  // Three distinct part-number columns in every used drive row.
  for (const qexStorageDriveEntry& row : gStorageDriveList) {
    // An empty model marks an unused row, whose three columns may be equal.
    if (row.model[0] == '\0') continue;
    EXPECT_STRNE(row.partNumberFamily1, row.partNumberFamily2) << row.model;
    EXPECT_STRNE(row.partNumberFamily2, row.partNumberFamily3) << row.model;
    EXPECT_STRNE(row.partNumberFamily1, row.partNumberFamily3) << row.model;
  }
}

TEST(StorageTables, ControllerModelLookUp) {
  struct Case {
    uint64_t chipset, board;
    // Family bits to accept. 255 takes every family, and 0 still finds a row, so it does not act
    // as "no family".
    uint8_t mask;
    const char* model;  // null: none
    uint8_t flags;
  } cases[] = {
      {0x00971000, 0x12121734, 255, "PSAS CP400i SAS Controller", 2},
      {0x00971000, 0x99991000, 0, "SAS3008 PCI-Express Fusion-MPT SAS-3", 2},  // board-0 row
      {0x00971000, 0x99991000, 4, nullptr, 0},                              // family shares no bit
      {0x28268086, 0x12345678, 1, "Intel Lewisburg SATA RAID Controller", 1},
      {0x28268086, 0, 2, nullptr, 0},
      {0x028F9005, 0x08049005, 255, "Adaptec SmartRAID 3154-8e", 4},
      {0xA1828086, 0x12301734, 255, "Intel C620 series chipset SATA AHCI Controller", 2},
      {0xA1828086, 0x11111734, 255, nullptr, 0},
      {0x12345678, 0, 255, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.chipset) + " " + std::to_string(c.board));
    // The preset 99 shows that a failed look-up writes 0 to the flags instead of leaving them
    // alone.
    uint8_t flags = 99;
    const char* model = getStorageControllerModel(c.chipset, c.board, c.mask, &flags);
    if (c.model) {
      ASSERT_NE(nullptr, model);
      EXPECT_STREQ(c.model, model);
    } else {
      EXPECT_EQ(nullptr, model);
    }
    EXPECT_EQ(c.flags, flags);
  }
  // The flags argument is left out here, and only the presence of a model is checked.
  EXPECT_NE(nullptr, getStorageControllerModel(0x005D1000, 0x93631000, 2));
}

TEST(StorageTables, PartNumbers) {
  char out[64] = "untouched";
  EXPECT_EQ("D3307-A12", getHBAPartNumber(0x00971000, 0x12121734, out));
  EXPECT_STREQ("D3307-A12", out);
  // The first look-up overwrote the buffer, so the marker is put back before the miss.
  std::strcpy(out, "untouched");
  EXPECT_EQ("", getHBAPartNumber(0x00971000, 0x99991000, out));  // only the board-0 row matches
  EXPECT_STREQ("untouched", out);

  // The drive table has one part-number column per platform family, so the expected text depends
  // on the machine running the test; on any other family it is empty.
  std::string family = qexUtils::getPlatformFamily();
  std::string expected = family == "PLATFORMID00001"   ? "VQ-HD600-15K"
                         : family == "PLATFORMID00002" ? "38061510"
                         : family == "PLATFORMID00003" ? "S26361-F5531-L560"
                                                       : "";
  for (const char* model : {"  ST600MM0009 \n", "SEAGATE ST600MM0009"}) {
    // The look-up gets a writable array, since a string literal must not be modified.
    char text[64];
    std::strcpy(text, model);
    char part[33] = "";
    EXPECT_EQ(expected, getDiskPartNumber(text, part)) << model;
    if (!expected.empty()) {
      EXPECT_STREQ(expected.c_str(), part);
    }
  }
  char none[] = "NO SUCH DRIVE";
  EXPECT_EQ("", getDiskPartNumber(none));
  // Text that is empty once trimmed must not match the unused rows, whose model is empty too.
  char blank[] = "   ";
  EXPECT_EQ("", getDiskPartNumber(blank));
  EXPECT_EQ("", getDiskPartNumber(nullptr));
}

TEST(StorageHelpers, VendorID) {
  std::string out;
  // The vendor is the low 16 bits in lower-case hex without padding: 0x00971000 gives "1000",
  // 0x00000ABC gives "abc".
  getControllerVendorID(0x00971000, out);
  EXPECT_EQ("1000", out);
  getControllerVendorID(0x1234ABCD, out);
  EXPECT_EQ("abcd", out);
  getControllerVendorID(0x00000ABC, out);
  EXPECT_EQ("abc", out);
}

TEST(StorageHelpers, PciLocationInPath) {
  char path[] = "../../devices/pci0000:00/0000:00:17.0/ata3/host2/scsi_host/host2";
  char* p = strstr_pcilocation(path);
  ASSERT_NE(nullptr, p);
  // The result points at the slash before the location, and 13 is the length of "/0000:00:17.0".
  // The earlier "pci0000:00" must not match.
  EXPECT_EQ(0, std::strncmp(p, "/0000:00:17.0", 13));
  char none[] = "/sys/class/scsi_host/host0";
  EXPECT_EQ(nullptr, strstr_pcilocation(none));
  char shortTail[] = "/abcd";
  EXPECT_EQ(nullptr, strstr_pcilocation(shortTail));
  EXPECT_EQ(nullptr, strstr_pcilocation(nullptr));
}

TEST(StorageHelpers, AtaString) {
  // Offset 1 and length 3 count 16-bit words, so bytes 2 to 7 are read and each pair is swapped:
  // "oM" "ed" " l" becomes "Model " with its trailing space.
  const uint8_t data[] = {'x', 'x', 'o', 'M', 'e', 'd', ' ', 'l'};
  char dst[7] = {};
  EXPECT_EQ(0, get_ata_string(dst, data, 1, 3));
  EXPECT_STREQ("Model ", dst);
}

TEST(StorageHelpers, GcdAndIntegers) {
  EXPECT_EQ(10, compute_gcd(60, 10));
  EXPECT_EQ(5, compute_gcd(45, 10));
  EXPECT_EQ(10, compute_gcd(0, 10));
  EXPECT_EQ(7, compute_gcd(7, 0));
  EXPECT_EQ(1, compute_gcd(7, 10));
  // INT64_MIN % -1 overflows in C++, so this pair needs handling apart from the plain remainder
  // loop.
  EXPECT_EQ(-1, compute_gcd(INT64_MIN, -1));

  // Prefixes select the base, so "010" is octal 8. On failure the output keeps its preset 1, and
  // the status tells empty text, non-numeric text and the two overflow ranges apart, each by sign.
  struct Case {
    const char* text;
    int32_t status;
    int value;
  } cases[] = {{"42", 0, 42},          {"0xff", 0, 255},      {"010", 0, 8},    {"-5", 0, -5},
               {"12ab", -7, 1},        {"", -6, 1},           {"abc", -7, 1},   {"4294967296", -5, 1},
               {"-4294967296", -4, 1}, {"99999999999999999999", -2, 1}, {"-99999999999999999999", -1, 1}};
  for (const Case& c : cases) {
    int out = 1;
    EXPECT_EQ(c.status, string_to_int(c.text, out)) << c.text;
    EXPECT_EQ(c.value, out) << c.text;
  }
  int out = 3;
  EXPECT_EQ(-6, string_to_int(nullptr, out));
}

}  // namespace
