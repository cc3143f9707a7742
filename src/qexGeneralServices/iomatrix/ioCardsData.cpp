/*
 * Loads the I/O matrix into one process-wide map and answers look-ups from it. A load opens the
 * plug-in, has the data file verified and decoded, and only then lets the plug-in's loader turn
 * the text into rows. The row objects run code that lives in the plug-in, so they have to be
 * deleted before the library is closed. Only getInstance takes the lock, so the load must be
 * finished before other threads query.
 */
#include "ioCardsData.h"

#include <dlfcn.h>

#include <memory>
#include <new>

#include "IioMatrixLoader.h"
#include "platformCheck.h"
#include "qexHostRoot.h"
#include "qexIOMatrixIntegrity.h"
#include "qexLog.h"
#include "secureFileInterface.h"

static const char* const kTag = "QEX_IO_CARDS_DATA";

// An empty file hashes to 0, so an expected value of 0 would accept it.
static_assert(QEX_IOMATRIX_EXPECTED_HASH != 0, "the I/O-matrix integrity value must not be 0");

ioCardsData* ioCardsData::objInstance = nullptr;
std::mutex ioCardsData::interfaceLock;

namespace {

// dlerror returns null when no error is pending, and a null must not reach a %s format. Reading
// the text also clears it.
const char* dlErrorText() {
  const char* e = dlerror();
  return e ? e : "unknown error";
}

// Gives a loader back to the plug-in whatever way the load ends.
struct loaderHolder {
  qexDestroyIOMatrixLoaderFn destroy;
  IioMatrixLoader* loader;
  ~loaderHolder() { destroy(loader); }
};

}  // namespace

ioCardsData* ioCardsData::getInstance() {
  // The lock covers both the test and the creation, so two first callers at the same time get the
  // same object.
  std::lock_guard<std::mutex> guard(interfaceLock);
  if (objInstance == nullptr) objInstance = new ioCardsData();
  return objInstance;
}

std::string ioCardsData::getCSVPath() {
  const std::string path = qexHostRoot::path(platformCheck::getDirectoryPath() + "/data/qexIOMatrix.db");
  QEX_LOG_DEBUG(kTag, "CSV Path: [%s].", path.c_str());
  return path;
}

std::string ioCardsData::getLibraryPath() {
  // A name without a slash makes dlopen use the dynamic linker's search path instead of a fixed
  // directory.
  const std::string name = "libiocatalog.so";
  QEX_LOG_DEBUG(kTag, "Library Path: [%s].", name.c_str());
  return name;
}

bool ioCardsData::getHandleStatus() { return m_libraryHandle != nullptr; }

int ioCardsData::loadAndPopulateIOMatrixFromCSV() {
  try {
    const std::string path = getCSVPath();
    const std::string library = getLibraryPath();
    m_libraryHandle = dlopen(library.c_str(), RTLD_LAZY | RTLD_GLOBAL);
    if (m_libraryHandle == nullptr) {
      QEX_LOG_WARNING(kTag, "Cannot open Dynamic Library: [%s], Error = [%s].", library.c_str(), dlErrorText());
      return -1;
    }
    QEX_LOG_DEBUG(kTag, "Successfully received handle to Dynamic Library: [%s].", library.c_str());
    return loadWithPlugin(path);
  } catch (const std::bad_alloc& e) {
    // Whatever a failed copy left in the map is dropped; the load has failed.
    QEX_LOG_ERROR(kTag, "Exception Caught! Memory allocation failed while loading the I/O matrix. Error: [%s].",
                  e.what());
    // The library is still open at this point, so the rows' destructors can run. The handle stays
    // set, and queryIOMatrix then answers null because the map is empty.
    releaseDevices();
    return -1;
  }
}

// Expects m_libraryHandle to be open. The file is verified and decoded before any plug-in symbol
// is looked up, so a refused file never reaches the loader.
int ioCardsData::loadWithPlugin(const std::string& path) {
  std::unique_ptr<secureFileInterface> reader;
  try {
    reader.reset(new secureFileInterface(hashAlgorithmBase::POLYNOMIAL_HASH, decoderBase::BASE64_DECODER));
  } catch (const std::bad_alloc& e) {
    QEX_LOG_ERROR(kTag,
                  "Exception Caught! Memory allocation failed for while creating object of secureFileInterface. "
                  "Error: [%s].",
                  e.what());
    return -1;
  } catch (bool refused) {
    // A bool thrown during construction is no std::exception and needs this handler of its own;
    // its value is logged as 1 or 0.
    QEX_LOG_ERROR(kTag, "Exception Caught! Error whilst constructing parts of secureFileInterface. Error = [%d].",
                  refused ? 1 : 0);
    return -1;
  }

  std::string decoded;
  if (!reader->verifyFileAndDecodeOutput(path, QEX_IOMATRIX_EXPECTED_HASH, decoded)) {
    QEX_LOG_DEBUG(kTag, "Failed to decode data!");
    return -1;
  }

  // Clears any older error, so that the text logged after a failed dlsym belongs to this look-up.
  dlerror();
  auto create = reinterpret_cast<qexCreateIOMatrixLoaderFn>(dlsym(m_libraryHandle, "createObject"));
  if (create == nullptr) {
    QEX_LOG_WARNING(kTag, "Cannot load symbol 'createObject': [%s].", dlErrorText());
    closeLibrary();
    return -1;
  }
  QEX_LOG_DEBUG(kTag, "Loaded symbol 'createObject'.");
  dlerror();
  auto destroy = reinterpret_cast<qexDestroyIOMatrixLoaderFn>(dlsym(m_libraryHandle, "destroyObject"));
  if (destroy == nullptr) {
    QEX_LOG_WARNING(kTag, "Cannot load symbol 'destroyObject': [%s].", dlErrorText());
    closeLibrary();
    return -1;
  }
  QEX_LOG_DEBUG(kTag, "Loaded symbol 'destroyObject'.");

  int result = -1;
  {
    // The inner block ends the holder's life before closeLibrary can run below; destroy is plug-in
    // code and must be called while the library is still mapped.
    loaderHolder holder{destroy, create()};
    result = holder.loader->loadIOMatrixMapfromCSV(decoded, m_deviceMap);
  }
  if (result == -1) {
    QEX_LOG_WARNING(kTag, "Failed to load I/O matrix data from CSV file.");
    closeLibrary();
    return -1;
  }
  QEX_LOG_INFO(kTag, "No: of I/O Devices in map = [%zu].", m_deviceMap.size());
  return 0;
}

qexIODevice* ioCardsData::queryIOMatrix(std::string key) {
  if (m_libraryHandle == nullptr) {
    QEX_LOG_DEBUG(kTag,
                  "Handle to dynamic library does not exist! Cannot retrieve I/O device properties. Key = [%s].",
                  key.c_str());
    return nullptr;
  }
  // The handle can be set while the map is empty: a load that fails at the reader or at the file
  // check returns without closing the library.
  if (m_deviceMap.empty()) {
    QEX_LOG_DEBUG(kTag, "Map containing I/O card properties is empty!. Key = [%s].", key.c_str());
    return nullptr;
  }
  // No row is ever filed under the empty key: a device whose identity could
  // not be read must not borrow another card's name.
  auto it = key.empty() ? m_deviceMap.end() : m_deviceMap.find(key);
  if (it == m_deviceMap.end()) {
    QEX_LOG_DEBUG(kTag, "I/O card with key = [%s] Not found!.", key.c_str());
    return nullptr;
  }
  return it->second;
}

// Clearing the handle makes a second call do nothing and makes queryIOMatrix answer null from then
// on.
void ioCardsData::closeLibrary() {
  if (m_libraryHandle != nullptr) dlclose(m_libraryHandle);
  m_libraryHandle = nullptr;
}

void ioCardsData::releaseDevices() {
  // An NVMe row sits under two keys but is one object: delete each object at
  // the first key that holds it. No allocation here, so this also serves
  // after a failed allocation.
  for (auto it = m_deviceMap.begin(); it != m_deviceMap.end(); ++it) {
    bool seen = false;
    // Compares addresses only and never reads a deleted row. With one row under keys K1 and K2, it
    // is deleted at K1 and skipped at K2. The work grows with the square of the map's size.
    for (auto earlier = m_deviceMap.begin(); earlier != it && !seen; ++earlier) seen = earlier->second == it->second;
    if (!seen) delete it->second;
  }
  m_deviceMap.clear();
}

ioCardsData::~ioCardsData() {
  // The rows go first, because their virtual destructors are in the library that closeLibrary
  // unloads.
  releaseDevices();
  closeLibrary();
}
