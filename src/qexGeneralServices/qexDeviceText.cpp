#include "qexDeviceText.h"

#include <cstdio>

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

bool isContinuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

// Bounds of the byte after a lead byte (the first continuation byte is
// narrower after E0, ED, F0 and F4); the length of the whole sequence, 0 for
// a byte that cannot lead one.
size_t sequenceLength(unsigned char lead, unsigned char& low, unsigned char& high) {
  low = 0x80;
  high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
    return 4;
  }
  return 0;
}

// Number of bytes at pos that form one valid sequence (0: none); in bad, the
// number of bytes to replace by one U+FFFD (at least 1) when invalid.
size_t validSequenceAt(const std::string& text, size_t pos, size_t& bad) {
  const unsigned char lead = static_cast<unsigned char>(text[pos]);
  bad = 1;
  if (lead < 0x80) return 1;
  unsigned char low, high;
  const size_t length = sequenceLength(lead, low, high);
  if (length == 0) return 0;
  for (size_t k = 1; k < length; ++k) {
    if (pos + k >= text.size()) {
      bad = k;
      return 0;
    }
    const unsigned char c = static_cast<unsigned char>(text[pos + k]);
    const bool fits = k == 1 ? (c >= low && c <= high) : isContinuation(c);
    if (!fits) {
      bad = k;
      return 0;
    }
  }
  return length;
}

// The object with each member name made valid; the members keep their order
// of names, a name that becomes equal to another one is merged into it.
void mendMemberNames(Json::Value& object) {
  bool valid = true;
  for (Json::Value::iterator it = object.begin(); valid && it != object.end(); ++it) {
    const char* end = nullptr;
    const char* begin = it.memberName(&end);
    valid = qexDeviceText::isValidUtf8(begin, end);
  }
  if (valid) return;
  Json::Value mended(Json::objectValue);
  for (Json::Value::iterator it = object.begin(); it != object.end(); ++it) {
    const char* end = nullptr;
    const char* begin = it.memberName(&end);
    mended[qexDeviceText::validUtf8(std::string(begin, end))].swap(*it);
  }
  object.swap(mended);
}

}  // namespace

bool qexDeviceText::isValidUtf8(const char* begin, const char* end) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(begin);
  const unsigned char* const stop = reinterpret_cast<const unsigned char*>(end);
  while (p < stop) {
    if (*p < 0x80) {
      ++p;
      continue;
    }
    unsigned char low, high;
    const size_t length = sequenceLength(*p, low, high);
    if (length == 0 || static_cast<size_t>(stop - p) < length || p[1] < low || p[1] > high) return false;
    for (size_t k = 2; k < length; ++k)
      if (!isContinuation(p[k])) return false;
    p += length;
  }
  return true;
}

std::string qexDeviceText::validUtf8(const std::string& text) {
  if (isValidUtf8(text.data(), text.data() + text.size())) return text;
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    size_t bad = 1;
    const size_t good = validSequenceAt(text, pos, bad);
    if (good > 0) {
      out.append(text, pos, good);
      pos += good;
    } else {
      out += kReplacement;
      pos += bad;
    }
  }
  return out;
}

void qexDeviceText::validUtf8(Json::Value& value) {
  if (value.isString()) {
    const char* begin = nullptr;
    const char* end = nullptr;
    if (value.getString(&begin, &end) && !isValidUtf8(begin, end)) value = validUtf8(std::string(begin, end));
  } else if (value.isArray() || value.isObject()) {
    for (Json::Value& member : value) validUtf8(member);
    if (value.isObject()) mendMemberNames(value);
  }
}

std::string qexDeviceText::documentLine(Json::Value& document) {
  validUtf8(document);
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  std::string text = Json::writeString(writer, document);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::string qexDeviceText::forLog(const std::string& text) {
  std::string out;
  const size_t shown = text.size() < kLogBound ? text.size() : kLogBound;
  for (size_t i = 0; i < shown; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
    }
  }
  if (shown < text.size()) out += "...";
  return out;
}
