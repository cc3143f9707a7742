// Stand-in for libstoragecore.so, the SCSI pass-through to one drive. The
// request is checked byte by byte (kind 0 and 20, a 16-byte command block
// that is ATA PASS-THROUGH(16) IDENTIFY DEVICE or READ LOG EXT of log D0h,
// a 32-byte sense buffer, every other byte zero); anything else is logged as
// an error and fails. The drive's "driveModel" file answers the command;
// "scsiLength" and "scsiStatus" of the drive override what is reported.
#include <cstring>
#include <string>

#include "qexDriveModel.h"
#include "qexPassThroughWire.h"
#include "qexSimStorageCoreCall.h"
#include "qexStorageCoreTypes.h"

using namespace qexSimStorageCore;

namespace {

const unsigned char kIdentify[16] = {0x85, 0x08, 0x0E, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xEC, 0};
const unsigned char kReadLogD0[16] = {0x85, 0x08, 0x0E, 0, 0, 0, 1, 0, 0xD0, 0, 0, 0, 0, 0, 0x2F, 0};

bool zeroBytes(const unsigned char* bytes, size_t from, size_t to) {
  for (size_t i = from; i < to; i++)
    if (bytes[i] != 0) return false;
  return true;
}

// Why the request is malformed, or "" when it is sound.
std::string checkRequest(const _SCSIRequest& r) {
  const unsigned char* raw = reinterpret_cast<const unsigned char*>(&r);
  if (r.reserved != 0 || r.kind != QEX_SA_SCSI_REQUEST_KIND) return "kind words";
  if (r.cdbLength != QEX_SA_SCSI_CDB_LENGTH || r.cdb == nullptr) return "command block";
  if (std::memcmp(r.cdb, kIdentify, 16) != 0 && std::memcmp(r.cdb, kReadLogD0, 16) != 0) return "command";
  if (r.data == nullptr || r.dataLength == 0) return "data buffer";
  if (r.sense == nullptr || r.senseLength != QEX_SA_SCSI_SENSE_LENGTH) return "sense buffer";
  // The sense buffer comes from the library's allocator (the data buffer may
  // be the caller's own, so it has no block header to check).
  Block* sense = headerOf(r.sense);
  if (sense && (sense->state != BLOCK_LIVE || sense->size < r.senseLength)) return "sense block";
  if (!zeroBytes(raw, 17, 24) || !zeroBytes(raw, 36, 42) || !zeroBytes(raw, 43, 48) || !zeroBytes(raw, 60, 64))
    return "reserved bytes";
  return "";
}

}  // namespace

QEX_SC_EXPORT int SA_CanSendPhysicalDeviceSCSICommand(void* cda, unsigned short pd) {
  Call call = begin("SA_CanSendPhysicalDeviceSCSICommand", cda);
  const Json::Value* d = deviceAt(call, "drives", pd);
  return d ? static_cast<int>(resultKnob(d, "SA_CanSendPhysicalDeviceSCSICommand", 1)) : 0;
}

QEX_SC_EXPORT int SA_SendPhysicalDeviceSCSICommand(void* cda, unsigned short pd, _SCSIRequest* request) {
  Call call = begin("SA_SendPhysicalDeviceSCSICommand", cda);
  const Json::Value* d = deviceAt(call, "drives", pd);
  if (d == nullptr || request == nullptr) return 0;
  std::string bad = checkRequest(*request);
  if (!bad.empty()) {
    logLine("ERROR bad-scsi-request pd=" + std::to_string(pd) + " " + bad);
    return 0;
  }
  bool identify = std::memcmp(request->cdb, kIdentify, 16) == 0;
  logLine(std::string("scsi pd=") + std::to_string(pd) + (identify ? " identify" : " log-d0"));
  if (resultKnob(d, "SA_SendPhysicalDeviceSCSICommand", 1) == 0) return 0;
  qexPtRequest pt{};
  pt.kind = QEX_PT_SG_IO;
  pt.dxfer_direction = -3;
  pt.dxfer_len = request->dataLength;
  pt.cmd_len = 16;
  pt.mx_sb_len = static_cast<uint8_t>(request->senseLength);
  std::memcpy(pt.cdb, request->cdb, 16);
  qexSim::DriveReply reply;
  std::string error;
  std::string model = (*d)["driveModel"].asString();
  if (model.empty() || model.find("..") != std::string::npos ||
      !qexSim::answer(simDir() + "/" + model, pt, {}, reply, error)) {
    reply = qexSim::DriveReply();
    reply.status = 2;
  }
  if (reply.result != 0) return 0;
  size_t n = reply.data.size() < request->dataLength ? reply.data.size() : request->dataLength;
  if (n) std::memcpy(request->data, reply.data.data(), n);
  size_t s = reply.sense.size() < request->senseLength ? reply.sense.size() : request->senseLength;
  if (s) std::memcpy(request->sense, reply.sense.data(), s);
  request->dataLength = d->isMember("scsiLength") ? static_cast<uint32_t>(numberOf(*d, "scsiLength"))
                                                  : static_cast<uint32_t>(n);
  request->scsiStatus = d->isMember("scsiStatus") ? static_cast<uint8_t>(numberOf(*d, "scsiStatus")) : reply.status;
  return 1;
}
