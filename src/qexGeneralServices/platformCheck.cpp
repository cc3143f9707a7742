// The client builds this file too, with QEX_CLIENT_BUILD defined: it reads
// no SMBIOS, so its card manufacturer stays empty.
#include "platformCheck.h"

#include "qexHostRoot.h"

#ifndef QEX_CLIENT_BUILD
#include <syslog.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "smbiosReader.h"
#endif

pthread_mutex_t platformCheckLock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

namespace {

const char kBaseDirectory[] = "/opt/ozrqex";
const char kStartupFile[] = "/opt/ozrqex/vital/ozr";

#ifndef QEX_CLIENT_BUILD
// The logger is built on these paths, so problems go straight to syslog.
void syslogLine(int priority, const char* text) {
  openlog("qex", 0, LOG_USER);
  // The text goes through "%s" so that a percent sign in it is not taken as a format.
  syslog(priority, "%s", text);
  closelog();
}
#endif

// Holds the mutex for a scope, so an exception or early return also unlocks it. Copying is deleted
// because a second copy would unlock twice.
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

// This and the two accessors below keep their strings as function-local statics, which exist from
// the first call on, even during another unit's static initialisation.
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

void platformCheck::setDirectoryPath() {
#ifndef QEX_CLIENT_BUILD
  char text[512];
  if (SmBiosInit() != 0) {
    // Saved first, because the calls that build the message may change errno.
    int err = errno;
    std::snprintf(text, sizeof text, "Error starting SMBIOS table, Error : %d , Reason : %s", err, std::strerror(err));
    syslogLine(LOG_INFO, text);
  } else {
    void* records = nullptr;
    uint32_t count = 0;
    if (getSmbiosRecordsByType(SMBIOS_TYPE_SYSTEM_INFO, &records, &count) != 0) {
      std::snprintf(text, sizeof text, "Unable to fetch smbios type %d record", 1);
      syslogLine(LOG_WARNING, text);
    }
    // Tested apart from the count, so a buffer with no records is freed too. The manufacturer is
    // copied into the string before the buffer goes.
    if (records != nullptr) {
      if (count > 0) cardManufacturer() = static_cast<DmiSystemInfo*>(records)[0].manufacturer;
      std::free(records);
    }
  }
#endif
  payloadPath() = qexHostRoot::path(kBaseDirectory);
  qexStartupFile() = qexHostRoot::path(kStartupFile);
}

// An empty value triggers a fill of all the values, so asking for one path usually spares the next
// getter the work. A manufacturer that stays empty is looked up again on each request. The result
// is copied while the lock is still held.
std::string platformCheck::getValue(std::string& (*value)()) {
  LockGuard guard(platformCheckLock);
  if (value().empty()) setDirectoryPath();
  return value();
}

std::string platformCheck::getDirectoryPath() { return getValue(&platformCheck::payloadPath); }

std::string platformCheck::getStartupFilePath() { return getValue(&platformCheck::qexStartupFile); }

std::string platformCheck::getCardManufacturer() { return getValue(&platformCheck::cardManufacturer); }
