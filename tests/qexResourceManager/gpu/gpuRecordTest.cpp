/*
 * Checks how a GPU record renders as inventory JSON and how the process-wide store hands records
 * over. The record tests start from either a default record or the filled one that discovered()
 * builds, then compare the rendered members or the getters. The store test tells its records apart
 * by serial number alone. Its steps share one store, so they depend on their order: the first read
 * expects that nothing in the process has saved an inventory yet.
 */
#include <gtest/gtest.h>

#include <json/json.h>

#include "GPUInfo.h"
#include "qexGPUInventoryManager.h"

namespace {

GPUInfo discovered(const std::string& serial) {
  GPUInfo r;
  r.model = "NVIDIA Tesla T4 16GB PCIe";
  r.partNumber = "A3C40203";
  r.pciAddress = "0000:af:00.0";
  r.description = "PCI 0000:af:00.0 r001u01p1i04";
  r.physicalLocation = "0123456789ABCDEF";
  r.vendorID = "10de";
  // In order: serial number, manufacturer, total cores, maximum speed in MHz, interface name,
  // instruction set, processor type and architecture. Several are plain texts, so the compiler
  // would not notice two of them swapped.
  r.setBasicProperties(serial, "NVIDIA Corporation", 0, 1590, "Graphics Processing Unit", "OEM", "GPU", "OEM");
  r.status.state = QEX_STATE_ONLINE;
  r.status.health = QEX_HEALTH_OK;
  return r;
}

TEST(GPURecord, NewRecordRendersEmptyTextsAndUnknownStatus) {
  GPUInfo r;
  EXPECT_EQ(r.getDeviceClass(), "GPU");
  EXPECT_EQ(r.formFactor, -1);
  Json::Value j = r.getGPUInstanceInfoJson();
  EXPECT_EQ(j["TotalCores"].asInt(), 0);
  EXPECT_TRUE(j["MaxSpeedMHZ"].isUInt());
  EXPECT_EQ(j["MaxSpeedMHZ"].asUInt(), 0u);
  for (const char* key : {"ProcessorType", "Manufacturer", "InstructionSet", "Model", "Name"}) {
    // The type is checked as well because a missing member reads as null, and asString of null is
    // empty too.
    EXPECT_TRUE(j[key].isString() && j[key].asString().empty()) << key;
  }
  EXPECT_EQ(j["Status"]["State"].asString(), "Unknown");
  EXPECT_EQ(j["Status"]["Health"].asString(), "Unknown");
  ASSERT_EQ(j["Oem"].size(), 4u);
  for (const char* key : {"PhysicalLocation", "SerialNumber", "PartNumber", "Description"}) {
    EXPECT_TRUE(j["Oem"][key].isString() && j["Oem"][key].asString().empty()) << key;
  }
  // Reading a missing key through the non-const operator[] adds it, so this count, taken after the
  // reads, would also grow for a key the record did not render: 2 numbers, 5 texts, Status and Oem
  // make 9.
  EXPECT_EQ(j.size(), 9u);
}

TEST(GPURecord, DiscoveredRecordRendersItsFieldsAndNoOthers) {
  Json::Value j = discovered("S1").getGPUInstanceInfoJson();
  EXPECT_EQ(j["Name"].asString(), "Graphics Processing Unit");
  EXPECT_EQ(j["ProcessorType"].asString(), "GPU");
  EXPECT_EQ(j["InstructionSet"].asString(), "OEM");
  EXPECT_EQ(j["TotalCores"].asInt(), 0);
  EXPECT_EQ(j["MaxSpeedMHZ"].asUInt(), 1590u);
  EXPECT_EQ(j["Manufacturer"].asString(), "NVIDIA Corporation");
  EXPECT_EQ(j["Model"].asString(), "NVIDIA Tesla T4 16GB PCIe");
  EXPECT_EQ(j["Status"]["State"].asString(), "Online");
  EXPECT_EQ(j["Status"]["Health"].asString(), "OK");
  EXPECT_EQ(j["Oem"]["Description"].asString(), "PCI 0000:af:00.0 r001u01p1i04");
  EXPECT_EQ(j["Oem"]["PhysicalLocation"].asString(), "0123456789ABCDEF");
  EXPECT_EQ(j["Oem"]["SerialNumber"].asString(), "S1");
  EXPECT_EQ(j["Oem"]["PartNumber"].asString(), "A3C40203");
  // The PCI address, identities, architecture and form factor stay out.
  EXPECT_EQ(j.size(), 9u);
  EXPECT_EQ(j["Oem"].size(), 4u);
}

TEST(GPURecord, StatusOutsideTheTablesReadsUnknown) {
  // A default record already reads Unknown, so both fields are set to values that have no text of
  // their own.
  GPUInfo r;
  r.status.state = static_cast<QEX_RESOURCE_STATE>(200);
  r.status.health = static_cast<QEX_RESOURCE_HEALTH>(9);
  Json::Value j = r.getGPUInstanceInfoJson();
  EXPECT_EQ(j["Status"]["State"].asString(), "Unknown");
  EXPECT_EQ(j["Status"]["Health"].asString(), "Unknown");
}

TEST(GPURecord, BasicPropertiesLeaveTheOtherFieldsAlone) {
  GPUInfo r = discovered("S1");
  // The values differ from one another and from those of discovered(), so a swapped or skipped
  // argument shows in the getters below.
  r.setBasicProperties("S2", "M", 7, 100, "N", "I", "T", "A");
  EXPECT_EQ(r.serialNumber, "S2");
  EXPECT_EQ(r.getTotalCores(), 7);
  EXPECT_EQ(r.getMaxSpeedMHZ(), 100u);
  EXPECT_EQ(r.getInterfaceName(), "N");
  EXPECT_EQ(r.getInstructionSet(), "I");
  EXPECT_EQ(r.getProcessorType(), "T");
  EXPECT_EQ(r.getProcessorArchitecture(), "A");
  EXPECT_EQ(r.model, "NVIDIA Tesla T4 16GB PCIe");
  EXPECT_EQ(r.partNumber, "A3C40203");
  EXPECT_EQ(r.pciAddress, "0000:af:00.0");
  EXPECT_EQ(r.vendorID, "10de");
  EXPECT_EQ(r.status.state, QEX_STATE_ONLINE);
}

// One store for the process: the test walks it through its life in order.
TEST(GPUStore, EveryTransferIsACopy) {
  qexGPUInventoryManager* store = qexGPUInventoryManager::getInstance();
  EXPECT_EQ(store, qexGPUInventoryManager::getInstance());
  // Starts with a stale record to show that reading an empty store clears the caller's list.
  std::vector<GPUInfo> out{discovered("stale")};
  store->getInventory(out);
  EXPECT_TRUE(out.empty()) << "nothing saved yet";

  std::vector<GPUInfo> two{discovered("A"), discovered("B")};
  store->saveInventory(two);
  two[0].serialNumber = "changed after saving";
  store->getInventory(out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].serialNumber, "A");
  EXPECT_EQ(out[1].serialNumber, "B");
  out[1].serialNumber = "changed by the caller";
  std::vector<GPUInfo> again;
  store->getInventory(again);
  EXPECT_EQ(again[1].serialNumber, "B");

  // Has to come before the next save: the backup keeps A and B while the store moves on to C.
  store->backupInventory();
  store->saveInventory({discovered("C")});
  std::vector<GPUInfo> backup;
  store->getBackupInventory(backup);
  ASSERT_EQ(backup.size(), 2u);
  EXPECT_EQ(backup[0].serialNumber, "A");

  store->saveInventory({});
  store->getInventory(out);
  EXPECT_TRUE(out.empty()) << "an empty list empties the store";
}

}  // namespace
