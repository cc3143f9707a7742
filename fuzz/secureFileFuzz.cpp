// The integrity-checked data file: any bytes as the file, read, hashed,
// checked and decoded; the Base64 decoder also on its own.
#include "base64Decoder.h"
#include "customHash.h"
#include "fuzzHost.h"
#include "secureFileInterface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = qexFuzz::text(data, size);
  const std::string file = "/tmp/fuzz-matrix.db";
  if (!qexFuzz::writeFile(file, data, size)) return 0;
  customHash hash;
  const long long value = hash.computeHash(text);
  try {
    secureFileInterface reader(hashAlgorithmBase::POLYNOMIAL_HASH, decoderBase::BASE64_DECODER);
    std::string decoded;
    reader.verifyFileAndDecodeOutput(qexHostRoot::path(file), value, decoded);
    reader.verifyFileAndDecodeOutput(qexHostRoot::path(file), value + 1, decoded);
  } catch (bool) {
  }
  base64Decoder decoder;
  try {
    decoder.verifyValidity(text);
    std::string out;
    decoder.decodeData(text, out);
  } catch (...) {
  }
  return 0;
}
