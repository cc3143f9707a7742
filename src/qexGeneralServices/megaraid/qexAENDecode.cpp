/*
 * Turns the raw fields of a firmware event record into text and numbers. The argument type decides
 * at which byte offsets a drive or a volume is described, and little-endian helpers read the
 * values from there. Both argument readers reset their output first, so a refused type leaves all
 * ones and nothing stale from an earlier event.
 */
#include "qexAENDecode.h"

#include <cstring>

namespace qexAENDecode {
namespace {

uint32_t u8At(const uint8_t (&args)[QEX_MR_EVT_ARGS], size_t at) { return args[at]; }
uint32_t u16At(const uint8_t (&args)[QEX_MR_EVT_ARGS], size_t at) {
  // Low byte first: bytes 0x34, 0x12 give 0x1234. The caller must keep at + 1 inside the array.
  return static_cast<uint32_t>(args[at]) | static_cast<uint32_t>(args[at + 1]) << 8;
}
uint32_t u32At(const uint8_t (&args)[QEX_MR_EVT_ARGS], size_t at) {
  return u16At(args, at) | u16At(args, at + 2) << 16;
}

bool among(uint32_t value, std::initializer_list<uint32_t> list) {
  for (uint32_t v : list)
    if (v == value) return true;
  return false;
}

// Fallback for a locale value that is not one of the listed ones. For example, locale 0x0003 with
// code 0x84 falls in the 0x84 to 0x89 range and gives "PD_EVENT".
std::string localeByCode(uint32_t code) {
  if (among(code, {0x4F, 0x8A, 0x8B})) return "LD_EVENT";
  if (among(code, {0x76, 0xF4, 0xF5, 0x106, 0x120, 0x121, 0x12A, 0x14D, 0x14E, 0x188, 0x189, 0x21F, 0x220}) ||
      (code >= 0x84 && code <= 0x89))
    return "PD_EVENT";
  if (code == 0x0B || (code >= 0x143 && code <= 0x146)) return "CTRL_EVENT";
  if (code == 0x02) return "BBU_EVENT";
  if (code == 0xE7 || code == 0xE8) return "CONFIG_CHNG_EVENT";
  return "";
}

}  // namespace

std::string localeText(uint16_t locale, uint32_t code) {
  switch (locale) {
    case 0x0001: return "LD_EVENT";
    case 0x0002: return "PD_EVENT";
    case 0x0004: return "ENCLOSURE_EVENT";
    case 0x0008: return "BBU_EVENT";
    case 0x0010: return "SAS_EVENT";
    case 0x0020: return "CTRL_EVENT";
    case 0x0040: return "CONFIG_CHNG_EVENT";
    case 0x0080: return "CLUSTER_EVENT";
    case 0xFFFF: return "ALL_EVENT";
    default: return localeByCode(code);
  }
}

int32_t mappedClass(int8_t firmwareClass) {
  // -2 becomes 0 and 4 becomes 6, so 7 can't collide with a mapped class.
  return firmwareClass >= -2 && firmwareClass <= 4 ? firmwareClass + 2 : 7;
}

bool driveArgs(uint8_t argType, const uint8_t (&args)[QEX_MR_EVT_ARGS], DriveArgs& out) {
  out = DriveArgs();
  size_t device = 0, enclosure = 2, slot = 3;
  bool wideEnclosure = false;
  // The empty branch is deliberate: these types use the default offsets, with the device id in
  // bytes 0 and 1, the enclosure in byte 2 and the slot in byte 3.
  if (among(argType, {1, 10, 11, 14, 22, 23, 28, 33, 34, 44, 45, 48, 49, 51, 53, 57, 15, 35})) {
  } else if (argType == 12 || argType == 13) {
    device = 8, enclosure = 10, slot = 11;
  } else if (argType == 26) {
    device = 16, enclosure = 18, slot = 19;
  } else if (argType == 29) {
    slot = 5;
    // Type 29 has a two-byte enclosure in bytes 2 and 3, which moves the slot to byte 5.
    wideEnclosure = true;
  } else {
    return false;
  }
  out.deviceId = u16At(args, device);
  out.enclosure = wideEnclosure ? u16At(args, enclosure) : u8At(args, enclosure);
  out.slot = u8At(args, slot);
  if (argType == 15 || argType == 35) out.newState = u32At(args, 8);
  return true;
}

bool volumeArgs(uint8_t argType, const uint8_t (&args)[QEX_MR_EVT_ARGS], VolumeArgs& out) {
  out = VolumeArgs();
  size_t at = 0;
  if (among(argType, {2, 3, 5, 7, 21, 39, 40, 41, 43, 47, 49, 55, 8})) {
  } else if (argType == 4 || argType == 9) {
    at = 8;
  } else if (argType == 13) {
    // Type 13 is accepted by both readers: its drive starts at byte 8 and its volume at byte 12.
    at = 12;
  } else if (argType == 6) {
    at = 16;
  } else {
    return false;
  }
  out.targetId = u16At(args, at);
  if (argType == 8) out.newState = u32At(args, 8);
  return true;
}

std::string description(const char (&field)[QEX_MR_EVT_DESCRIPTION]) {
  // The search is limited to the field, so text that fills it without a NUL is returned whole.
  const void* nul = std::memchr(field, '\0', sizeof field);
  size_t length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - field) : sizeof field;
  return std::string(field, length);
}

}  // namespace qexAENDecode
