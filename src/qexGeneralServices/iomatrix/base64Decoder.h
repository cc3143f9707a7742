// Standard Base64 (RFC 4648 alphabet, "=" padding in the last group only).
#ifndef QEX_BASE64_DECODER_H
#define QEX_BASE64_DECODER_H

#include <string>
#include <vector>

#include "decoderBase.h"

class base64Decoder : public decoderBase {
 public:
  // Table value of every code that is not part of the alphabet ("=" included).
  static constexpr unsigned char NO_VALUE = 100;

  base64Decoder();

  // Size first (1001), then characters and padding (1002).
  void verifyValidity(std::string data) override;
  // Decodes a text that passed verifyValidity; an empty text gives an empty output.
  void decodeData(std::string data, std::string& out) override;

  bool isValidBase64Size(std::string data);
  bool isValidBase64Character(unsigned char c);
  bool isValidBase64CharacterSet(std::string data);
  // "=" only as the last character, or as the last two; never "AB=C".
  bool isValidBase64Padding(const std::string& data);
  std::string decodeQuadruple(unsigned char c1, unsigned char c2, unsigned char c3, unsigned char c4);

 private:
  unsigned char valueOf(unsigned char c) const;

  std::vector<unsigned char> m_decodeTable;
};

#endif
