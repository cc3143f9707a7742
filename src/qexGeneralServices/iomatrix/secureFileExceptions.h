// Failures of the integrity-checked data-file reader. Each carries the text
// "Input File Tampered! Error Code = [<code>]" and is caught by the reader.
#ifndef QEX_SECURE_FILE_EXCEPTIONS_H
#define QEX_SECURE_FILE_EXCEPTIONS_H

#include <stdexcept>
#include <string>

namespace secureFileExceptions {

// Codes carried in the messages.
enum errorCode {
  HASH_MISMATCH = 1000,       // integrity value differs
  INVALID_DATA_SIZE = 1001,   // length not a multiple of 4
  INVALID_CHARACTER = 1002,   // a byte outside the alphabet, or misplaced padding
};

inline std::string tamperedMessage(int code) {
  return "Input File Tampered! Error Code = [" + std::to_string(code) + "]";
}

class cryptographicException : public std::runtime_error {
 public:
  explicit cryptographicException(const std::string& message) : std::runtime_error(message) {}
};

class hashException : public cryptographicException {
 public:
  explicit hashException(const std::string& message) : cryptographicException(message) {}
};

class encoderDecoderException : public cryptographicException {
 public:
  explicit encoderDecoderException(const std::string& message) : cryptographicException(message) {}
};

class invalidDataSize : public encoderDecoderException {
 public:
  explicit invalidDataSize(const std::string& message) : encoderDecoderException(message) {}
};

class invalidCharacterSet : public encoderDecoderException {
 public:
  explicit invalidCharacterSet(const std::string& message) : encoderDecoderException(message) {}
};

}  // namespace secureFileExceptions

#endif
