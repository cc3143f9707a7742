// Fuzz target: device text made valid UTF-8 for the documents and printable
// and bounded for the log, a document line holding the text as a value and
// as a member name, and any text as one log line of valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>

#include <json/json.h>

#include <sstream>

#include "qexDeviceText.h"

namespace {

// The line is ASCII JSON that reads back as the text made valid.
void checkDocumentLine(const std::string& text, const std::string& valid) {
  Json::Value document;
  document["Drives"].append(text);
  document["Names"][text] = 1;
  const std::string line = qexDeviceText::documentLine(document);
  for (char c : line) {
    if (static_cast<unsigned char>(c) >= 0x80 || c == '\n') __builtin_trap();
  }
  Json::Value back;
  std::istringstream in(line);
  std::string errors;
  if (!Json::parseFromStream(Json::CharReaderBuilder(), in, &back, &errors)) __builtin_trap();
  if (back["Drives"][0].asString() != valid || !back["Names"].isMember(valid)) __builtin_trap();
}

// One line of valid UTF-8 with no control byte (C0, DEL, C1), at most four
// bytes for each byte given, and a second pass changes nothing.
void checkLogLine(const std::string& text) {
  std::string line = text;
  qexDeviceText::makeLogLine(line);
  if (line.size() > 4 * text.size()) __builtin_trap();
  if (!qexDeviceText::isValidUtf8(line.data(), line.data() + line.size())) __builtin_trap();
  for (size_t i = 0; i < line.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (c < 0x20 || c == 0x7f) __builtin_trap();
    if (c == 0xc2 && i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) < 0xa0) __builtin_trap();
  }
  std::string again = line;
  qexDeviceText::makeLogLine(again);
  if (again != line) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string valid = qexDeviceText::validUtf8(text);
  // Mended text is valid: a second pass changes nothing; at most three bytes
  // (U+FFFD) stand for each byte given.
  if (qexDeviceText::validUtf8(valid) != valid || valid.size() > 3 * text.size()) __builtin_trap();
  checkDocumentLine(text, valid);
  checkLogLine(text);
  const std::string logged = qexDeviceText::forLog(text);
  if (logged.size() > 4 * qexDeviceText::kLogBound + 3) __builtin_trap();
  for (char c : logged) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) __builtin_trap();
  }
  return 0;
}
