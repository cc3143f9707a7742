/*
 * Answers storage library commands by filling the caller's fixed-layout records from a JSON
 * scenario. setScenario() indexes controllers and drives by id; process() then notes each command
 * and passes it to dispatch(), which checks its shape, applies configured failures and picks a
 * handler. SCSI commands are answered from a drive's model file. Events take a separate path:
 * raise() numbers and logs them, queues those that the active registration asked for, and
 * takeDue() hands over the queue.
 */
#include "qexSimStorelib.h"

#include "qexDriveModel.h"
#include "qexPassThroughWire.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// Lets the scenario write numbers as JSON integers or as text. Base 0 makes "0x10" 16 and "010" 8.
// A missing value or a fraction such as 2.5 gives the fallback.
uint64_t number(const Json::Value& v, uint64_t fallback = 0) {
  if (v.isString()) return std::strtoull(v.asCString(), nullptr, 0);
  if (v.isIntegral()) return v.asUInt64();
  if (v.isBool()) return v.asBool() ? 1 : 0;
  return fallback;
}

// Copies a text into a fixed field, with its NUL when there is room and
// the scenario does not ask for an unterminated one.
void text(char* field, size_t width, const std::string& value, bool unterminated) {
  // With width 8, "ABCDEFGHIJ" becomes seven letters and a NUL, or eight letters when
  // unterminated. A short "AB" is padded with zeros, or with six X so that no NUL appears.
  std::memset(field, unterminated ? 'X' : 0, width);
  std::memcpy(field, value.data(), std::min(value.size(), unterminated ? width : width - 1));
}

// Reading through a const reference makes an absent "malformed" section or key come back as null,
// so callers get their normal value.
const Json::Value& malformed(const Json::Value& root, const char* key) { return root["malformed"][key]; }

// Does no checking of its own: it relies on the size and null checks made before a handler runs.
template <typename T>
T* record(_SL_LIB_CMD_PARAM_T* p) {
  return static_cast<T*>(p->pData);
}

// Expected data sizes of the fixed-size commands.
uint32_t expectedSize(uint8_t type, uint8_t cmd) {
  // Packs the type into the high byte and the command into the low one, so type 1 command 4 is
  // 0x0104. A size of 0 means that the command must carry no data. The pass-through, type 6
  // command 0, is absent because its size varies.
  switch (type << 8 | cmd) {
    case 0x0000: case 0x0003: return 260;
    case 0x0001: return 264;
    case 0x0002: case 0x0009: return 0;
    case 0x0100: return 2480;
    case 0x0104: return 6152;
    case 0x0105: return 4616;
    case 0x010B: return 112;
    case 0x010D: return 4104;
    case 0x0200: return 512;
    case 0x0300: return 384;
    case 0x030B: return 516;
    case 0x0603: return 36;
    case 0x0700: return 20;
    // Marks an unknown command; 0 cannot serve because it is a valid size here.
    default: return 0xFFFFFFFF;
  }
}

// Gives the size that a DCMD's own data buffer must have. Here 0 can mean an unknown opcode, since
// each known one carries data.
uint32_t dcmdSize(uint32_t opcode) {
  switch (opcode) {
    case 0x010E0301: return 32;
    case 0x01160300: return 41;
    case 0x07030000: return 168;
    case 0x07010000: case 0x0C010000: return 392;
    default: return 0;
  }
}
}  // namespace

// Replaces the scenario and restarts the limited failure counts. The index must be rebuilt after
// the assignment, because its pointers lead into the old tree. Logged events and the current
// registration are kept.
void qexSimStorelib::setScenario(const Json::Value& scenario) {
  root = scenario.isObject() ? scenario : Json::Value(Json::objectValue);
  callsLeft.clear();
  indexDevices();
}

void qexSimStorelib::indexDevices() {
  controllersById.clear();
  drivesById.clear();
  // The const view keeps a lookup of a missing key from inserting one into the tree.
  const Json::Value& list = static_cast<const Json::Value&>(root)["controllers"];
  if (!list.isArray()) return;
  for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
    const Json::Value& ctrl = list[i];
    // A controller without an id takes its array position, the same default that controllerList()
    // reports. For a repeated id, emplace keeps the first entry.
    controllersById.emplace(static_cast<uint32_t>(number(ctrl["id"], i)), &ctrl);
    const Json::Value& drives = ctrl["drives"];
    if (!drives.isArray()) continue;
    // Keyed by the controller's node, so two controllers can each have a drive with the same
    // device id.
    std::map<uint32_t, const Json::Value*>& byId = drivesById[&ctrl];
    for (const Json::Value& d : drives) byId.emplace(static_cast<uint32_t>(number(d["deviceId"])), &d);
  }
}

// Returns the status so that a handler can record the reason and leave in one statement.
uint32_t qexSimStorelib::mismatch(Json::Value& note, const std::string& why) {
  note["mismatch"] = why;
  std::fprintf(stderr, "storelib stand-in: MISMATCH: %s\n", why.c_str());
  return STATUS_MISMATCH;
}

// Fills the note before dispatching, so a rejected command is still described; the status is added
// last.
uint32_t qexSimStorelib::process(_SL_LIB_CMD_PARAM_T* p, Json::Value& note) {
  note["type"] = p->cmdType;
  note["cmd"] = p->cmd;
  note["controller"] = p->ctrlId;
  if (p->cmdType == 2 || p->cmdType == 6) note["device"] = p->pdDeviceId;
  if (p->cmdType == 3) note["target"] = p->ldTargetId;
  uint32_t delay = static_cast<uint32_t>(number(root["delayMs"]));
  // The wait comes before any checking, so failing commands are delayed as well.
  if (delay) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  uint32_t status = dispatch(p, note);
  note["status"] = status;
  return status;
}

// Returns the status of the first failure rule that fits, or 0. A condition left out of a rule
// matches anything, so a rule with only a type hits all commands of that type.
uint32_t qexSimStorelib::knobStatus(const _SL_LIB_CMD_PARAM_T* p, uint32_t opcode) {
  const Json::Value& failures = root["failures"];
  if (!failures.isArray()) return 0;
  for (Json::ArrayIndex i = 0; i < failures.size(); ++i) {
    const Json::Value& f = failures[i];
    if (f.isMember("type") && number(f["type"]) != p->cmdType) continue;
    if (f.isMember("cmd") && number(f["cmd"]) != p->cmd) continue;
    if (f.isMember("opcode") && number(f["opcode"]) != opcode) continue;
    // Type 0 commands address no controller, so a rule that names one never applies to them.
    if (f.isMember("controller") && (p->cmdType == 0 || number(f["controller"]) != p->ctrlId)) continue;
    if (f.isMember("device") && number(f["device"]) != p->pdDeviceId) continue;
    if (f.isMember("calls")) {
      // The counter is created at a rule's first match and found again later. With "calls" at 2,
      // the first two matching commands fail and the third goes on to the rules behind it.
      auto left = callsLeft.emplace(i, static_cast<int>(number(f["calls"]))).first;
      if (left->second <= 0) continue;
      --left->second;
    }
    // A rule without a status gives STATUS_FAILED. One with status 0 ends the search and lets the
    // command through, shielding it from later rules.
    return static_cast<uint32_t>(number(f["status"], STATUS_FAILED));
  }
  return 0;
}

const Json::Value* qexSimStorelib::controller(uint32_t id) const {
  auto found = controllersById.find(id);
  return found == controllersById.end() ? nullptr : found->second;
}

// The lookup goes by the node's address, so ctrl must be the entry inside root and not a copy.
const Json::Value* qexSimStorelib::drive(const Json::Value& ctrl, uint32_t deviceId) const {
  auto drives = drivesById.find(&ctrl);
  if (drives == drivesById.end()) return nullptr;
  auto found = drives->second.find(deviceId);
  return found == drives->second.end() ? nullptr : found->second;
}

// The order of checks matters: record shape first, then configured failures, then the controller.
// A malformed request is thus reported as a mismatch even where a failure rule would fit.
uint32_t qexSimStorelib::dispatch(_SL_LIB_CMD_PARAM_T* p, Json::Value& note) {
  uint32_t expected = expectedSize(p->cmdType, p->cmd);
  // The pass-through is let by here because scsi() checks its variable size.
  if (p->cmdType != 6 || p->cmd != 0) {
    if (expected == 0xFFFFFFFF) return mismatch(note, "unknown command " + std::to_string(p->cmdType) + "," +
                                                          std::to_string(p->cmd));
    if (p->dataSize != expected)
      return mismatch(note, "data size " + std::to_string(p->dataSize) + " for command " +
                                std::to_string(p->cmdType) + "," + std::to_string(p->cmd));
  }
  if (p->dataSize && !p->pData) return mismatch(note, "no data buffer");
  uint32_t opcode = 0;
  // Read only after the size and null checks, which ensure that the whole input record is present.
  if (p->cmdType == 6 && p->cmd == 3) opcode = record<_SL_DCMD_INPUT_T>(p)->opCode;
  if (opcode) note["opcode"] = opcode;
  if (p->cmdType == 0 && p->cmd == 0) {
    if (p->cmdArg != 1) return mismatch(note, "initialise argument not 1");
    // A non-zero initStatus takes effect before the failure rules and uses up none of their
    // counts.
    uint32_t status = static_cast<uint32_t>(number(root["initStatus"]));
    if (status) return status;
  }
  // Applied before the controller lookup, so a rule can also fail commands sent to an id that the
  // scenario lacks.
  if (uint32_t status = knobStatus(p, opcode)) return status;
  if (p->cmdType == 0) {
    if (p->cmd == 0 || p->cmd == 3) return controllerList(p);
    if (p->cmd == 1) return registerEvents(p, note);
    if (p->cmd == 2) return unregisterEvents(p, note);
    // Reached by command 9, which succeeds without data.
    return 0;
  }
  const Json::Value* c = controller(p->ctrlId);
  if (!c) return 0x800A;
  switch (p->cmdType << 8 | p->cmd) {
    case 0x0100: return controllerInfo(*c, p);
    case 0x0104: return pdList(*c, p);
    // Succeeds without writing, so the buffer keeps the caller's contents.
    case 0x0105: return 0;
    case 0x010B: return pciInfo(*c, p);
    case 0x010D: return ldList(*c, p);
    case 0x0200: return pdInfo(*c, p);
    case 0x0300: return ldInfo(*c, p);
    case 0x030B: return ldMembers(*c, p);
    case 0x0600: return scsi(*c, p, note);
    case 0x0603: return dcmd(*c, p, note);
    case 0x0700: return eventLogInfo(*c, p);
    // Reached only if expectedSize() gains a command that has no case here.
    default: return mismatch(note, "unhandled command");
  }
}

uint32_t qexSimStorelib::controllerList(_SL_LIB_CMD_PARAM_T* p) {
  _SL_CTRL_LIST_T* list = record<_SL_CTRL_LIST_T>(p);
  const Json::Value& ctrls = root["controllers"];
  uint32_t count = ctrls.isArray() ? ctrls.size() : 0;
  // Entries stop at the record's capacity while the count below does not, so the reported count
  // can exceed what was written. The other list handlers follow the same pattern.
  for (uint32_t i = 0; i < count && i < QEX_SL_MAX_CONTROLLERS; ++i)
    list->ctrlId[i] = static_cast<uint32_t>(number(ctrls[i]["id"], i));
  // The override changes only the count and leaves the ids alone, so a caller can be shown a count
  // that disagrees with the list.
  list->count = static_cast<uint16_t>(number(malformed(root, "controllerCount"), count));
  list->simulation = static_cast<uint8_t>(number(root["simulation"]));
  return 0;
}

uint32_t qexSimStorelib::controllerInfo(const Json::Value& c, _SL_LIB_CMD_PARAM_T* p) {
  _MR_CTRL_INFO* info = record<_MR_CTRL_INFO>(p);
  // Each number holds two ids, the vendor in the low half: 0x10E21000 gives vendor 0x1000 and
  // device 0x10E2.
  uint32_t chipset = static_cast<uint32_t>(number(c["chipset"], 0x10E21000));
  uint32_t board = static_cast<uint32_t>(number(c["board"], 0x40001000));
  info->vendorId = chipset & 0xFFFF;
  info->deviceId = chipset >> 16;
  info->subVendorId = board & 0xFFFF;
  info->subDeviceId = board >> 16;
  text(info->firmwareVersion, sizeof info->firmwareVersion, c["firmware"].asString(),
       malformed(root, "unterminated").asBool());
  // Sets one bit and keeps the others as the caller's buffer had them. This flag is on unless the
  // scenario sets phys16 to 0, while the next is off by default.
  if (number(c["phys16"], 1)) info->adapterOperations2027 |= 4;
  if (number(c["phys8"], 0)) info->adapterOperations1506 |= 4;
  return 0;
}

uint32_t qexSimStorelib::pdList(const Json::Value& c, _SL_LIB_CMD_PARAM_T* p) {
  _MR_PD_LIST* list = record<_MR_PD_LIST>(p);
  const Json::Value& drives = c["drives"];
  uint32_t count = drives.isArray() ? drives.size() : 0;
  for (uint32_t i = 0; i < count && i < QEX_MR_MAX_PD; ++i)
    list->addr[i].deviceId = static_cast<uint16_t>(number(drives[i]["deviceId"]));
  // The size of the full record, whatever the number of drives.
  list->size = sizeof *list;
  list->count = static_cast<uint32_t>(number(malformed(root, "driveCount"), count));
  return 0;
}

uint32_t qexSimStorelib::pdInfo(const Json::Value& c, _SL_LIB_CMD_PARAM_T* p) {
  const Json::Value* d = drive(c, p->pdDeviceId);
  if (!d) return STATUS_FAILED;
  _MR_PD_INFO* info = record<_MR_PD_INFO>(p);
  // Builds a standard SCSI INQUIRY, opcode 0x12 with 96 in the length byte, so the inquiry data
  // comes from the same model file as pass-through answers.
  if (d->isMember("model")) {
    qexPtRequest request{};
    request.kind = QEX_PT_SG_IO;
    request.dxfer_len = 96;
    request.cmd_len = 6;
    request.cdb[4] = 96;
    request.cdb[0] = 0x12;
    qexSim::DriveReply reply;
    std::string error;
    // If the model cannot answer, the inquiry bytes stay untouched and the command still succeeds
    // with the scenario's values.
    if (qexSim::answer(folder + "/" + (*d)["model"].asString(), request, {}, reply, error))
      std::memcpy(info->inquiry0, reply.data.data(), std::min<size_t>(reply.data.size(), 96));
  }
  info->scsiDevType = static_cast<uint8_t>(number((*d)["scsiType"]));
  info->fwState = static_cast<uint16_t>(number((*d)["fwState"]));
  info->driveType = static_cast<uint8_t>(number((*d)["driveType"], 0x20));
  info->interfaceType = static_cast<uint8_t>(number((*d)["interface"], 2));
  info->mediaType = static_cast<uint8_t>(number((*d)["media"]));
  info->rawSize = number((*d)["blocks"]);
  info->userDataBlockSize = static_cast<uint16_t>(number((*d)["blockSize"], 512));
  info->enclDeviceId = static_cast<uint16_t>(number((*d)["enclosure"], 252));
  info->slotNumber = static_cast<uint8_t>(number((*d)["slot"]));
  for (Json::ArrayIndex path = 0; path < 2; ++path) {
    info->sasAddr[path] = number((*d)["sasAddress"][path]);
    uint8_t port = static_cast<uint8_t>(number((*d)["ports"][path]));
    info->connectedPortNumbers[path] = port;
    // Each path takes four bits, the first path the low ones: ports 3 and 5 give 0x53. Only the
    // low four bits of a port fit, though the full byte is stored above.
    info->connectedPortBitmap |= static_cast<uint8_t>((port & 0x0F) << (4 * path));
  }
  return 0;
}

uint32_t qexSimStorelib::pciInfo(const Json::Value& c, _SL_LIB_CMD_PARAM_T* p) {
  _MR_CTRL_PCI_INFO* pci = record<_MR_CTRL_PCI_INFO>(p);
  unsigned domain = 0, bus = 0, device = 0, function = 0;
  // All four parts are hexadecimal and required: "0000:3b:00.0" gives bus 59, while a text without
  // the domain fails the command.
  if (std::sscanf(c["pci"].asCString(), "%x:%x:%x.%x", &domain, &bus, &device, &function) != 4) return STATUS_FAILED;
  pci->domain = domain;
  pci->bus = bus;
  pci->device = static_cast<uint8_t>(device);
  pci->function = static_cast<uint8_t>(function);
  return 0;
}

uint32_t qexSimStorelib::ldList(const Json::Value& c, _SL_LIB_CMD_PARAM_T* p) {
  _MR_LD_LIST* list = record<_MR_LD_LIST>(p);
  const Json::Value& volumes = c["volumes"];
  uint32_t count = volumes.isArray() ? volumes.size() : 0;
  for (uint32_t i = 0; i < count && i < QEX_MR_MAX_LD; ++i)
    list->ld[i].targetId = static_cast<uint8_t>(number(volumes[i]["targetId"], i));
  list->count = static_cast<uint32_t>(number(malformed(root, "volumeCount"), count));
  return 0;
}

// Uses the array position for a missing targetId, as ldList() does, so a volume listed under its
// default id can be found by it.
static const Json::Value* volumeOf(const Json::Value& c, uint8_t target) {
  const Json::Value& volumes = c["volumes"];
  if (!volumes.isArray()) return nullptr;
  for (Json::ArrayIndex i = 0; i < volumes.size(); ++i)
    if (number(volumes[i]["targetId"], i) == target) return &volumes[i];
  return nullptr;
}

uint32_t qexSimStorelib::ldInfo(const Json::Value& c, _SL_LIB_CMD_PARAM_T* p) {
  const Json::Value* v = volumeOf(c, p->ldTargetId);
  if (!v) return STATUS_FAILED;
  _MR_LD_INFO* info = record<_MR_LD_INFO>(p);
  info->targetId = p->ldTargetId;
  info->primaryRaidLevel = static_cast<uint8_t>(number((*v)["raid"]));
  info->secondaryRaidLevel = static_cast<uint8_t>(number((*v)["secondary"]));
  // Without scenario values a volume has a span depth of 1 and state 3.
  info->spanDepth = static_cast<uint8_t>(number((*v)["span"], 1));
  info->state = static_cast<uint8_t>(number((*v)["state"], 3));
  info->size = number((*v)["blocks"]);
  std::string name = (*v)["durableName"].asString();
  // Turns pairs of hex digits into bytes, 16 at most: "600A" gives 0x60 and 0x0A. An odd last
  // digit is dropped, so five digits give two bytes.
  for (size_t i = 0; i < 16 && 2 * i + 1 < name.size(); ++i)
    info->durableName[i] = static_cast<uint8_t>(std::strtoul(name.substr(2 * i, 2).c_str(), nullptr, 16));
  return 0;
}

uint32_t qexSimStorelib::ldMembers(const Json::Value& c, _SL_LIB_CMD_PARAM_T* p) {
  const Json::Value* v = volumeOf(c, p->ldTargetId);
  if (!v) return STATUS_FAILED;
  _MR_LD_PD_LIST* list = record<_MR_LD_PD_LIST>(p);
  const Json::Value& members = (*v)["members"];
  uint32_t count = members.isArray() ? members.size() : 0;
  for (uint32_t i = 0; i < count && i < QEX_MR_MAX_LD; ++i) list->deviceId[i] = static_cast<uint16_t>(number(members[i]));
  list->count = static_cast<uint32_t>(number(malformed(root, "memberCount"), count));
  return 0;
}

// Holds the request to exact values before asking the drive. A malformed request is a mismatch, a
// model that cannot answer is a command failure, and a drive's own error is a success with a
// non-zero scsiStatus.
uint32_t qexSimStorelib::scsi(const Json::Value& c, _SL_LIB_CMD_PARAM_T* p, Json::Value& note) {
  if (p->dataSize < sizeof(_SL_SCSI_PASSTHRU_T)) return mismatch(note, "pass-through record too small");
  _SL_SCSI_PASSTHRU_T* frame = record<_SL_SCSI_PASSTHRU_T>(p);
  if (frame->deviceId != p->pdDeviceId) return mismatch(note, "pass-through device id differs from the block's");
  if (frame->one != 1 || frame->two != 2 || frame->timeout != 60)
    return mismatch(note, "pass-through fixed values not 1, 2, 60");
  // The data area is whatever follows the header in the same buffer. The size check above keeps
  // this subtraction from wrapping around.
  uint32_t room = p->dataSize - sizeof(_SL_SCSI_PASSTHRU_T);
  if (frame->dataLength != room) return mismatch(note, "pass-through data length differs from the record");
  const uint8_t* cdb = frame->cdb;
  char hex[64] = {};
  // Each byte takes three characters, so 16 bytes need 48 plus the NUL and fit into the 64.
  for (int i = 0; i < frame->cdbLength && i < 16; ++i) std::snprintf(hex + 3 * i, 4, "%02x ", cdb[i]);
  note["cdb"] = hex;
  if (frame->cdbLength == 16) {
    // Byte 8, the log address, is copied from the request and so accepts any log; the other 15
    // bytes must match exactly.
    const uint8_t expected[16] = {0x85, 0x08, 0x0E, 0, 0, 0, 0x01, 0, cdb[8], 0, 0, 0, 0, 0, 0x2F, 0};
    if (std::memcmp(cdb, expected, 16) != 0 || p->dataSize != 576 || room != 512)
      return mismatch(note, "ATA READ LOG EXT command block or size");
  } else if (frame->cdbLength == 6) {
    // Bytes 3 and 4 are a big-endian length that must equal the data area: 0x01 and 0x00 ask for
    // 256 bytes. Byte 2, the page code, is left for the model to judge.
    if (cdb[0] != 0x12 || cdb[1] != 0x01 || static_cast<uint32_t>(cdb[3] << 8 | cdb[4]) != room || cdb[5] != 0)
      return mismatch(note, "VPD INQUIRY command block");
  } else {
    return mismatch(note, "CDB length not 16 or 6");
  }
  const Json::Value* d = drive(c, p->pdDeviceId);
  // An unknown drive, or one without a model, answers with SCSI status 2, CHECK CONDITION, and no
  // data; the library call itself succeeds.
  if (!d || !d->isMember("model")) {
    frame->scsiStatus = 2;
    frame->dataLength = 0;
    return 0;
  }
  qexPtRequest request{};
  request.kind = QEX_PT_SG_IO;
  request.dxfer_len = room;
  request.cmd_len = frame->cdbLength;
  // The length is 16 or 6 by now, since any other was rejected above.
  std::memcpy(request.cdb, cdb, frame->cdbLength);
  qexSim::DriveReply reply;
  std::string error;
  if (!qexSim::answer(folder + "/" + (*d)["model"].asString(), request, {}, reply, error)) {
    note["error"] = error;
    return STATUS_FAILED;
  }
  frame->scsiStatus = reply.status;
  size_t n = std::min<size_t>(reply.data.size(), room);
  // Data is written only for status 0, directly behind the header and cut to the room there.
  if (reply.status == 0) std::memcpy(reinterpret_cast<uint8_t*>(frame) + sizeof *frame, reply.data.data(), n);
  // Turns the field from the requested length into the transferred one. The "transfer" override
  // can report another length without changing the data.
  frame->dataLength = static_cast<uint32_t>(number(malformed(root, "transfer"), reply.status == 0 ? n : 0));
  return 0;
}

// Checks the inner record, which has its own buffer and length apart from those of the outer
// command. The size test must pass before a case casts that buffer to its structure.
uint32_t qexSimStorelib::dcmd(const Json::Value& c, _SL_LIB_CMD_PARAM_T* p, Json::Value& note) {
  _SL_DCMD_INPUT_T* in = record<_SL_DCMD_INPUT_T>(p);
  uint32_t size = dcmdSize(in->opCode);
  if (!size) return mismatch(note, "unknown DCMD opcode " + std::to_string(in->opCode));
  if (in->dataTransferLength != size) return mismatch(note, "DCMD data length");
  if (in->flags != 2) return mismatch(note, "DCMD byte 12 not 2");
  if (!in->pData) return mismatch(note, "DCMD without data buffer");
  bool unterminated = malformed(root, "unterminated").asBool();
  switch (in->opCode) {
    case 0x010E0301: {
      _MR_MFC_MFG* mfg = static_cast<_MR_MFC_MFG*>(in->pData);
      text(mfg->serialNumber, sizeof mfg->serialNumber, c["serial"].asString(), unterminated);
      return 0;
    }
    // Succeeds and leaves the buffer as the caller prepared it.
    case 0x01160300: return 0;
    case 0x07030000: {
      _MR_SAS_CONNECTORS* t = static_cast<_MR_SAS_CONNECTORS*>(in->pData);
      const Json::Value& names = c["connectors"];
      uint32_t count = names.isArray() ? names.size() : 0;
      for (uint32_t i = 0; i < count && i < QEX_MR_MAX_CONNECTORS; ++i)
        text(t->connectors[i].name, sizeof t->connectors[i].name, names[i].asString(), unterminated);
      t->count = static_cast<uint8_t>(count);
      return 0;
    }
    case 0x07010000: {
      _MR_SAS_PHY_CONNECTIONS* t = static_cast<_MR_SAS_PHY_CONNECTIONS*>(in->pData);
      const Json::Value& phys = c["phys"];
      uint32_t count = phys.isArray() ? phys.size() : 0;
      for (uint32_t i = 0; i < count && i < QEX_MR_MAX_PHYS; ++i) {
        t->phy[i].connectorIndex = static_cast<uint8_t>(number(phys[i]["connector"]));
        // Puts the low six bits of the port at bits 11 to 16 and sets bit 17: port 3 gives 0x1800
        // + 0x20000 = 0x21800.
        t->phy[i].portBits = static_cast<uint32_t>((number(phys[i]["port"]) & 0x3F) << 11 | 1u << 17);
      }
      t->count = static_cast<uint32_t>(number(malformed(root, "phyCount"), count));
      return 0;
    }
    // Only 0x0C010000 gets here, because dcmdSize() has already turned unknown opcodes away.
    default: {
      _MR_PCIE_LANE_CONNECTIONS* t = static_cast<_MR_PCIE_LANE_CONNECTIONS*>(in->pData);
      const Json::Value& lanes = c["lanes"];
      uint32_t count = lanes.isArray() ? lanes.size() : 0;
      for (uint32_t i = 0; i < count && i < QEX_MR_MAX_PHYS; ++i) {
        t->lane[i].attached = 1;
        t->lane[i].connectorIndex = static_cast<uint8_t>(number(lanes[i]["connector"]));
        // The link value sits in bits 1 to 6 with bit 7 set, so link 4 gives 0x88.
        t->lane[i].linkBits = static_cast<uint8_t>((number(lanes[i]["link"]) & 0x3F) << 1 | 0x80);
      }
      t->count = static_cast<uint32_t>(number(malformed(root, "phyCount"), count));
      return 0;
    }
  }
}

// Takes the larger of the scenario's base, 1000 by default, and the last logged event. Looking at
// the last entry is enough because raise() appends rising numbers.
uint32_t qexSimStorelib::newestSequence(uint32_t controllerId) const {
  const Json::Value* c = controller(controllerId);
  uint32_t newest = static_cast<uint32_t>(number(c ? (*c)["eventSequence"] : Json::Value(), 1000));
  auto log = eventLog.find(controllerId);
  if (log != eventLog.end() && !log->second.empty()) newest = std::max(newest, log->second.back().evtDetail.seqNum);
  return newest;
}

uint32_t qexSimStorelib::eventLogInfo(const Json::Value&, _SL_LIB_CMD_PARAM_T* p) {
  record<_MR_EVT_LOG_INFO>(p)->newestSeqNum = newestSequence(p->ctrlId);
  return 0;
}

// Works on its own copy, whose sequence number it overwrites: with a base of 1000 the first event
// gets 1001 and the next 1002. Events are logged even without a registration, so a later one can
// still ask for them.
void qexSimStorelib::raise(_SL_EVENT_DETAIL_T event) {
  event.evtDetail.seqNum = newestSequence(event.ctrlId) + 1;
  eventLog[event.ctrlId].push_back(event);
  if (!current.active) return;
  auto asked = current.from.find(event.ctrlId);
  // Queues the event only if its controller was registered and its number is not below the
  // requested start.
  if (asked != current.from.end() && event.evtDetail.seqNum >= asked->second) due.push_back(event);
}

std::vector<_SL_EVENT_DETAIL_T> qexSimStorelib::takeDue() {
  std::vector<_SL_EVENT_DETAIL_T> out;
  // The swap hands over the queue and empties it in one step, so no event is delivered twice by a
  // second call.
  out.swap(due);
  return out;
}

// Checks all entries before changing any state, so a rejected request leaves an earlier
// registration active.
uint32_t qexSimStorelib::registerEvents(_SL_LIB_CMD_PARAM_T* p, Json::Value& note) {
  const _SL_REG_AEN_INPUT_T* in = static_cast<const _SL_REG_AEN_INPUT_T*>(p->event.registrationInput);
  if (!in) return mismatch(note, "registration without input");
  if (in->count == 0 || in->count > QEX_SL_MAX_AEN_ENTRIES) return mismatch(note, "registration entry count");
  if (!in->callback) return mismatch(note, "registration without callback");
  Json::Value ids(Json::arrayValue), from(Json::arrayValue);
  std::map<uint32_t, uint32_t> asked;
  for (uint32_t i = 0; i < in->count; ++i) {
    const _SL_REG_AEN_ENTRY_T& e = in->entry[i];
    const Json::Value* c = controller(e.ctrlId);
    if (!c) return mismatch(note, "registration entry for unknown controller " + std::to_string(e.ctrlId));
    if (e.localeMask != 0xFFFF || e.reserved != 0 || e.eventClass != 0)
      return mismatch(note, "registration entry locale, byte 6 or class");
    // The start may lie between the scenario's base and one past the newest event. With base 1000
    // and newest 1002, 1000 to 1003 are accepted, and 1003 asks for future events only.
    if (e.seqNum < static_cast<uint32_t>(number((*c)["eventSequence"], 1000)) ||
        e.seqNum > newestSequence(e.ctrlId) + 1)
      return mismatch(note, "registration entry sequence number");
    ids.append(e.ctrlId);
    from.append(e.seqNum);
    // If a controller appears twice, its last entry decides the start.
    asked[e.ctrlId] = e.seqNum;
  }
  note["registered"] = ids;
  note["from"] = from;
  // The counter gives each accepted registration a new id: 0x5A000001 first, then 0x5A000002.
  uint32_t id = static_cast<uint32_t>(number(root["registrationId"], 0x5A000001)) + registrations++;
  record<_SL_REG_AEN_OUTPUT_T>(p)->uniqueId = id;
  note["uniqueId"] = id;
  current.active = true;
  current.uniqueId = id;
  current.callback = in->callback;
  current.from = asked;
  // A new registration replaces the old one, so events still queued for the old one are dropped
  // before the log is searched.
  due.clear();
  // Replays logged events from the requested number on, which closes the gap between reading the
  // newest number and registering. They are queued controller by controller, not in the order
  // raised across controllers.
  for (const auto& entry : asked)
    for (const _SL_EVENT_DETAIL_T& e : eventLog[entry.first])
      if (e.evtDetail.seqNum >= entry.second) due.push_back(e);
  return 0;
}

// Only the id of the active registration is accepted, so a stale id cannot end a newer one.
uint32_t qexSimStorelib::unregisterEvents(_SL_LIB_CMD_PARAM_T* p, Json::Value& note) {
  note["uniqueId"] = p->event.registrationId;
  if (!current.active) return mismatch(note, "unregistration without a registration");
  if (p->event.registrationId != current.uniqueId) return mismatch(note, "unregistration of another unique id");
  current.active = false;
  current.from.clear();
  // Undelivered events leave the queue but stay in the event log, where a later registration can
  // find them.
  due.clear();
  return 0;
}
