// The device supplements on the product's I/O matrix of the default host.
#include <gtest/gtest.h>

#include "FCDeviceInfo.h"
#include "GPUInfo.h"
#include "NICDeviceInfo.h"
#include "NVMeControllerInfo.h"
#include "ioCardsData.h"
#include "ioMatrixPlugin.h"
#include "qexFCIOMatrixInterface.h"
#include "qexGPUIOMatrixInterface.h"
#include "qexNICIOMatrixInterface.h"
#include "qexNvmeIOMatrixInterface.h"

using qexTest::ioRow;

namespace {

class IOMatrixSupplement : public ::testing::Test {
 protected:
  // Runs once before the first test of this fixture. The matrix lives in the ioCardsData
  // singleton, so the tests share one load.
  static void SetUpTestSuite() { ASSERT_EQ(ioCardsData::getInstance()->loadAndPopulateIOMatrixFromCSV(), 0); }
};

struct PciCase {
  const char* what;
  std::string vendor, device, subVendor, subDevice;
  std::string model, partNumber;  // expected afterwards
};

// Works for any record type with these field names. The preset model and part number make an
// untouched record recognisable after the look-up.
template <class Record>
Record discovered(const PciCase& c) {
  Record r;
  r.vendorID = c.vendor;
  r.deviceID = c.device;
  r.subVendorID = c.subVendor;
  r.subDeviceID = c.subDevice;
  r.model = "as discovered";
  r.partNumber = "discovered part";
  return r;
}

// Must equal the texts that discovered() sets, or the cases expecting no change would fail.
const char* const kKept = "as discovered";
const char* const kKeptPart = "discovered part";

// Runs every case through the supplement on a freshly discovered record.
template <class Record, class Supplement, size_t N>
void expectSupplements(const PciCase (&cases)[N], void (Supplement::*supplement)(Record&)) {
  // The record type, the supplement class and N are deduced from the arguments, so a test passes
  // just its cases and a method. One supplement object serves all cases, but each case gets a new
  // record, so no value carries over in it.
  Supplement s;
  for (const auto& c : cases) {
    Record r = discovered<Record>(c);
    (s.*supplement)(r);
    EXPECT_EQ(r.model, c.model) << c.what;
    EXPECT_EQ(r.partNumber, c.partNumber) << c.what;
    EXPECT_EQ(r.vendorID, c.vendor) << c.what;  // identifiers untouched
  }
}

}  // namespace

TEST_F(IOMatrixSupplement, EthernetAdaptersAreKeyedByLowerCasedIdentifiers) {
  // The key is the four identifiers joined in the order vendor, device, subvendor, subdevice:
  // 8086, 1572, 8086 and 0007 give 8086157280860007. A card supported on no platform ends like an
  // unknown one, with the discovered values kept.
  const PciCase cases[] = {
      {"X710 of the default host", "8086", "1572", "8086", "0007",
       "Intel Ethernet Converged Network Adapter X710-DA2 2x10GbE SFP+", "A3C40190-SP"},
      {"on-board X722 of the default host, upper case", "8086", "37D2", "8086", "37D2",
       "Intel Ethernet Connection X722 2x10GbE (on-board)", "A3C40188-SP"},
      {"card supported on no platform", "8086", "10fb", "8086", "7a11", kKept, kKeptPart},
      {"unknown card", "8086", "1572", "8086", "9999", kKept, kKeptPart},
      {"identifiers not read", "", "", "", "", kKept, kKeptPart},
      {"FC card's identifiers", "10df", "e300", "10df", "e310", "Emulex LPe32002-M2 2x32Gb Fibre Channel HBA",
       "A3C40195-SP"},  // the look-up is by key only
  };
  expectSupplements(cases, &qexNICIOMatrixInterface::supplementAdditionalNICProperties);
}

TEST_F(IOMatrixSupplement, FibreChannelAdaptersAreKeyedByLowerCasedIdentifiers) {
  // The upper-case row finds its entry although the record must still read "10DF" afterwards:
  // lower-casing applies to the key, not to the record.
  const PciCase cases[] = {
      {"LPe32002 of the default host", "10df", "e300", "10df", "e310", "Emulex LPe32002-M2 2x32Gb Fibre Channel HBA",
       "A3C40195-SP"},
      {"upper case", "10DF", "E300", "10DF", "E310", "Emulex LPe32002-M2 2x32Gb Fibre Channel HBA", "A3C40195-SP"},
      {"QLogic", "1077", "2261", "1077", "029b", "QLogic QLE2692 2x16Gb Fibre Channel HBA", "A3C40184-SP"},
      {"unknown subsystem", "10df", "e300", "10df", "e311", kKept, kKeptPart},
      {"identifiers not read", "", "", "", "", kKept, kKeptPart},
  };
  expectSupplements(cases, &qexFCIOMatrixInterface::supplementAdditionalFCProperties);
}

TEST_F(IOMatrixSupplement, GpusAreKeyedByIdentifiersAsTheyAre) {
  // No lower-casing here: 10DE1EB810DE12A2 finds nothing, while the same identifiers in lower case
  // give the T4.
  const PciCase cases[] = {
      {"T4 of the default host", "10de", "1eb8", "10de", "12a2", "NVIDIA Tesla T4 16GB PCIe", "A3C40203-SP"},
      {"A100", "10de", "20f1", "10de", "145f", "NVIDIA A100 40GB PCIe", "A3C40228-SP"},
      {"upper case is another key", "10DE", "1EB8", "10DE", "12A2", kKept, kKeptPart},
      {"identifiers not read", "", "", "", "", kKept, kKeptPart},
  };
  expectSupplements(cases, &qexGPUIOMatrixInterface::supplementAdditionalGPUProperties);
}

TEST_F(IOMatrixSupplement, NvmeDrivesAreKeyedByTheirModelNumber) {
  // capacity, protocol and media are expected from the matrix row. Where no row is found they stay
  // 0 and empty, even though the drive itself reported its capacity.
  struct Case {
    const char* what;
    std::string modelNumber;
    std::string model, partNumber;
    int64_t capacity;
    std::string protocol, media;
  } cases[] = {
      {"vendor model number", "SAMSUNG MZQL2960HCJR-00A07", "Samsung PM9A3 960GB NVMe U.2 SSD", "A3C40245-SP",
       960197124096, "NVMe", "SSD"},
      {"platform model number", "SAMSUNG MZQL2960HCJR-00AQX", "Samsung PM9A3 960GB NVMe U.2 SSD", "A3C40245-SP",
       960197124096, "NVMe", "SSD"},
      {"one model number for both", "Micron_7450_MTFDKCC960TFR", "Micron 7450 PRO 960GB NVMe U.3 SSD",
       "A3C40251-SP", 960197124096, "NVMe", "SSD"},
      {"other case", "samsung mzql2960hcjr-00a07", kKept, kKeptPart, 0, "", ""},
      {"unknown drive", "SAMSUNG MZQL23T8HCLS-00A07", kKept, kKeptPart, 0, "", ""},
      {"model number not read", "", kKept, kKeptPart, 0, "", ""},
  };
  qexNvmeIOMatrixInterface supplement;
  for (const auto& c : cases) {
    NVMeControllerInfo r;
    r.setBasicProperties(c.modelNumber, "S64HNE0R", "GDC5302Q", "Samsung", 960197124096);
    // Set after setBasicProperties, so the markers hold whatever that call does to these two
    // fields.
    r.model = kKept;
    r.partNumber = kKeptPart;
    supplement.supplementAdditionalNvmeProperties(r);
    EXPECT_EQ(r.model, c.model) << c.what;
    EXPECT_EQ(r.partNumber, c.partNumber) << c.what;
    EXPECT_EQ(r.getCapacityBytes(), c.capacity) << c.what;
    EXPECT_EQ(r.getProtocolName(), c.protocol) << c.what;
    EXPECT_EQ(r.getMediaType(), c.media) << c.what;
    EXPECT_EQ(r.getModelNumber(), c.modelNumber) << c.what;
    // The detected capacity is kept apart from the one of the matrix, and the supplement must not
    // change it.
    EXPECT_EQ(r.getCapacityBytesDetected(), 960197124096) << c.what;
  }
}

// The look-ups on row objects that the product's matrix does not hold.
TEST_F(IOMatrixSupplement, CapacityAndPlatformSupportOfAnyRow) {
  // Lets the test load rows of its own choice. ioRow takes pairs of entry number and text that
  // replace parts of a default row, whose key is 8086157280860007.
  qexTest::ioMatrixPlugin plugin;
  ASSERT_TRUE(plugin.ready());
  struct Case {
    std::string capacity;
    long expected;
  } capacities[] = {
      {"960197124096", 960197124096}, {"  42", 42}, {"12abc", 12}, {"abc", 0}, {"-5", -5}, {"", 0},
  };
  qexNvmeIOMatrixInterface nvme;
  for (const auto& c : capacities) {
    ASSERT_EQ(plugin.load(ioRow({{4, "M"}, {11, "NVMe"}, {12, c.capacity}})), 0);
    // Starting at 7 separates a written 0, as for "abc", from a variable that was not touched.
    long capacity = 7;
    nvme.getNvmeCapacityBytes(plugin.find("M"), capacity);
    EXPECT_EQ(capacity, c.expected) << "[" << c.capacity << "]";
  }
  ASSERT_EQ(plugin.load(ioRow()), 0);  // a NIC row has no capacity entry
  long capacity = 7;
  // With no capacity entry in the row the caller's variable keeps its value, so callers must set
  // it beforehand.
  nvme.getNvmeCapacityBytes(plugin.find("8086157280860007"), capacity);
  EXPECT_EQ(capacity, 7);

  struct Support {
    std::string text;
    bool supported;
  } supports[] = {{"0", false}, {"", true}, {"1", true}, {"00", true}, {" 0", true}};
  // The entry is compared as text, not as a number: only exactly "0" means unsupported, while
  // "00", " 0" and an empty entry count as supported.
  for (const auto& s : supports) {
    ASSERT_EQ(plugin.load(ioRow({{8, s.text}})), 0);
    EXPECT_EQ(nvme.getIOPlatformSupport(plugin.find("8086157280860007")), s.supported) << "[" << s.text << "]";
  }
}
