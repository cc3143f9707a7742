// The client's product base paths: fixed texts, no SMBIOS. The client never
// needs the card manufacturer, so it stays empty.
#include "platformCheck.h"

#include "qexHostRoot.h"

// Serves the base paths on demand: a public getter hands its accessor to getValue, which takes
// this lock, fills the paths if the value is empty, and returns a copy. The accessors themselves
// return references without locking.
pthread_mutex_t platformCheckLock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

namespace {

const char kBaseDirectory[] = "/opt/ozrqex";
const char kStartupFile[] = "/opt/ozrqex/vital/ozr";

class LockGuard {
 public:
  explicit LockGuard(pthread_mutex_t& m) : m_(m) { pthread_mutex_lock(&m_); }
  ~LockGuard() { pthread_mutex_unlock(&m_); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  pthread_mutex_t& m_;
};

}  // namespace

// The function-local static is constructed on first use, so callers do not depend on the
// initialization order of other files.
std::string& platformCheck::payloadPath() {
  static std::string _payloadPath;
  return _payloadPath;
}

std::string& platformCheck::qexStartupFile() {
  static std::string _qexStartupFile;
  return _qexStartupFile;
}

std::string& platformCheck::cardManufacturer() {
  static std::string _cardManufacturer;
  return _cardManufacturer;
}

// Sets both paths together and takes no lock itself; getValue calls it with the lock held.
void platformCheck::setDirectoryPath() {
  payloadPath() = qexHostRoot::path(kBaseDirectory);
  qexStartupFile() = qexHostRoot::path(kStartupFile);
}

std::string platformCheck::getValue(std::string& (*value)()) {
  LockGuard guard(platformCheckLock);
  // An empty value counts as not yet set. The manufacturer is never filled, so each request for it
  // sets both paths again and still returns an empty string.
  if (value().empty()) setDirectoryPath();
  return value();
}

std::string platformCheck::getDirectoryPath() { return getValue(&platformCheck::payloadPath); }

std::string platformCheck::getStartupFilePath() { return getValue(&platformCheck::qexStartupFile); }

std::string platformCheck::getCardManufacturer() { return getValue(&platformCheck::cardManufacturer); }
