// Reading storelib's firmware event record: the locale text, the class, the
// drive or volume an event names, and the description text. Every reader is
// bounded by the record's fixed fields.
#ifndef QEX_AEN_DECODE_H
#define QEX_AEN_DECODE_H

#include "qexStorelibEventTypes.h"

#include <cstdint>
#include <string>

namespace qexAENDecode {

// The locale text, or the choice by event code when the value is not one
// locale; empty when neither gives one.
std::string localeText(uint16_t locale, uint32_t code);
// The firmware class plus 2, or 7 for a class outside -2..4.
int32_t mappedClass(int8_t firmwareClass);

struct DriveArgs {
  uint32_t deviceId = 0xFFFFFFFF;
  uint32_t enclosure = 0xFFFFFFFF;
  uint32_t slot = 0xFFFFFFFF;
  uint32_t newState = 0xFFFFFFFF;
};
// False for an argument type that names no drive (the fields stay all ones).
bool driveArgs(uint8_t argType, const uint8_t (&args)[QEX_MR_EVT_ARGS], DriveArgs& out);

struct VolumeArgs {
  uint32_t targetId = 0xFFFFFFFF;
  uint32_t newState = 0xFFFFFFFF;
};
bool volumeArgs(uint8_t argType, const uint8_t (&args)[QEX_MR_EVT_ARGS], VolumeArgs& out);

// The text up to the first NUL, at most the field's 128 characters.
std::string description(const char (&field)[QEX_MR_EVT_DESCRIPTION]);

}  // namespace qexAENDecode

#endif
