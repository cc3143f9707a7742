// Field readers of the storage-core library's 512-byte event record: all
// integers little-endian at fixed offsets, the message read within its own
// 80 bytes whether or not it carries a NUL.
#ifndef QEX_CONTROLLER_EVENT_FIELDS_H
#define QEX_CONTROLLER_EVENT_FIELDS_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "qexDeviceText.h"
#include "qexStorageCoreTypes.h"

namespace qexControllerEventFields {

// Byte positions in the record. The fields follow each other without padding: the specific data at
// 10 plus its 64 bytes gives the message at 74, and 80 more give the tag at 154. Some four-byte
// fields therefore sit at offsets that are no multiple of four, such as 162.
constexpr size_t kRelativeTimeOffset = 0;
constexpr size_t kClassOffset = 4;
constexpr size_t kSubclassOffset = 6;
constexpr size_t kDetailOffset = 8;
constexpr size_t kSpecificDataOffset = 10;
constexpr size_t kSpecificDataSize = 64;
constexpr size_t kMessageOffset = 74;
constexpr size_t kMessageSize = 80;
constexpr size_t kTagOffset = 154;
constexpr size_t kDayOffset = 158;
constexpr size_t kMonthOffset = 159;
constexpr size_t kYearOffset = 160;
constexpr size_t kSecondsOffset = 162;
constexpr size_t kFillerOffset = 166;
constexpr size_t kFillerSize = 346;
// 166 + 346 = 512. This ties the end of the layout to the record type at compile time; the offsets
// before it are not compared with each other here.
static_assert(kFillerOffset + kFillerSize == sizeof(_ControllerEvent), "the event record is 512 bytes");

// Builds the value byte by byte, so neither host byte order nor alignment matters: bytes 0x34,
// 0x12 with size 2 give 0x1234. size must be at most 4, the width of the result, and offset + size
// must stay inside the record; neither is checked.
inline uint32_t readLE(const _ControllerEvent& e, size_t offset, size_t size) {
  uint32_t value = 0;
  // The cast comes before the shift, because a byte promoted to a signed int could be shifted into
  // the sign bit.
  for (size_t i = 0; i < size; i++) value |= static_cast<uint32_t>(e.bytes[offset + i]) << (8 * i);
  return value;
}

inline uint32_t relativeTime(const _ControllerEvent& e) { return readLE(e, kRelativeTimeOffset, 4); }
inline uint16_t classCode(const _ControllerEvent& e) { return static_cast<uint16_t>(readLE(e, kClassOffset, 2)); }
inline uint16_t subclassCode(const _ControllerEvent& e) {
  return static_cast<uint16_t>(readLE(e, kSubclassOffset, 2));
}
inline uint16_t detailCode(const _ControllerEvent& e) { return static_cast<uint16_t>(readLE(e, kDetailOffset, 2)); }
// Points into the record instead of copying, so it is valid only while e lives and covers
// kSpecificDataSize bytes.
inline const unsigned char* specificData(const _ControllerEvent& e) { return e.bytes + kSpecificDataOffset; }
inline const unsigned char* filler(const _ControllerEvent& e) { return e.bytes + kFillerOffset; }
inline uint32_t tag(const _ControllerEvent& e) { return readLE(e, kTagOffset, 4); }
inline uint8_t day(const _ControllerEvent& e) { return e.bytes[kDayOffset]; }
inline uint8_t month(const _ControllerEvent& e) { return e.bytes[kMonthOffset]; }
inline uint16_t year(const _ControllerEvent& e) { return static_cast<uint16_t>(readLE(e, kYearOffset, 2)); }
inline uint32_t seconds(const _ControllerEvent& e) { return readLE(e, kSecondsOffset, 4); }

// The message up to its first NUL, at most its 80 bytes.
inline std::string message(const _ControllerEvent& e) {
  const char* text = reinterpret_cast<const char*>(e.bytes + kMessageOffset);
  // The length is tested before the byte, so a message that fills all 80 bytes stops short of the
  // tag behind it.
  size_t length = 0;
  while (length < kMessageSize && text[length] != '\0') length++;
  return std::string(text, length);
}

// The message as a log line shows device text.
inline std::string messageForLog(const _ControllerEvent& e) { return qexDeviceText::forLog(message(e)); }

}  // namespace qexControllerEventFields

#endif
