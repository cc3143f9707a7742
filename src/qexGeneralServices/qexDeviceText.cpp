#include "qexDeviceText.h"

#include <utility>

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

void appendEscape(std::string& out, unsigned value) {
  static const char digits[] = "0123456789abcdef";
  const char escape[] = {'\\', 'u', digits[(value >> 12) & 0xF], digits[(value >> 8) & 0xF],
                         digits[(value >> 4) & 0xF], digits[value & 0xF]};
  out.append(escape, sizeof escape);
}

// The code point of the valid sequence of length bytes at p.
unsigned codePoint(const unsigned char* p, size_t length) {
  static const unsigned char leadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  unsigned value = p[0] & leadBits[length];
  for (size_t k = 1; k < length; ++k) value = value << 6 | (p[k] & 0x3F);
  return value;
}

// A JSON text whose strings hold raw bytes above 0x7f (only strings can)
// as ASCII JSON: each valid sequence written as its \u escape (a surrogate
// pair above U+FFFF), each invalid one as \ufffd, cut as validUtf8 cuts it.
// The outcome is what the writer gives for the text made valid first; the
// document is read once, as one string, and copied only when it holds such
// bytes.
std::string asciiLine(std::string text) {
  size_t pos = 0;
  while (pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80) ++pos;
  if (pos == text.size()) return text;
  std::string out(text, 0, pos);
  out.reserve(text.size() + text.size() / 8);
  while (pos < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++pos;
      continue;
    }
    size_t bad = 1;
    const size_t good = validSequenceAt(text, pos, bad);
    if (good == 0) {
      appendEscape(out, 0xFFFD);
      pos += bad;
      continue;
    }
    const unsigned value = codePoint(reinterpret_cast<const unsigned char*>(text.data()) + pos, good);
    if (value < 0x10000) {
      appendEscape(out, value);
    } else {
      appendEscape(out, 0xD800 + ((value - 0x10000) >> 10));
      appendEscape(out, 0xDC00 + ((value - 0x10000) & 0x3FF));
    }
    pos += good;
  }
  return out;
}

bool isPlainLogByte(unsigned char c) { return c >= 0x20 && c < 0x7F; }

void appendByteEscape(std::string& out, unsigned char c) {
  static const char digits[] = "0123456789abcdef";
  const char escape[] = {'\\', 'x', digits[c >> 4], digits[c & 0xF]};
  out.append(escape, sizeof escape);
}

// A valid two-byte sequence for a C1 control (U+0080 to U+009F).
bool isC1Control(const std::string& text, size_t pos, size_t length) {
  return length == 2 && static_cast<unsigned char>(text[pos]) == 0xC2 &&
         static_cast<unsigned char>(text[pos + 1]) < 0xA0;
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

std::string qexDeviceText::documentLine(const Json::Value& document) {
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  writer["emitUTF8"] = true;  // bytes above 0x7f as they are: asciiLine below reads them
  std::string text = Json::writeString(writer, document);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return asciiLine(std::move(text));
}

std::string qexDeviceText::forLog(const std::string& text) {
  std::string out;
  const size_t shown = text.size() < kLogBound ? text.size() : kLogBound;
  for (size_t i = 0; i < shown; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (isPlainLogByte(c) && c != '\\') {
      out += static_cast<char>(c);
    } else {
      appendByteEscape(out, c);
    }
  }
  if (shown < text.size()) out += "...";
  return out;
}

void qexDeviceText::makeLogLine(std::string& message) {
  size_t end = message.size();
  while (end > 0 && (message[end - 1] == '\n' || message[end - 1] == '\r')) --end;
  message.resize(end);
  size_t pos = 0;
  while (pos < end && isPlainLogByte(static_cast<unsigned char>(message[pos]))) ++pos;
  if (pos == end) return;
  std::string out(message, 0, pos);
  out.reserve(end + end / 4 + 8);
  while (pos < end) {
    const unsigned char c = static_cast<unsigned char>(message[pos]);
    if (isPlainLogByte(c)) {
      out += static_cast<char>(c);
      ++pos;
    } else if (c < 0x80) {
      appendByteEscape(out, c);
      ++pos;
    } else {
      size_t bad = 1;
      const size_t good = validSequenceAt(message, pos, bad);
      if (good == 0) {
        out += kReplacement;
        pos += bad;
      } else if (isC1Control(message, pos, good)) {
        appendByteEscape(out, c);
        appendByteEscape(out, static_cast<unsigned char>(message[pos + 1]));
        pos += good;
      } else {
        out.append(message, pos, good);
        pos += good;
      }
    }
  }
  message.swap(out);
}
