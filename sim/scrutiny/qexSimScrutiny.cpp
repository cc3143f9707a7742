/*
 * Plays the calls of the Scrutiny library from a JSON scenario. setScenario turns the scenario
 * into a list of devices; deviceInfo writes a device's PCI address into the caller's record, and
 * dcmd and istwi read it back from there to find the device again. The public calls put their name
 * and details into the caller's note, and a request with the wrong shape adds a reason and returns
 * STATUS_MISMATCH. Scenario faults come back either as the returned library status or, with status
 * 0, in the IOC or MFI status. A bus command needs an earlier reserve of that bus on that device,
 * and a UBM read leaves a status byte for the next status query.
 */
#include "qexSimScrutiny.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "qexSimScenarioFile.h"

namespace {
// Base 0 lets the scenario write "0x1A" or "26" for the same value. A missing member, null, a
// boolean or a container gives the fallback, which is why an unset status means success.
uint32_t number(const Json::Value& v, uint32_t fallback = 0) {
  if (v.isString()) return static_cast<uint32_t>(std::strtoul(v.asCString(), nullptr, 0));
  if (v.isNumeric()) return v.asUInt();
  return fallback;
}

// Keeps the low 16 bits in host byte order. memcpy is needed because the target can be unaligned,
// as with rx + 1 in answerUBM.
void put16(uint8_t* at, uint32_t v) {
  uint16_t x = static_cast<uint16_t>(v);
  std::memcpy(at, &x, sizeof x);
}
void put32(uint8_t* at, uint32_t v) { std::memcpy(at, &v, sizeof v); }

// "dddd:bb:dd.f" into its four numbers.
bool splitPci(const std::string& text, unsigned& domain, unsigned& bus, unsigned& dev, unsigned& fn) {
  // The fields are hexadecimal: "0000:3b:00.0" gives bus 59. Fewer than four numbers make it fail.
  return std::sscanf(text.c_str(), "%x:%x:%x.%x", &domain, &bus, &dev, &fn) == 4;
}

// Reads the offsets that deviceInfo writes. The result is lower case and zero-padded, and
// deviceFor compares it as text, so a scenario's "pci" has to be spelled like "0000:3b:00.0".
std::string pciOf(const uint8_t* record) {
  uint16_t bus, dev, fn;
  uint32_t domain;
  std::memcpy(&bus, record + 8, 2);
  std::memcpy(&dev, record + 10, 2);
  std::memcpy(&fn, record + 12, 2);
  std::memcpy(&domain, record + 16, 4);
  char text[32];
  std::snprintf(text, sizeof text, "%04x:%02x:%02x.%x", domain, bus, dev, fn);
  return text;
}

// Characters that are not hex digits are dropped, so spaces or colons may separate the bytes. An
// odd last digit is ignored, and the result is cut or zero-filled to 256 bytes.
std::vector<uint8_t> fromHex(const std::string& text) {
  std::vector<uint8_t> out;
  std::string digits;
  for (char c : text)
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
  for (size_t i = 0; i + 1 < digits.size() && out.size() < 256; i += 2)
    out.push_back(static_cast<uint8_t>(std::strtoul(digits.substr(i, 2).c_str(), nullptr, 16)));
  out.resize(256, 0);
  return out;
}

// Notes in the call log that the discovery holds, then waits, for at most a
// minute, while the named file is in the scenario folder.
void holdWhile(const Json::Value& file) {
  // Anything but a non-empty name without a slash means no hold and no log line.
  if (!file.isString() || file.asString().empty() || file.asString().find('/') != std::string::npos) return;
  std::ofstream(simPath("scrutiny.log"), std::ios::app) << "{\"holding\":\"discovery\"}\n";
  const std::string path = simPath(file.asCString());
  for (int i = 0; i < 6000 && std::ifstream(path).good(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// A static object, so that functions returning a reference can hand it out. Member lookups on it
// give null, which lets callers chain them without checking first.
const Json::Value& nothing() {
  static const Json::Value empty(Json::objectValue);
  return empty;
}
}  // namespace

// Reservations go with the old scenario, so a bus held before the change counts as free
// afterwards. Pointers from deviceFor do not survive this call, because the device list is
// rebuilt.
void qexSimScrutiny::setScenario(const Json::Value& scenario) {
  root = scenario;
  settings = root.isMember("scrutiny") && root["scrutiny"].isObject() ? root["scrutiny"] : Json::Value(Json::objectValue);
  devices.clear();
  reserved.clear();
  for (const Json::Value& c : root["controllers"]) {
    const Json::Value& s = c.isMember("scrutiny") ? c["scrutiny"] : nothing();
    Json::Value d(Json::objectValue);
    d["type"] = s.get("type", 1);
    d["generation"] = s.get("generation", 2);
    d["pci"] = c["pci"];
    d["chipset"] = c["chipset"];
    d["board"] = c["board"];
    d["serial"] = c["serial"];
    d["infoStatus"] = s.get("infoStatus", 0);
    devices.push_back(Device{c["pci"].asString(), d, s});
  }
  // Extra devices serve as their own description, so the defaults above do not apply: a missing
  // type or generation is reported as 0. Only they can carry "serialFill", which is not copied for
  // controllers.
  for (const Json::Value& extra : settings["devices"])
    devices.push_back(Device{extra["pci"].asString(), extra, extra.get("scrutiny", nothing())});
}

_SCRUTINY_STATUS qexSimScrutiny::mismatch(Json::Value& note, const std::string& why) {
  note["mismatch"] = why;
  return STATUS_MISMATCH;
}

_SCRUTINY_STATUS qexSimScrutiny::initialize(Json::Value& note) {
  note["call"] = "ScrutinyInitialize";
  return number(settings["initStatus"]);
}

_SCRUTINY_STATUS qexSimScrutiny::libraryVersion(uint32_t* version, Json::Value& note) {
  note["call"] = "ScrutinyGetLibraryVersion";
  if (!version) return mismatch(note, "null version pointer");
  *version = number(settings["version"], 0x07000000);
  // The version has been written by now even if the status reports a failure.
  return number(settings["versionStatus"]);
}

// The waits come before the argument checks, so a mismatched call is delayed too. The device list
// does not depend on this call; setScenario has already built it.
_SCRUTINY_STATUS qexSimScrutiny::discover(uint32_t mode, const void* params, Json::Value& note) {
  note["call"] = "ScrutinyDiscoverDevices";
  int delay = settings.get("delayMs", 0).asInt();
  if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  holdWhile(settings["holdWhile"]);
  if (mode != 1) return mismatch(note, "discovery mode " + std::to_string(mode));
  if (params) return mismatch(note, "discovery parameters given");
  return number(settings["discoverStatus"]);
}

_SCRUTINY_STATUS qexSimScrutiny::deviceCount(uint32_t* count, Json::Value& note) {
  note["call"] = "ScrutinyGetDeviceCount";
  if (!count) return mismatch(note, "null count pointer");
  *count = static_cast<uint32_t>(devices.size());
  return number(settings["countStatus"]);
}

_SCRUTINY_STATUS qexSimScrutiny::deviceInfo(uint32_t index, uint32_t size, _SCRUTINY_DEVICE_INFO* record,
                                            Json::Value& note) {
  note["call"] = "ScrutinyGetDeviceInfo";
  note["index"] = index;
  // The last field written, at 2776, is four bytes long and ends exactly at 2780.
  if (size != 2780) return mismatch(note, "record size " + std::to_string(size));
  if (!record) return mismatch(note, "null record");
  if (index >= devices.size()) return mismatch(note, "index past the devices");
  const Json::Value& d = devices[index].description;
  // A non-zero status leaves the record untouched. On success only the fields below are written;
  // the other bytes stay as the caller passed them.
  if (_SCRUTINY_STATUS status = number(d["infoStatus"])) return status;
  uint8_t* b = record->bytes;
  unsigned domain = 0, bus = 0, dev = 0, fn = 0;
  if (!splitPci(d["pci"].asString(), domain, bus, dev, fn)) return mismatch(note, "scenario PCI address");
  uint32_t chipset = number(d["chipset"]), board = number(d["board"]);
  put16(b + 8, bus);
  put16(b + 10, dev);
  put16(b + 12, fn);
  put32(b + 16, domain);
  // The chipset number is split into halves: 0x00E61000 puts 0x1000 at 28 and 0x00E6 at 32, and
  // the same pair as 16-bit values at 304 and 306.
  put32(b + 28, chipset & 0xFFFF);
  put32(b + 32, chipset >> 16);
  // Here the board's high half comes first, unlike the chipset above and the 16-bit pair at 308
  // and 310.
  put32(b + 40, board >> 16);
  put32(b + 44, board & 0xFFFF);
  put16(b + 304, chipset & 0xFFFF);
  put16(b + 306, chipset >> 16);
  put16(b + 308, board & 0xFFFF);
  put16(b + 310, board >> 16);
  std::string serial = d["serial"].asString();
  // The serial field has 1040 bytes. The copy includes the NUL only while the text is shorter than
  // that.
  size_t room = 2768 - 1728;
  if (d.get("serialFill", false).asBool())
    std::memset(b + 1728, 'S', room);  // no terminating NUL before the next field
  else
    std::memcpy(b + 1728, serial.c_str(), std::min(serial.size() + 1, room));
  put32(b + 2768, number(d["generation"]));
  put32(b + 2776, number(d["type"]));
  return 0;
}

_SCRUTINY_STATUS qexSimScrutiny::exit(Json::Value& note) {
  note["call"] = "ScrutinyExit";
  return number(settings["exitStatus"]);
}

// Matches by PCI address alone; if two devices share one, the first in the list wins.
const qexSimScrutiny::Device* qexSimScrutiny::deviceFor(const uint32_t* record) const {
  if (!record) return nullptr;
  std::string pci = pciOf(reinterpret_cast<const uint8_t*>(record));
  for (const Device& d : devices)
    if (d.pci == pci) return &d;
  return nullptr;
}

// Buses are keyed by decimal text, so bus 2 is looked up as "2".
const Json::Value& qexSimScrutiny::busOf(const Device& d, unsigned bus) const {
  const Json::Value& buses = d.scrutiny["buses"];
  std::string key = std::to_string(bus);
  return buses.isObject() && buses.isMember(key) ? buses[key] : nothing();
}

// Answers one request, for configuration page 43. The caller's buffer starts with a 31-byte
// request part, which is checked and kept; the page is written behind it.
_SCRUTINY_STATUS qexSimScrutiny::dcmd(const uint32_t* device, _SCRUTINY_DCMD_PASSTHROUGH* p, Json::Value& note) {
  note["call"] = "ScrutinyControllerDcmdPassthrough";
  const Device* d = deviceFor(device);
  if (!d) return mismatch(note, "unknown device record");
  note["pci"] = d->pci;
  if (!p || p->size != 72) return mismatch(note, "passthrough size");
  if (p->opcode != QEX_MR_DCMD_CONFIG_PAGE) return mismatch(note, "opcode");
  if (p->mode != 3) return mismatch(note, "u32 at 44 is not 3");
  if (!p->descriptor || !p->response) return mismatch(note, "no descriptor or response");
  const _SCRUTINY_DCMD_DATA_DESCRIPTOR& desc = *p->descriptor;
  // 39 is the 31-byte request part plus the 8-byte page header, the least that can be answered.
  if (desc.direction != 1 || desc.kind != 3 || !desc.data || desc.length < 39)
    return mismatch(note, "data descriptor");
  auto* buf = static_cast<uint8_t*>(desc.data);
  uint16_t length;
  std::memcpy(&length, buf + 4, 2);
  // The length at bytes 4 and 5 counts only what follows the request part: a buffer of 551 bytes
  // must say 520. Byte 0, the action, may be 0 or 1.
  if (buf[1] != 1 || buf[3] != 4 || buf[6] != 0x1A || buf[21] != 0 || buf[22] != 43 || buf[23] != 0x0F ||
      length + 31u != desc.length || buf[24] || buf[25] || buf[26] || buf[27] || buf[0] > 1)
    return mismatch(note, "page 43 request part");
  note["action"] = buf[0];
  const Json::Value& page = d->scrutiny["page43"];
  // A library status ends the call with the response untouched, while an MFI status is passed in
  // the response with a library status of 0 and no page data.
  if (_SCRUTINY_STATUS status = number(page["status"])) return status;
  p->response->mfiStatus = number(page["mfiStatus"]);
  if (p->response->mfiStatus) return 0;
  std::vector<uint32_t> buses;
  for (const Json::Value& b : page["buses"]) buses.push_back(number(b));
  // The page length counts 4-byte units after the 8-byte header, rounded up. Two buses give (29 +
  // 56 + 3) / 4 = 22 units and a body of 96 bytes, with the bus numbers at 29 and 57.
  uint32_t units = static_cast<uint32_t>((29 + 28 * buses.size() + 3) / 4);
  // "length" and "count" let a scenario contradict its bus list. With a length of 7 the body has
  // 36 bytes, and the bounds checks below drop the second bus, at 57.
  if (page.isMember("length")) units = number(page["length"]);
  std::vector<uint8_t> body(8 + 4 * static_cast<size_t>(units), 0);
  put16(body.data() + 4, units);
  if (body.size() > 8) body[8] = static_cast<uint8_t>(page.isMember("count") ? number(page["count"]) : buses.size());
  for (size_t i = 0; i < buses.size(); ++i)
    if (29 + 28 * i < body.size()) body[29 + 28 * i] = static_cast<uint8_t>(buses[i]);
  // A short buffer gets the start of the page, but the header still states the full length.
  size_t room = desc.length - 31;
  std::memcpy(buf + 31, body.data(), std::min(room, body.size()));
  return 0;
}

// Builds the 256-byte FRU image, or takes it whole from "hex". An empty result means the
// description does not fit, which answerFRU reports as a mismatch.
std::vector<uint8_t> qexSimScrutiny::fruImage(const Json::Value& fru) {
  if (fru.isMember("hex")) return fromHex(fru["hex"].asString());
  std::vector<uint8_t> image(256, 0);
  image[0] = 1;
  image[4] = 1;  // product info area at 8
  image[5] = 18;  // multi-record area at 144
  // The second byte is the area length, filled in once the fields are known.
  std::vector<uint8_t> area = {1, 0, 0x19};
  for (const char* key : {"manufacturer", "product", "part", "version", "serial", "asset", "fileId"}) {
    std::string text = fru[key].asString();
    // The length shares its byte with the two type bits of 0xC0, leaving six bits, so 63 is the
    // limit. Eight characters give 0xC8; a missing text gives 0xC0 and keeps the later fields in
    // their places.
    if (text.size() > 63) return {};
    area.push_back(static_cast<uint8_t>(0xC0 | text.size()));
    area.insert(area.end(), text.begin(), text.end());
  }
  // 0xC1 ends the field list. The length is stored in units of 8 bytes, hence the padding: seven
  // empty texts take 11 bytes, padded to 16 and stored as 2.
  area.push_back(0xC1);
  while (area.size() % 8) area.push_back(0);
  area[1] = static_cast<uint8_t>(area.size() / 8);
  // The area starts at 8 and must end before the bay count at 138.
  if (8 + area.size() > 138) return {};
  std::copy(area.begin(), area.end(), image.begin() + 8);
  image[138] = static_cast<uint8_t>(number(fru["bayCount"]));
  size_t o = 144;
  const Json::Value& bays = fru["bays"];
  // A 5-byte record header and 12 data bytes. The high bit in the next record's 0x82 marks the end
  // of the list, so this one has 0x02.
  uint8_t a0[17] = {0xA0, 0x02, 12, 0, 0};
  a0[11] = static_cast<uint8_t>(fru.isMember("descriptorCount") ? number(fru["descriptorCount"]) : bays.size());
  std::copy(a0, a0 + 17, image.begin() + o);
  o += 17;
  // The second record starts at 161, so 12 bays fit (ending at 250) and 13 do not.
  if (o + 5 + 7 * bays.size() > 256) return {};
  image[o] = 0xA1;
  image[o + 1] = 0x82;
  image[o + 2] = static_cast<uint8_t>(7 * bays.size());
  for (Json::ArrayIndex i = 0; i < bays.size(); ++i) {
    uint8_t* d = &image[o + 5 + 7 * i];
    d[0] = static_cast<uint8_t>(i);
    d[6] = static_cast<uint8_t>(number(bays[i]));
  }
  return image;
}

_SCRUTINY_STATUS qexSimScrutiny::answerUBM(const Json::Value& bus, _SCRUTINY_ISTWI_REQUEST* r,
                                           __SCRUTINY_IOC_STATUS* ioc, Json::Value& note) {
  const auto* tx = static_cast<const uint8_t*>(r->transmitBuffer);
  auto* rx = static_cast<uint8_t*>(r->receiveBuffer);
  if (r->transmitLength != 2 || !tx || !rx) return mismatch(note, "UBM command framing");
  // Command and check byte must add up to 0xDB modulo 256: command 0x02 goes with 0xD9, 0x31 with
  // 0xAA.
  if (static_cast<uint8_t>(tx[0] + tx[1]) != 0xDB) return mismatch(note, "UBM check byte");
  const Json::Value& ubm = bus["ubm"];
  static const char* const reads[] = {"state", nullptr, "silicon"};
  uint8_t code = tx[0];
  note["command"] = code;
  if (code == 0x01) {
    if (r->receiveLength != 1) return mismatch(note, "status answer length");
    // One byte is kept for the whole simulator, so this reports on the latest UBM read whichever
    // bus it used. Asking does not change it.
    rx[0] = lastCommandStatus;
    return 0;
  }
  uint16_t want = code == 0x02 ? 14 : 1;
  // This check must precede the lookup in reads, which has entries only for codes 0 to 2.
  if ((code != 0x00 && code != 0x02 && code != 0x31) || r->receiveLength != want)
    return mismatch(note, "UBM command or answer length");
  const char* read = code == 0x31 ? "backplane" : reads[code];
  const Json::Value& fault = bus["faults"][read];
  // Set before the faults are looked at, so a failed read also leaves 1 unless the fault names a
  // "statusByte". A fault with only that member still delivers the data.
  lastCommandStatus = 1;
  if (!ubm.isObject()) {
    ioc->iocStatus = IOC_NO_DEVICE;
    lastCommandStatus = 0;
    return 0;
  }
  if (fault.isObject()) {
    if (fault.isMember("statusByte")) lastCommandStatus = static_cast<uint8_t>(number(fault["statusByte"]));
    if (_SCRUTINY_STATUS status = number(fault["library"])) return status;
    if (fault.isMember("ioc")) {
      ioc->iocStatus = static_cast<uint16_t>(number(fault["ioc"]));
      return 0;
    }
  }
  if (code == 0x02) {
    std::memset(rx, 0, 14);
    rx[0] = static_cast<uint8_t>(number(ubm["ubmVersion"], 0x21));
    put16(rx + 1, number(ubm["vendor"]));
    put32(rx + 4, number(ubm["deviceCode"]));
    // An image of "8.12" puts 12 at byte 10 and 8 at byte 11. The scenario must give it as a
    // string.
    unsigned major = 0, minor = 0;
    std::sscanf(ubm["image"].asCString(), "%u.%u", &major, &minor);
    rx[10] = static_cast<uint8_t>(minor);
    rx[11] = static_cast<uint8_t>(major);
  } else if (code == 0x31) {
    rx[0] = static_cast<uint8_t>(ubm.isMember("boxByte") ? number(ubm["boxByte"]) : number(ubm["box"]));
  } else {
    rx[0] = static_cast<uint8_t>(number(ubm["state"]));
  }
  return 0;
}

_SCRUTINY_STATUS qexSimScrutiny::answerFRU(const Json::Value& bus, _SCRUTINY_ISTWI_REQUEST* r,
                                           __SCRUTINY_IOC_STATUS* ioc, Json::Value& note) {
  const auto* tx = static_cast<const uint8_t*>(r->transmitBuffer);
  auto* rx = static_cast<uint8_t*>(r->receiveBuffer);
  // The image is read in two halves of 128 bytes, at offsets 0 and 0x80.
  if (r->transmitLength != 1 || !tx || !rx || r->receiveLength != 128 || (tx[0] != 0 && tx[0] != 0x80))
    return mismatch(note, "FRU read framing");
  note["offset"] = tx[0];
  if (!bus["fru"].isObject()) {
    ioc->iocStatus = IOC_NO_DEVICE;
    return 0;
  }
  const Json::Value& fault = bus["faults"]["fru"];
  bool second = tx[0] == 0x80;
  // With "second" set the fault spares the first half, so a caller can be made to fail midway. A
  // fault that names no status reads as a missing device.
  if (fault.isObject() && (!fault.get("second", false).asBool() || second)) {
    if (_SCRUTINY_STATUS status = number(fault["library"])) return status;
    ioc->iocStatus = static_cast<uint16_t>(number(fault["ioc"], IOC_NO_DEVICE));
    return 0;
  }
  std::vector<uint8_t> image = fruImage(bus["fru"]);
  if (image.size() != 256) return mismatch(note, "scenario FRU description");
  std::memcpy(rx, image.data() + tx[0], 128);
  return 0;
}

_SCRUTINY_STATUS qexSimScrutiny::command(const Device& d, _SCRUTINY_ISTWI_REQUEST* r, __SCRUTINY_IOC_STATUS* ioc,
                                         Json::Value& note) {
  if (!reserved.count(d.pci + "/" + std::to_string(r->bus))) return mismatch(note, "command outside a reservation");
  const Json::Value& bus = busOf(d, r->bus);
  // A missing bus shows up only here; reserving and releasing it still work.
  if (bus.get("absent", false).asBool() || bus.empty()) {
    ioc->iocStatus = IOC_NO_DEVICE;
    return 0;
  }
  // istwi has let through only 0x40 and 0x57, so the other case is the FRU.
  return r->deviceAddress == 0x40 ? answerUBM(bus, r, ioc, note) : answerFRU(bus, r, ioc, note);
}

_SCRUTINY_STATUS qexSimScrutiny::istwi(const uint32_t* device, _SCRUTINY_ISTWI_REQUEST* r,
                                       __SCRUTINY_IOC_STATUS* ioc, Json::Value& note) {
  note["call"] = "ScrutinyControllerToolboxIstwiReadWrite";
  const Device* d = deviceFor(device);
  if (!d) return mismatch(note, "unknown device record");
  if (!r || !ioc) return mismatch(note, "null request or IOC status");
  note["pci"] = d->pci;
  note["bus"] = r->bus;
  note["action"] = r->action;
  note["address"] = r->deviceAddress;
  if (r->flag != 1 || r->type != 0x0E || r->mux30 || r->mux31 || r->mux32 || r->reserved0)
    return mismatch(note, "request flag, type or mux");
  if (r->deviceAddress != 0x40 && r->deviceAddress != 0x57) return mismatch(note, "device address");
  // Cleared once the request has passed its checks, so an IOC status of 0 means success unless an
  // answer sets it.
  std::memset(ioc, 0, sizeof *ioc);
  std::string key = d->pci + "/" + std::to_string(r->bus);
  const Json::Value& faults = busOf(*d, r->bus)["faults"];
  switch (r->action) {
    case QEX_ISTWI_ACTION_RESERVE_BUS:
      if (reserved.count(key)) return mismatch(note, "bus reserved twice");
      // A refused reserve is not recorded, so releasing the bus after it is a mismatch.
      if (_SCRUTINY_STATUS status = number(faults["reserve"])) return status;
      reserved.insert(key);
      return 0;
    case QEX_ISTWI_ACTION_RELEASE_BUS:
      if (!reserved.count(key)) return mismatch(note, "release without a reservation");
      // The reservation ends even when the scenario makes the release report a failure.
      reserved.erase(key);
      return number(faults["release"]);
    case QEX_ISTWI_ACTION_COMMAND:
      return command(*d, r, ioc, note);
    default:
      return mismatch(note, "action");
  }
}
