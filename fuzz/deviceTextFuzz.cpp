// Fuzz target: device text made valid UTF-8 for the documents and printable
// and bounded for the log, and a document line holding the text as a value
// and as a member name.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string valid = qexDeviceText::validUtf8(text);
  // Mended text is valid: a second pass changes nothing; at most three bytes
  // (U+FFFD) stand for each byte given.
  if (qexDeviceText::validUtf8(valid) != valid || valid.size() > 3 * text.size()) __builtin_trap();
  checkDocumentLine(text, valid);
  const std::string logged = qexDeviceText::forLog(text);
  if (logged.size() > 4 * qexDeviceText::kLogBound + 3) __builtin_trap();
  for (char c : logged) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) __builtin_trap();
  }
  return 0;
}
