/*
 * Reads a whole file into memory, compares an integrity value computed over its still encoded text
 * with the one the caller expects, and only then checks and decodes that text. The hash and the
 * decoder are chosen by type in the constructor and owned through base-class pointers, so an
 * object that was constructed has both. Failures of the integrity or decoding step travel as
 * exceptions inside the class and reach the caller as false.
 */
#include "secureFileInterface.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>

#include "base64Decoder.h"
#include "customHash.h"
#include "qexLog.h"
#include "secureFileExceptions.h"

static const char* const kTag = "SECURE_FILE_INTERFACE";

secureFileInterface::secureFileInterface(hashAlgorithmBase::hashType hash, decoderBase::decoderType decoder) {
  try {
    createHashInterfaceObject(hash);
    createDecoderObject(decoder);
  } catch (bool refused) {
    QEX_LOG_ERROR(kTag, "Hashing or/and Decoding Algorithm of undefined type. Error = [%d].", refused ? 1 : 0);
    // A constructor that throws gets no destructor call, so whichever helper was already made has
    // to be freed here.
    release();
    throw false;
  } catch (const std::bad_alloc& e) {
    QEX_LOG_ERROR(kTag, "Memory allocation failed for while creating secure File Objects. Error: [%s].", e.what());
    release();
    throw false;
  }
}

secureFileInterface::~secureFileInterface() { release(); }

void secureFileInterface::release() {
  delete m_decoder;
  m_decoder = nullptr;
  delete m_hash;
  m_hash = nullptr;
}

void secureFileInterface::createHashInterfaceObject(hashAlgorithmBase::hashType type) {
  if (type != hashAlgorithmBase::POLYNOMIAL_HASH) throw false;
  // The new object is made before the old one is deleted: if the allocation throws, the member
  // still points to a live object or null.
  hashAlgorithmBase* made = new customHash();
  delete m_hash;
  m_hash = made;
}

void secureFileInterface::createDecoderObject(decoderBase::decoderType type) {
  if (type != decoderBase::BASE64_DECODER) throw false;
  decoderBase* made = new base64Decoder();
  delete m_decoder;
  m_decoder = made;
}

bool secureFileInterface::readDB(std::string path, std::string& content) {
  std::ifstream in(path, std::ios::in | std::ios::binary);
  if (!in.is_open()) {
    // errno is saved first because the logging calls may change it.
    const int err = errno;
    QEX_LOG_WARNING(kTag, "Failed to open file: (%s): Error: [%d - %s]", path.c_str(), err, std::strerror(err));
    return false;
  }
  content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool secureFileInterface::verifyFileAndDecodeOutput(std::string path, long long expected, std::string& decoded) {
  std::string content;
  if (!readDB(path, content)) return false;
  try {
    if (m_hash->computeHash(content) != expected) {
      throw secureFileExceptions::hashException(
          secureFileExceptions::tamperedMessage(secureFileExceptions::HASH_MISMATCH));
    }
    // Reached only when the integrity value matched, so altered content is refused before the
    // decoder sees it.
    m_decoder->verifyValidity(content);
    m_decoder->decodeData(content, decoded);
  } catch (const secureFileExceptions::cryptographicException& e) {
    QEX_LOG_ERROR(kTag, "Exception Caught while reading file: [%s]. Error = (%s).", path.c_str(), e.what());
    return false;
  }
  return true;
}
