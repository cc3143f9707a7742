// Abstract decoder of the data-file reader.
#ifndef QEX_DECODER_BASE_H
#define QEX_DECODER_BASE_H

#include <string>

class decoderBase {
 public:
  enum decoderType { BASE64_DECODER = 0 };

  virtual ~decoderBase() = default;
  // Returns when the text can be decoded; throws a secureFileExceptions
  // encoderDecoderException otherwise.
  virtual void verifyValidity(std::string data) = 0;
  virtual void decodeData(std::string data, std::string& out) = 0;
};

#endif
