// Test helpers of the SmartRAID event code: library event records built
// byte by byte, and a controller whose records the test sets.
#ifndef QEX_TEST_SMARTRAID_EVENT_KIT_H
#define QEX_TEST_SMARTRAID_EVENT_KIT_H

#include <cstring>
#include <ctime>
#include <map>
#include <string>

#include "qexSmartRAIDController.h"

namespace qexTest {

// One library event; offsets as the library lays the record out.
struct LibraryEvent {
  // Not explicit, so tests can pass a braced list straight to event or makeEvent. What is left out
  // at the end means tag 1 and a stamp of now.
  LibraryEvent(uint16_t c, uint16_t s, uint16_t d, std::map<int, unsigned char> bytes = {}, std::string text = "",
            uint32_t t = 1, int64_t when = -1)
      : cls(c), subclass(s), detail(d), data(std::move(bytes)), message(std::move(text)), tag(t), stamp(when) {}
  uint16_t cls = 0, subclass = 0, detail = 0;
  // Keys count from byte 10 of the record. They must stay below 64, where the message begins (10 +
  // 64 = 74).
  std::map<int, unsigned char> data;
  std::string message;
  uint32_t tag = 1;
  int64_t stamp = -1;  // epoch seconds on the controller's clock; -1 now, 0 none
};

// Stores the low byte first and drops anything above 16 bits, so callers split wider values into
// two words themselves.
inline void put16(_ControllerEvent& e, size_t at, uint32_t v) {
  e.bytes[at] = static_cast<unsigned char>(v);
  e.bytes[at + 1] = static_cast<unsigned char>(v >> 8);
}

// Writes the date in local time, so the code under test must read it in the same time zone to get
// the epoch back.
inline void stampEvent(_ControllerEvent& e, int64_t epoch) {
  std::time_t t = static_cast<std::time_t>(epoch);
  std::tm local{};
  localtime_r(&t, &local);
  e.bytes[158] = static_cast<unsigned char>(local.tm_mday);
  e.bytes[159] = static_cast<unsigned char>(local.tm_mon + 1);
  put16(e, 160, static_cast<uint32_t>(local.tm_year + 1900));
  uint32_t seconds = static_cast<uint32_t>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
  // Seconds since midnight reach 86399, more than one word holds, so 23:59:59 is stored as 0x517F
  // and 1.
  put16(e, 162, seconds & 0xFFFF);
  put16(e, 164, seconds >> 16);
}

inline _ControllerEvent makeEvent(const LibraryEvent& s) {
  _ControllerEvent e;
  // Fields that are not set below must read 0, and a message shorter than 80 bytes gets its ending
  // NUL from here.
  std::memset(&e, 0, sizeof e);
  put16(e, 4, s.cls);
  put16(e, 6, s.subclass);
  put16(e, 8, s.detail);
  for (const auto& b : s.data) e.bytes[10 + b.first] = b.second;
  // A longer message is cut at 80 bytes, since byte 154 already belongs to the tag.
  std::memcpy(e.bytes + 74, s.message.data(), s.message.size() < 80 ? s.message.size() : 80);
  put16(e, 154, s.tag & 0xFFFF);
  put16(e, 156, s.tag >> 16);
  // A stamp of 0 leaves bytes 158 to 165 zero, which stands for an event without a stamp.
  if (s.stamp != 0) stampEvent(e, s.stamp < 0 ? static_cast<int64_t>(std::time(nullptr)) : s.stamp);
  return e;
}

// Port (two ASCII digits, low one first), box and bay of a drive event of
// class 4, and the PD number.
inline std::map<int, unsigned char> pdBytes(int port, int box, int bay, int pd = 5) {
  // Port 12 gives '2' at 8 and '1' at 9. The port must lie in 0 to 99 for both to be digits, and a
  // PD number above 255 loses its high byte.
  return {{0, static_cast<unsigned char>(pd)}, {8, static_cast<unsigned char>('0' + port % 10)},
          {9, static_cast<unsigned char>('0' + port / 10)}, {10, static_cast<unsigned char>(box)},
          {6, static_cast<unsigned char>(bay)}};
}

// Class 1 layout: box at 7, bay at 5.
inline std::map<int, unsigned char> removalBytes(int port, int box, int bay, int pd = 5) {
  return {{0, static_cast<unsigned char>(pd)}, {8, static_cast<unsigned char>('0' + port % 10)},
          {9, static_cast<unsigned char>('0' + port / 10)}, {7, static_cast<unsigned char>(box)},
          {5, static_cast<unsigned char>(bay)}};
}

// Opens the controller's inner records to the tests and fills by hand the identity that the
// expected logs and event locations refer to.
class SRProbe : public qexSmartRAIDController {
 public:
  explicit SRProbe(SCI_CONTROLLER_METADATA* metadata) {
    controllerMetadata = metadata;
    pciLocation = "0000:c2:00.0";
    familyFlags = 4;
    inventory.setPhysicalLocation("0001000101000005");
    inventory.setSerialNumber("SRSN");
  }
  // This and the accessors below return references, so a test edits the very lists the handlers
  // work on.
  std::vector<qexDiskInfo>& drives() { return physicalDrives; }
  std::vector<qexDiskInfo>& previousDrives() { return previousPhysicalDrives; }
  std::vector<qexLogicalDiskInfo>& volumes() { return logicalDisks; }
  qexStorageControllerInfo& record() { return inventory; }
  // Events count from when + offset on, the offset being what the controller's clock is ahead of
  // the time given here.
  void registeredAt(int64_t when, int64_t offset) {
    eventRegistrationTimestamp = when;
    controllerClockOffset = offset;
  }
  uint32_t flags() { return eventFlags; }
  void setFlags(uint32_t f) { eventFlags = f; }
  void setNew(bool isNew, bool firstPass) {
    newDevice = isNew;
    foundOnFirstDiscoveryPass = firstPass;
  }
  // Enters where library events come in, so the tag, stamp and class checks run before any
  // handler.
  void event(const LibraryEvent& s) {
    _ControllerEvent e = makeEvent(s);
    analyzeAndGenerateEvent(&e);
  }
};

inline qexDiskInfo srDrive(const std::string& serial, const std::string& slot, QEX_RESOURCE_STATE state,
                           QEX_RESOURCE_HEALTH health) {
  qexDiskInfo d;
  d.setSerialNumber(serial);
  d.setSlot(slot);
  // The ending depends on the length of the serial: D1 gets 12 and D12 gets 13. Serials of equal
  // length share a location, so a test can't tell such drives apart by it.
  d.setPhysicalLocation("00010001010000" + std::to_string(10 + serial.size()));
  d.setState(state);
  d.setHealth(health);
  // Last reported equals current, so the first event is judged as a change from the values passed
  // in.
  d.setEventState(state);
  d.setEventHealth(health);
  return d;
}

inline qexLogicalDiskInfo srVolume(const std::string& id, QEX_RESOURCE_STATE state, QEX_RESOURCE_HEALTH health,
                                   std::vector<std::string> members = {}) {
  qexLogicalDiskInfo v;
  v.setLogicalDiskID(id);
  v.setDurableName("600508B1001C" + id);
  v.setState(state);
  v.setHealth(health);
  v.setEventState(state);
  v.setEventHealth(health);
  // Members are drive serial numbers and need not match a drive; such a member is left out of the
  // event's drive list.
  v.setPhysicalDiskVector(std::move(members));
  return v;
}

}  // namespace qexTest

#endif
