/*
 * Checks and decodes Base64 text in two steps: verifyValidity throws when the text cannot be
 * decoded, and decodeData turns each group of four characters into three bytes. decodeData does
 * not repeat the checks, so verifyValidity has to run first. Both work without shared results; the
 * lookup table is filled in the constructor and only read afterwards.
 */
#include "base64Decoder.h"

#include "secureFileExceptions.h"

using namespace secureFileExceptions;

// The table covers the 128 ASCII codes and starts out as NO_VALUE; the loop then gives 'A' 0, 'a'
// 26 and '/' 63.
base64Decoder::base64Decoder() : m_decodeTable(128, NO_VALUE) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (unsigned char i = 0; i < 64; ++i) m_decodeTable[static_cast<unsigned char>(alphabet[i])] = i;
}

bool base64Decoder::isValidBase64Size(std::string data) { return data.size() % 4 == 0; }

bool base64Decoder::isValidBase64Character(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
         c == '=';
}

bool base64Decoder::isValidBase64CharacterSet(std::string data) {
  for (unsigned char c : data) {
    if (!isValidBase64Character(c)) return false;
  }
  return true;
}

bool base64Decoder::isValidBase64Padding(const std::string& data) {
  const std::string::size_type first = data.find('=');
  if (first == std::string::npos) return true;
  const std::string::size_type n = data.size();
  // Padding is one "=" at the very end, or two; nothing may follow it.
  if (first + 2 < n) return false;
  // At most two characters are left from the first "=" on. "AB=C" gets this far, since 2 + 2 is
  // not below 4, and is refused here because of the "C".
  return data.find_first_not_of('=', first) == std::string::npos;
}

void base64Decoder::verifyValidity(std::string data) {
  if (!isValidBase64Size(data)) throw invalidDataSize(tamperedMessage(INVALID_DATA_SIZE));
  if (!isValidBase64CharacterSet(data) || !isValidBase64Padding(data)) {
    throw invalidCharacterSet(tamperedMessage(INVALID_CHARACTER));
  }
}

unsigned char base64Decoder::valueOf(unsigned char c) const {
  const unsigned char v = c < m_decodeTable.size() ? m_decodeTable[c] : NO_VALUE;
  // "=" counts as 0, so padding only adds zero bits, which decodeData cuts off again. Codes from
  // 128 up never index the table.
  return v == NO_VALUE ? 0 : v;
}

std::string base64Decoder::decodeQuadruple(unsigned char c1, unsigned char c2, unsigned char c3, unsigned char c4) {
  // Four 6-bit values form one 24-bit number: "TWFu" gives 19, 22, 5 and 46, together 0x4D616E,
  // which is "Man".
  const unsigned long v = (static_cast<unsigned long>(valueOf(c1)) << 18) |
                          (static_cast<unsigned long>(valueOf(c2)) << 12) |
                          (static_cast<unsigned long>(valueOf(c3)) << 6) | valueOf(c4);
  std::string bytes(3, '\0');
  bytes[0] = static_cast<char>((v >> 16) & 0xFF);
  bytes[1] = static_cast<char>((v >> 8) & 0xFF);
  bytes[2] = static_cast<char>(v & 0xFF);
  return bytes;
}

void base64Decoder::decodeData(std::string data, std::string& out) {
  std::string decoded;
  const std::string::size_type n = data.size() - data.size() % 4;
  // Returning here keeps the n - 4 and n - 1 indexes below from wrapping around on an empty text.
  if (n == 0) {
    out.swap(decoded);
    return;
  }
  decoded.reserve(n / 4 * 3);
  // Stops before the last group, the only one that may hold padding.
  for (std::string::size_type i = 0; i + 4 < n; i += 4) {
    decoded += decodeQuadruple(data[i], data[i + 1], data[i + 2], data[i + 3]);
  }
  const unsigned char c3 = data[n - 2], c4 = data[n - 1];
  const std::string last = decodeQuadruple(data[n - 4], data[n - 3], c3, c4);
  // "TWE=" keeps two bytes and "TQ==" keeps one; a group without padding keeps all three.
  const std::string::size_type keep = (c3 == '=' && c4 == '=') ? 1 : (c4 == '=' ? 2 : 3);
  decoded.append(last, 0, keep);
  out.swap(decoded);
}
