// Text helpers of the SmartRAID event code: hex dumps, message tokens, the
// drive location and the volume number an event carries in its bytes or its
// message.
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "qexControllerEventFields.h"
#include "qexDeviceText.h"
#include "qexLog.h"
#include "qexSmartRAIDController.h"

namespace {

constexpr const char* kTag = "STOR_SR";
// Marks a port, box or bay not found yet. The extractors write only to a field that still holds
// it, so a value found earlier is kept.
constexpr uint8_t kUnknown8 = 0xFF;
constexpr uint16_t kUnknownPD = 0xFFFF;

bool allZero(const unsigned char* data, size_t count) {
  for (size_t i = 0; i < count; i++)
    if (data[i] != 0) return false;
  return true;
}

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Port from the two ASCII digits at data[low] and data[low + 1] (the high one).
uint8_t portFromDigits(const unsigned char* data, size_t low) {
  // Digits '2' at low and '1' at low + 1 give 12. With only the high digit present the result is
  // that digit; without it the result is 0, whatever the low byte holds.
  uint8_t port = 0;
  unsigned char high = data[low + 1], lowDigit = data[low];
  if (isDigit(high)) port = static_cast<uint8_t>(high - '0');
  if (isDigit(high) && isDigit(lowDigit)) port = static_cast<uint8_t>((high - '0') * 10 + (lowDigit - '0'));
  return port;
}

// The number is little-endian in bytes 0 and 1, so 0x34, 0x12 gives 0x1234. The port digits sit in
// bytes 8 and 9; only the box and bay offsets differ between callers, and checked must reach past
// the highest offset read.
void extractFromBytes(const unsigned char* data, size_t checked, size_t boxAt, size_t bayAt, uint16_t& pdNumber,
                      uint8_t& port, uint8_t& box, uint8_t& bay) {
  // An empty block would otherwise read as drive 0, box 0, bay 0. Returning early leaves the
  // fields marked unknown.
  if (allZero(data, checked)) {
    QEX_LOG_DEBUG(kTag, "Ignoring seemingly invalid event-specific data in PD event during PD location extraction.");
    return;
  }
  if (port == kUnknown8) port = portFromDigits(data, 8);
  if (box == kUnknown8) box = data[boxAt];
  if (bay == kUnknown8) bay = data[bayAt];
  if (pdNumber == kUnknownPD) pdNumber = static_cast<uint16_t>(data[0] | (data[1] << 8));
}

// A number with C base prefixes, read up to the first character that does
// not fit; false when there is no number or it does not fit in a byte.
bool byteValue(const std::string& keyword, const std::string& text, uint8_t& out) {
  // strtoul would also take leading spaces and a sign, and would wrap "-1" to a huge value, so the
  // first character must be a digit.
  if (text.empty() || !isDigit(static_cast<unsigned char>(text[0]))) return false;
  char* end = nullptr;
  // Base 0 reads "0x1F" as 31 and "010" as octal 8; "12AB" gives 12.
  unsigned long value = std::strtoul(text.c_str(), &end, 0);
  if (end == text.c_str()) return false;
  // This also catches overflow, where strtoul returns ULONG_MAX.
  if (value > 255) {
    QEX_LOG_WARNING(kTag, "Ignoring out-of-range %s value [%s] in event message.", keyword.c_str(),
                    qexDeviceText::forLog(text).c_str());
    return false;
  }
  out = static_cast<uint8_t>(value);
  return true;
}

std::string toUpper(std::string text) {
  // The cast matters because toupper is undefined for negative char values.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string toLower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::string formatHexBytes(const unsigned char* data, size_t count) {
  // Bytes 0x0A, 0xFF give "0A FF"; a count of 0 gives an empty string.
  std::string out;
  out.reserve(count * 3);
  char byte[4];
  for (size_t i = 0; i < count; i++) {
    std::snprintf(byte, sizeof byte, "%02X", data[i]);
    if (i) out += ' ';
    out += byte;
  }
  return out;
}

// A run of separators counts as one, so no token is empty: "Port=C1, Box 2." gives Port, C1, Box,
// 2. Tokens are appended; what the vector already holds stays.
void tokenizeEventMessage(const std::string& text, std::vector<std::string>& tokens) {
  static const std::string separators = " ,;.=";
  size_t at = text.find_first_not_of(separators);
  while (at != std::string::npos) {
    size_t end = text.find_first_of(separators, at);
    tokens.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end == std::string::npos ? end : text.find_first_not_of(separators, end);
  }
}

void extractInsertionRemovalPDLocation(const unsigned char* data, uint16_t& pdNumber, uint8_t& port, uint8_t& box,
                                       uint8_t& bay, std::string&) {
  extractFromBytes(data, 10, 7, 5, pdNumber, port, box, bay);
}

void extractPDEventPDLocation(const unsigned char* data, uint16_t& pdNumber, uint8_t& port, uint8_t& box,
                              uint8_t& bay, std::string&) {
  extractFromBytes(data, 11, 10, 6, pdNumber, port, box, bay);
}

void extractPDLocationFromMessage(const std::string& message, uint8_t& port, uint8_t& box, uint8_t& bay,
                                  std::string& serial) {
  std::vector<std::string> tokens;
  tokenizeEventMessage(message, tokens);
  // Keys then match in any case, but a serial number taken from the message is upper case too.
  for (std::string& t : tokens) t = toUpper(t);
  bool portSearch = true;
  // Stopping one short of the end ensures that a key has a value after it.
  for (size_t i = 0; i + 1 < tokens.size(); i++) {
    const std::string& key = tokens[i];
    const std::string& value = tokens[i + 1];
    if (key == "PORT" && portSearch && port == kUnknown8) {
      // The port is the digits after the last non-digit, so "C3" gives 3. A value of digits alone
      // ends the port search and leaves the port unknown.
      size_t last = value.find_last_not_of("0123456789");
      if (last == std::string::npos) {
        portSearch = false;
        continue;
      }
      byteValue(key, value.substr(last + 1), port);
    } else if (key == "BOX" && box == kUnknown8) {
      byteValue(key, value, box);
    } else if (key == "BAY" && bay == kUnknown8) {
      byteValue(key, value, bay);
    } else if (key == "SN" && serial.empty()) {
      serial = value;
    }
  }
}

bool extractLogicalDriveNumber(const _ControllerEvent* event, uint16_t& number) {
  std::string message = qexControllerEventFields::message(*event);
  std::vector<std::string> tokens;
  tokenizeEventMessage(message, tokens);
  for (std::string& t : tokens) t = toLower(t);
  const std::string* found = nullptr;
  for (size_t i = 0; i < tokens.size() && found == nullptr; i++) {
    // The number is the third token of a two-word name, as in "logical drive 3", so two more
    // tokens must follow.
    bool pair = i + 2 < tokens.size() && ((tokens[i] == "logical" && tokens[i + 1] == "drive") ||
                                          (tokens[i] == "primary" && tokens[i + 1] == "volume"));
    if (tokens[i] == "ldrv" && i + 1 < tokens.size()) found = &tokens[i + 1];
    else if (pair) found = &tokens[i + 2];
  }
  // Nine digits are at most 999999999, which fits a 32-bit unsigned long, so strtoul cannot
  // overflow here.
  bool decimal = found && !found->empty() && found->size() <= 9 &&
                 found->find_first_not_of("0123456789") == std::string::npos;
  unsigned long value = decimal ? std::strtoul(found->c_str(), nullptr, 10) : 0;
  if (decimal && value <= 0xFFFF) {
    number = static_cast<uint16_t>(value);
    return true;
  }
  // A value such as 70000 logs both warnings, and number is left as the caller set it.
  if (found && decimal) QEX_LOG_WARNING(kTag, "Ignoring out-of-range logical drive # [%s] in event message.", found->c_str());
  QEX_LOG_WARNING(kTag, "Unable to extract logical drive # from event message: [%s]",
                  qexDeviceText::forLog(message).c_str());
  return false;
}

std::string qexSmartRAIDController::formatEventInfoString(const _ControllerEvent* event) {
  using namespace qexControllerEventFields;
  // The fixed text takes 18 characters and three ints at most 33, so the prefix fits.
  char head[64];
  std::snprintf(head, sizeof head, "[CC# %d, SC# %d, D# %d] ", classCode(*event), subclassCode(*event),
                detailCode(*event));
  return head + message(*event);
}
