// The storage records: their event and inventory documents, the debug-only
// enclosure keys, and the copy rules (volume states cloned, event state kept).
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "qexDiskInfo.h"
#include "qexLogicalDiskExtInfo.h"
#include "qexLogicalDiskInfo.h"
#include "qexLogger.h"
#include "qexStorageControllerInfo.h"
#include "qexStorageEnclosureInfo.h"

namespace {

// Builds storage records, compares the two JSON documents of each with expected text, then checks
// their lists and copying. A table pairs a maker function with both expected strings, and one loop
// sends expected and actual values through the same writer, so spacing and key order do not
// matter. Enclosure texts depend on the log level, which is read while the table is being built.
// The volume copy test uses a state class that counts its live objects, to expose shared or leaked
// states.
bool debugOn() { return CoreLogging::Logger::getInstance()->getDebugLoglevel() == 1; }

// Text that does not parse fails the running test without ending it, and the message carries the
// parser's error and the text. The word "null" parses to a JSON null, which is how a case expects
// no document.
Json::Value parse(const std::string& text) {
  Json::Value v;
  Json::CharReaderBuilder b;
  std::string err;
  // newCharReader returns a raw pointer that the caller owns.
  std::unique_ptr<Json::CharReader> r(b.newCharReader());
  EXPECT_TRUE(r->parse(text.data(), text.data() + text.size(), &v, &err)) << err << text;
  return v;
}

// Compared as one-line text: integer and unsigned values of one number print
// alike, and members come out in key order.
std::string text(const Json::Value& v) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  return Json::writeString(w, v);
}

// Enclosure OEM object with the keys debug logging adds.
std::string enclosureOem(int box, const std::string& loc, int bays, int segments) {
  // The location is pasted in without escaping, so it must hold no quotes or backslashes.
  std::string s = "{\"Box\":" + std::to_string(box) + ",\"PhysicalLocation\":\"" + loc + "\"";
  if (debugOn()) s += ",\"BayCount\":" + std::to_string(bays) + ",\"SegmentCount\":" + std::to_string(segments);
  return s + "}";
}

// One row of the document test. The maker is a function, so the record is created when the loop
// reaches its case, while the expected strings are already fixed when the table is built.
struct RecordCase {
  const char* name;
  std::function<std::unique_ptr<qexInventoryBase>()> make;
  std::string variableData;
  std::string inventoryData;  // "null" for a JSON null
};

// Each text field gets a different value, so two swapped fields would show up. Device name,
// chipset ID and state are set as well, but the expected document leaves them out.
std::unique_ptr<qexInventoryBase> filledController() {
  auto c = std::make_unique<qexStorageControllerInfo>();
  c->setModel("M");
  c->setSerialNumber("S");
  c->setPartNumber("P");
  c->setFirmwareVersion("F");
  c->setProtocol("SAS/SATA");
  c->setManufacturer("Maker");
  c->setPhysicalLocation("0123456789ABCDEF");
  c->setDescription("PCI 0000:3b:00.0");
  c->setEventInfoString("why");
  c->setDeviceName("not shown");
  c->setChipsetID(7);
  c->setState(QEX_STATE_RUNNING);
  return c;
}

std::unique_ptr<qexInventoryBase> bigDrive() {
  auto d = std::make_unique<qexDiskInfo>();
  d->setSerialNumber("SN");
  d->setModel("ST600MM0009");
  // This is 2^64 - 1, the largest unsigned 64-bit value; passed through a signed type it would
  // print as -1.
  d->setCapacityBytes(18446744073709551615ull);
  d->setSlot("2");
  d->setPhysicalLocation("L");
  d->setOSDeviceName("/dev/sg0");
  d->setEventInfoString("E");
  return d;
}

// The RAID level comes out under "VolumeType", and the description must not come out at all. With
// an empty list the "Drives" key is missing altogether, rather than holding an empty array.
std::unique_ptr<qexInventoryBase> volumeWith(std::vector<std::string> drives) {
  auto v = std::make_unique<qexLogicalDiskInfo>();
  v->setDurableName("D");
  v->setRAIDLevel("RAID1");
  // 2^63 is one more than a signed 64-bit integer can hold.
  v->setCapacityBytes(9223372036854775808ull);
  v->setPhysicalDiskVector(drives);
  v->setDeviceName("/dev/sde");
  v->setHostControllerPhysicalLocation("H");
  v->setDescription("not shown");
  return v;
}

// This record has both documents. State and health appear only in the inventory one, under
// "Status".
std::unique_ptr<qexInventoryBase> enclosure() {
  auto e = std::make_unique<qexStorageEnclosureInfo>();
  e->setModel("8 SFF");
  e->setSerialNumber("ES");
  e->setBox(1);
  e->setBayCount(8);
  e->setSegmentCount(2);
  e->setPhysicalLocation("EL");
  e->setState(QEX_STATE_RUNNING);
  e->setHealth(QEX_HEALTH_OK);
  // The event state differs from the state on purpose: "Running" in the expected inventory shows
  // that the ordinary state is the one reported.
  e->setEventState(QEX_STATE_FAILED);
  return e;
}

// Data part of a drive with nothing set, shared by the fresh drive and the member drive cases. The
// unset slot is the text "-1", while the capacity is the number 0.
const char kEmptyDriveData[] =
    "{\"SerialNumber\":\"\",\"PartNumber\":\"\",\"Model\":\"\",\"CapacityBytes\":0,\"Protocol\":\"\","
    "\"MediaType\":\"\",\"Revision\":\"\",\"Manufacturer\":\"\",\"Oem\":{\"Slot\":\"-1\",\"PhysicalLocation\":\"\"}}";

// Small parts such as a status or a location answer with a bare object; whole records wrap theirs
// in "Type", "EventInfo" and "Data". A new record class needs a row here with both of its
// documents.
std::vector<RecordCase> cases() {
  return {
      {"status part fresh", [] { return std::make_unique<qexStatusInfo>(); },
       "{\"State\":\"Unknown\",\"Health\":\"Unknown\"}", "{\"State\":\"Unknown\",\"Health\":\"Unknown\"}"},
      {"status out of range reads Unknown",
       [] {
         // The casts let numbers without a name into the enums; they must read as Unknown.
         auto s = std::make_unique<qexStatusInfo>();
         s->setState(static_cast<QEX_RESOURCE_STATE>(25));
         s->setHealth(static_cast<QEX_RESOURCE_HEALTH>(200));
         return s;
       },
       "{\"State\":\"Unknown\",\"Health\":\"Unknown\"}", "{\"State\":\"Unknown\",\"Health\":\"Unknown\"}"},
      {"drive status part", [] { return std::make_unique<qexDiskStatusInfo>(); },
       "{\"State\":\"Unknown\",\"Health\":\"Unknown\"}", "null"},
      {"controller location part", [] { return std::make_unique<qexIOControllerPhyLoc>(); },
       "{\"PhysicalLocation\":\"\",\"Description\":\"\"}", "null"},
      {"drive location part", [] { return std::make_unique<qexDiskPhyLoc>(); },
       "{\"Slot\":\"-1\",\"PhysicalLocation\":\"\"}", "null"},
      {"enclosure OEM part", [] { return std::make_unique<qexStorageEnclosureOEMInfo>(); },
       enclosureOem(-1, "", 0, 0), enclosureOem(-1, "", 0, 0)},
      {"volume OEM part", [] { return std::make_unique<qexLogicalDiskOEMInfo>(); },
       "{\"DeviceName\":\"\",\"HostControllerPhysicalLocation\":\"\"}", "null"},
      {"port", [] { return std::make_unique<qexStorageControllerPortInfo>(); }, "null", "null"},
      {"controller fresh", [] { return std::make_unique<qexStorageControllerInfo>(); },
       "{\"Type\":\"Controller\",\"EventInfo\":\"\",\"Data\":{\"Model\":\"\",\"SerialNumber\":\"\",\"PartNumber\":\"\","
       "\"FirmwareVersion\":\"\",\"Protocol\":\"\",\"Manufacturer\":\"\",\"Oem\":{\"PhysicalLocation\":\"\","
       "\"Description\":\"\"}}}",
       "null"},
      {"controller filled", filledController,
       "{\"Type\":\"Controller\",\"EventInfo\":\"why\",\"Data\":{\"Model\":\"M\",\"SerialNumber\":\"S\","
       "\"PartNumber\":\"P\",\"FirmwareVersion\":\"F\",\"Protocol\":\"SAS/SATA\",\"Manufacturer\":\"Maker\","
       "\"Oem\":{\"PhysicalLocation\":\"0123456789ABCDEF\",\"Description\":\"PCI 0000:3b:00.0\"}}}",
       "null"},
      {"drive fresh", [] { return std::make_unique<qexDiskInfo>(); },
       std::string("{\"Type\":\"Drive\",\"EventInfo\":\"\",\"Data\":") + kEmptyDriveData + "}", "null"},
      {"drive capacity above 2^63", bigDrive,
       "{\"Type\":\"Drive\",\"EventInfo\":\"E\",\"Data\":{\"SerialNumber\":\"SN\",\"PartNumber\":\"\","
       "\"Model\":\"ST600MM0009\",\"CapacityBytes\":18446744073709551615,\"Protocol\":\"\",\"MediaType\":\"\","
       "\"Revision\":\"\",\"Manufacturer\":\"\",\"Oem\":{\"Slot\":\"2\",\"PhysicalLocation\":\"L\"}}}",
       "null"},
      {"volume without drives", [] { return volumeWith({}); },
       "{\"Type\":\"Volume\",\"EventInfo\":\"\",\"Data\":{\"DurableName\":\"D\",\"VolumeType\":\"RAID1\","
       "\"CapacityBytes\":9223372036854775808,\"Oem\":{\"DeviceName\":\"/dev/sde\","
       "\"HostControllerPhysicalLocation\":\"H\"}}}",
       "null"},
      {"volume with drives", [] { return volumeWith({"A", "B"}); },
       "{\"Type\":\"Volume\",\"EventInfo\":\"\",\"Data\":{\"DurableName\":\"D\",\"VolumeType\":\"RAID1\","
       "\"CapacityBytes\":9223372036854775808,\"Drives\":[\"A\",\"B\"],\"Oem\":{\"DeviceName\":\"/dev/sde\","
       "\"HostControllerPhysicalLocation\":\"H\"}}}",
       "null"},
      {"enclosure", enclosure,
       "{\"Type\":\"StorageEnclosure\",\"EventInfo\":\"\",\"Data\":{\"FirmwareVersion\":\"\",\"Model\":\"8 SFF\","
       "\"Type\":\"\",\"PartNumber\":\"\",\"SerialNumber\":\"ES\",\"Oem\":" +
           enclosureOem(1, "EL", 8, 2) + "}}",
       "{\"FirmwareVersion\":\"\",\"Model\":\"8 SFF\",\"Type\":\"\",\"PartNumber\":\"\",\"SerialNumber\":\"ES\","
       "\"Status\":{\"State\":\"Running\",\"Health\":\"OK\"},\"Oem\":" +
           enclosureOem(1, "EL", 8, 2) + "}"},
      {"volume with member drive records",
       [] {
         auto x = std::make_unique<qexLogicalDiskExtInfo>();
         x->logicalDiskInfo.setDurableName("D");
         // The volume's own list holds this name, but the expected "Drives" array holds the member
         // records in its place.
         std::string a = "not shown";
         x->logicalDiskInfo.addPhysicalDisk(a);
         // Two default drives give two copies of the empty drive data, so the array follows this
         // list and not the single name above.
         x->physicalDiskInfoList.resize(2);
         return x;
       },
       std::string("{\"Type\":\"Volume\",\"EventInfo\":\"\",\"Data\":{\"DurableName\":\"D\",\"VolumeType\":\"\","
                   "\"CapacityBytes\":0,\"Drives\":[") +
           kEmptyDriveData + "," + kEmptyDriveData +
           "],\"Oem\":{\"DeviceName\":\"\",\"HostControllerPhysicalLocation\":\"\"}}}",
       "null"},
  };
}

TEST(StorageRecords, DocumentsOfEachRecord) {
  for (const RecordCase& c : cases()) {
    // Names the case in each failure message, since all cases share the same two checks.
    SCOPED_TRACE(c.name);
    std::unique_ptr<qexInventoryBase> record = c.make();
    // The call goes through the base pointer, so the record's own override must answer.
    EXPECT_EQ(text(parse(c.variableData)), text(record->getVariableData()));
    EXPECT_EQ(text(parse(c.inventoryData)), text(record->getInventoryData()));
  }
}

TEST(StorageRecords, CapacityStaysUnsigned) {
  std::unique_ptr<qexInventoryBase> drive = bigDrive();
  // The document test compares printed text; this one asks the JSON value itself. A double cannot
  // hold 2^64 - 1 and would round it to 2^64, so a detour through floating point fails here.
  Json::Value cap = drive->getVariableData()["Data"]["CapacityBytes"];
  EXPECT_TRUE(cap.isUInt64());
  EXPECT_EQ(18446744073709551615ull, cap.asUInt64());
}

TEST(StorageRecords, PartReachedThroughItsBaseAnswersForTheRecord) {
  qexDiskInfo drive;
  drive.setSerialNumber("X");
  // A reference keeps the whole drive behind the part. The call must give the full drive document,
  // not the small slot and location object that the part gives on its own.
  qexDiskPhyLoc& location = drive;
  EXPECT_EQ("Drive", location.getVariableData()["Type"].asString());
  EXPECT_EQ(drive.getPDVarData(), drive.getVariableData()["Data"]);
}

TEST(StorageRecords, ControllerPortList) {
  qexStorageControllerInfo c;
  for (const char* name : {"A", "B", "C"}) {
    qexStorageControllerPortInfo p;
    p.setOSInstanceName(name);
    c.addControllerPort(p);
  }
  // Changing the fetched port must not reach the stored one; a change takes effect only through
  // setControllerPort.
  qexStorageControllerPortInfo copy = c.getControllerPort(1);
  copy.setDriverName("changed");
  EXPECT_EQ("", c.getControllerPort(1).getDriverName());
  // Later ports move down by one: A, B, C becomes B, C, so indexes held from before the deletion
  // are stale.
  c.deleteControllerPort(0);
  ASSERT_EQ(2u, c.getControllerPortListSize());
  EXPECT_EQ("B", c.getControllerPort(0).getOSInstanceName());
  EXPECT_EQ("C", c.getControllerPort(1).getOSInstanceName());
  // Past the end: nothing changes and a default record is read.
  c.deleteControllerPort(5);
  // Setting past the end must not append or grow the list, so the size stays 2.
  c.setControllerPort(5, copy);
  EXPECT_EQ(2u, c.getControllerPortListSize());
  EXPECT_EQ(-1, c.getControllerPort(9).getATADeviceNumber());
  copy.setState(QEX_STATE_OFFLINE);
  copy.setLastRecoveryTimestamp(99);
  // Index 1 is the last valid one here, and the whole record is replaced, state and timestamp
  // included.
  c.setControllerPort(1, copy);
  EXPECT_EQ(99, c.getControllerPort(1).getLastRecoveryTimestamp());
  EXPECT_EQ(QEX_STATE_OFFLINE, c.getControllerPort(1).getState());
  c.clearControllerPortList();
  EXPECT_EQ(0u, c.getControllerPortListSize());
  EXPECT_TRUE(c.getControllerPortVector().empty());
}

// Controllers and drives take the event status along when copied, by assignment as well as by
// construction. Volumes follow another rule, tested further down.
TEST(StorageRecords, ControllerAndDriveCopiesCarryEventStatus) {
  qexStorageControllerInfo a;
  a.setEventState(QEX_STATE_FAILED);
  a.setEventHealth(QEX_HEALTH_CRITICAL);
  qexStorageControllerPortInfo p;
  p.setOSInstanceName("/sys/class/scsi_host/host0");
  a.addControllerPort(p);
  qexStorageControllerInfo b;
  b = a;
  EXPECT_EQ(QEX_STATE_FAILED, b.getEventState());
  EXPECT_EQ(QEX_HEALTH_CRITICAL, b.getEventHealth());
  EXPECT_EQ("/sys/class/scsi_host/host0", b.getControllerPort(0).getOSInstanceName());
  qexDiskInfo d;
  d.setEventState(QEX_STATE_OFFLINE);
  qexDiskInfo e(d);
  EXPECT_EQ(QEX_STATE_OFFLINE, e.getEventState());
  // Nothing set these two fields, so the copy must show the defaults: no open handle and no
  // preference decided.
  EXPECT_EQ(-1, e.getOSSGHandle());
  EXPECT_EQ(TRISTATE_UNDECIDED, e.getPreferSCModelNumber());
}

// A consistency-check state that counts its live objects.
class CountedState : public qexLogicalDiskConsistencyCheckStateBase {
 public:
  CountedState() { ++live; }
  // Written by hand because a generated copy constructor would not count the new object, while the
  // destructor would still subtract it.
  CountedState(const CountedState& o) : qexLogicalDiskConsistencyCheckStateBase(), value(o.value) { ++live; }
  ~CountedState() override { --live; }
  // The caller owns the returned object.
  qexLogicalDiskConsistencyCheckStateBase* clone() const override { return new CountedState(*this); }
  int value = 0;
  // A plain int, so states must be created and destroyed on one thread.
  static int live;
};
int CountedState::live = 0;

// The cast is unchecked: the pointer must be non-null and come from a CountedState.
int valueOf(qexLogicalDiskConsistencyCheckStateBase* s) { return static_cast<CountedState*>(s)->value; }

// Copying a volume clones its consistency-check states but leaves the event status behind: a newly
// constructed copy starts at Unknown, and an assigned volume keeps the event status it had. The
// inner block destroys all volumes before the final count.
TEST(StorageRecords, VolumeCopyRules) {
  {
    qexLogicalDiskInfo source;
    // Creates a current and a previous state, hence the count of 2 below.
    source.initializeConsistencyCheckState<CountedState>();
    static_cast<CountedState*>(source.getCurrentCCState())->value = 7;
    source.setState(QEX_STATE_ONLINE);
    source.setEventState(QEX_STATE_FAILED);
    source.setEventHealth(QEX_HEALTH_CRITICAL);
    EXPECT_EQ(2, CountedState::live);

    auto copy = std::make_unique<qexLogicalDiskInfo>(source);
    // Different pointers with the same value 7 show a deep copy. With a shared pointer, both
    // volumes would refer to one state object.
    EXPECT_NE(source.getCurrentCCState(), copy->getCurrentCCState());
    EXPECT_EQ(7, valueOf(copy->getCurrentCCState()));
    EXPECT_EQ(QEX_STATE_UNKNOWN, copy->getEventState());
    EXPECT_EQ(QEX_HEALTH_UNKNOWN, copy->getEventHealth());
    // Two states in the source plus two clones in the copy.
    EXPECT_EQ(4, CountedState::live);

    qexLogicalDiskInfo target;
    target.setEventState(QEX_STATE_DEGRADED);
    target = source;
    EXPECT_EQ(QEX_STATE_ONLINE, target.getState());
    // Assignment took the ordinary state ONLINE from the source, but the target's own DEGRADED
    // event state stays, not the source's FAILED.
    EXPECT_EQ(QEX_STATE_DEGRADED, target.getEventState());

    qexLogicalDiskConsistencyCheckStateBase* before = target.getCurrentCCState();
    qexLogicalDiskInfo& self = target;
    // Assigning a volume to itself must keep the very same state object. Deleting the old state
    // before cloning would read freed memory here.
    target = self;
    EXPECT_EQ(before, target.getCurrentCCState());
    target.copy(self);  // a direct self-copy keeps the states too
    // Stops the test before valueOf would follow a null pointer. Unlike the self-assignment, this
    // copy is checked by value and not by pointer.
    ASSERT_NE(nullptr, target.getCurrentCCState());
    EXPECT_EQ(7, valueOf(target.getCurrentCCState()));

    // Assigning a volume without states must remove the target's own two, instead of keeping them
    // as leftovers.
    target = qexLogicalDiskInfo();
    EXPECT_EQ(nullptr, target.getCurrentCCState());
    EXPECT_EQ(nullptr, target.getPreviousCCState());

    // Vectors assign element by element and keep the targets' event state.
    std::vector<qexLogicalDiskInfo> older(1), newer(2);
    older.reserve(2);  // no reallocation: the held element is assigned
    older[0].setEventState(QEX_STATE_REBUILD);
    newer[0].setEventState(QEX_STATE_OFFLINE);
    // Element 0 is assigned onto an existing volume and keeps REBUILD. Element 1 is constructed in
    // the spare capacity, so it starts at Unknown. The OFFLINE of the newer list reaches neither.
    older = newer;
    EXPECT_EQ(QEX_STATE_REBUILD, older[0].getEventState());
    EXPECT_EQ(QEX_STATE_UNKNOWN, older[1].getEventState());

    copy.reset();
    // The copy's two states are gone, and the target lost its own earlier, so only the source's
    // two remain.
    EXPECT_EQ(2, CountedState::live);
  }
  // Anything above 0 is a leaked state, anything below is one destroyed twice.
  EXPECT_EQ(0, CountedState::live);
}

TEST(StorageRecords, VolumeMemberList) {
  qexLogicalDiskInfo v;
  std::string a = "A", b = "B", c = "C";
  v.addPhysicalDisk(a);
  v.addPhysicalDisk(b);
  v.addPhysicalDisk(c);
  // Removes "B" and closes the gap, so "C" moves to index 1.
  v.deletePhysicalDisk(1);
  EXPECT_EQ((std::vector<std::string>{"A", "C"}), v.getPhysicalDiskVector());
  // Index 7 lies past the two names: setting and deleting there change nothing, and reading gives
  // an empty string.
  v.setPhysicalDisk(7, b);
  v.deletePhysicalDisk(7);
  EXPECT_EQ("", v.getPhysicalDisk(7));
  v.setPhysicalDisk(0, b);
  EXPECT_EQ("B", v.getPhysicalDisk(0));
  v.clearPhysicalDiskList();
  EXPECT_EQ(0u, v.getPhysicalDiskListSize());
}

}  // namespace
