// Reads a Base64 data file, proves by its integrity value that it is the
// file the product was built with, and decodes it.
#ifndef QEX_SECURE_FILE_INTERFACE_H
#define QEX_SECURE_FILE_INTERFACE_H

#include <string>

#include "decoderBase.h"
#include "hashAlgorithmBase.h"

class secureFileInterface {
 public:
  // Throws the boolean false when a type is unknown or an object cannot be made.
  secureFileInterface(hashAlgorithmBase::hashType hash, decoderBase::decoderType decoder);
  ~secureFileInterface();
  secureFileInterface(const secureFileInterface&) = delete;
  secureFileInterface& operator=(const secureFileInterface&) = delete;

  bool readDB(std::string path, std::string& content);
  // True only when the file was read, its integrity value is the expected
  // one and it was valid and decoded into `decoded`.
  bool verifyFileAndDecodeOutput(std::string path, long long expected, std::string& decoded);

 private:
  void createHashInterfaceObject(hashAlgorithmBase::hashType type);
  void createDecoderObject(decoderBase::decoderType type);
  void release();

  hashAlgorithmBase* m_hash = nullptr;  // owned
  decoderBase* m_decoder = nullptr;     // owned
};

#endif
