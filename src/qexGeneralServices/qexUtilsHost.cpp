// Host facts (name, OS, boot times) and the host's IPv4 addresses.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/utsname.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qexCommandRunner.h"
#include "qexCommandText.h"
#include "qexHostRoot.h"
#include "qexLog.h"
#include "qexStreamReader.h"
#include "qexUtils.h"

namespace {

const char kModule[] = "QEX_UTILS";
const char kNoAddress[] = "127.0.0.1";
const char kSummaryLog[] = "/var/log/vmksummary.log";
const char kBootTempFile[] = "/tmp/qexboot.log";
const int kOSTypeCode = 104;
// The version listing is a few lines; the summary-log pipelines print one
// or two stamps.
const size_t kSmallOutput = 64 * 1024;

// Guards the OS name and version caches; the command runs outside it.
std::mutex osCacheLock;

// Field of an ESXi stamp read as an integer (blanks and a sign allowed,
// reading stops at the first non-digit).
int stampField(const std::string& stamp, size_t pos, size_t len) {
  // Base 10 is given so that a field such as "08" reads as 8 and is not taken for octal. A field
  // without leading digits gives 0. The caller must ensure that pos lies within the text, because
  // substr throws beyond its end; toEpoc does this with its length check.
  return static_cast<int>(std::strtol(stamp.substr(pos, len).c_str(), nullptr, 10));
}

std::string withoutWhiteSpace(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r') out += c;
  }
  return out;
}

// Runs command and caches the value after the first ':' of its output.
std::string readCachedCommandValue(const char* command, std::string& cache, const char* failure) {
  {
    std::lock_guard<std::mutex> guard(osCacheLock);
    // A filled cache ends the call here. The lock is dropped before the command runs, so two first
    // callers may both run it, and each then stores its own result.
    if (!cache.empty()) return cache;
  }
  qexCommandRunner::Result run = qexCommandRunner::run(command, qexCommandRunner::withBound(kSmallOutput));
  // An incomplete run returns whatever the cache holds now: empty, unless another thread filled it
  // in the meantime. The next call then tries again.
  if (!run.completed()) {
    QEX_LOG_ERROR(kModule, "%s", failure);
    std::lock_guard<std::mutex> guard(osCacheLock);
    return cache;
  }
  const std::string& text = run.output;
  std::lock_guard<std::mutex> guard(osCacheLock);
  if (!text.empty()) {
    std::string value = withoutWhiteSpace(text);
    // White space is already gone, inside the value as well: "Product: VMware ESXi" plus a newline
    // becomes "Product:VMwareESXi" and yields "VMwareESXi". Text without a colon is kept whole.
    size_t colon = value.find(':');
    value = (colon == std::string::npos) ? value : value.substr(colon + 1);
    // An empty value is not stored, since an empty cache means "not read yet" to the check at the
    // top.
    if (!value.empty()) cache = value;
  }
  return cache;
}

// Runs the summary-log pipeline and returns the non-empty lines of its
// output; false when the command fails.
bool readSummaryLog(const char* searchText, const char* tail, const char* commandFailure,
                    std::vector<std::string>& lines) {
  // The output comes back through the runner: no file is written for it,
  // and one an older version left at the temporary file's place goes.
  std::remove(qexHostRoot::path(kBootTempFile).c_str());
  // searchText goes between double quotes unescaped, so pass plain literals without shell
  // characters. The path is quoted by shellWord, and tail continues the pipeline.
  const std::string command = std::string("grep -a \"") + searchText + "\" " +
                              qexCommandText::shellWord(qexHostRoot::path(kSummaryLog)) + tail;
  qexCommandRunner::Result run = qexCommandRunner::run(command, qexCommandRunner::withBound(kSmallOutput));
  if (!run.succeeded()) {
    QEX_LOG_WARNING(kModule, "%s", commandFailure);
    return false;
  }
  for (std::string& line : qexSplitLines(run.output)) {
    // Newlines and blank lines are dropped so that callers can take the number of lines as the
    // number of stamps.
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return true;
}

}  // namespace

// Empty until setPrimaryIPAddress or the first getPrimaryIPAddress fills it. The functions here
// read and write it and auxIPv4Address under mutex_lock.
std::string qexUtils::primaryIPv4Address;
std::string qexUtils::auxIPv4Address;
std::mutex qexUtils::mutex_lock;
// OSName and OSVersion are guarded by osCacheLock, not by mutex_lock.
std::string qexUtils::OSName;
std::string qexUtils::OSVersion;
long qexUtils::_currentBootTime = 0;

long qexUtils::toEpoc(std::string stamp) {
  // The expected form is YYYY-MM-DDThh:mm:ssZ, 20 characters. The last field read ends at position
  // 19, so this check keeps the substr calls in range. Separators are not checked.
  if (stamp.size() < 20) {
    QEX_LOG_DEBUG(kModule, "Invalid time stamp format.");
    return 0;
  }
  time_t now = time(nullptr);
  struct tm local;
  std::memset(&local, 0, sizeof local);
  localtime_r(&now, &local);

  struct tm t;
  std::memset(&t, 0, sizeof t);
  // struct tm counts years from 1900 and months from 0, so month "03" is stored as 2.
  t.tm_year = stampField(stamp, 0, 4) - 1900;
  t.tm_mon = stampField(stamp, 5, 2) - 1;
  t.tm_mday = stampField(stamp, 8, 2);
  t.tm_hour = stampField(stamp, 11, 2);
  t.tm_min = stampField(stamp, 14, 2);
  t.tm_sec = stampField(stamp, 17, 2);
  t.tm_isdst = local.tm_isdst;
  return static_cast<long>(mktime(&t));
}

std::string qexUtils::readHostName() {
  struct utsname u;
  // Failure gives a single blank, not an empty string, so an empty() test does not detect it.
  if (uname(&u) != 0) {
    QEX_LOG_ERROR(kModule, "uname failed with error = %d", errno);
    return " ";
  }
  return u.nodename;
}

std::string qexUtils::readHostOSName() {
  return readCachedCommandValue("localcli system version get | grep -a -i Product", OSName,
                                "Error occurred in identifying OS Name.");
}

std::string qexUtils::readHostOSVersion() {
  return readCachedCommandValue("localcli system version get | grep -a -i Version:", OSVersion,
                                "Error occurred in identifying OS version.");
}

std::string qexUtils::readHostOSDescription() {
  struct utsname u;
  if (uname(&u) != 0) {
    QEX_LOG_ERROR(kModule, "uname failed with error = %d", errno);
    return " ";
  }
  return std::string(u.sysname) + " " + u.nodename + " " + u.release + " " + u.version + " " + u.machine;
}

bool qexUtils::getOSType(int* osType) {
  // A null pointer is accepted and skipped; the result is true either way.
  if (osType != nullptr) *osType = kOSTypeCode;
  return true;
}

std::vector<std::string> qexUtils::getIPAddresses() {
  std::vector<std::string> result;
  struct ifaddrs* list = nullptr;
  if (getifaddrs(&list) == 0) {
    for (struct ifaddrs* ifa = list; ifa != nullptr; ifa = ifa->ifa_next) {
      // An interface without an address has a null ifa_addr, so that test must come before the
      // family is read.
      if (ifa->ifa_addr == nullptr || ifa->ifa_addr->sa_family != AF_INET) continue;
      char text[INET_ADDRSTRLEN];
      const struct sockaddr_in* in = reinterpret_cast<const struct sockaddr_in*>(ifa->ifa_addr);
      if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) == nullptr) continue;
      const char* name = ifa->ifa_name ? ifa->ifa_name : "";
      QEX_LOG_DEBUG(kModule, "%s IP Address %s\n", name, text);
      // Loopback is dropped both by interface name and by address text, after it has been logged.
      if (std::strcmp(name, "lo") == 0 || std::strcmp(text, kNoAddress) == 0) continue;
      result.push_back(text);
    }
    freeifaddrs(list);
  }
  // The lock is taken after the interfaces have been listed, so mutex_lock is not held during the
  // system calls. A caller must not hold it already.
  std::lock_guard<std::mutex> guard(mutex_lock);
  bool stillListed = false;
  for (const auto& a : result) stillListed = stillListed || (a == auxIPv4Address);
  // The auxiliary address is kept while it is still listed. With B stored, the list A, B keeps B,
  // but the list A, C changes it to A. An empty list, also after a failed getifaddrs, gives
  // 127.0.0.1.
  if (auxIPv4Address.empty() || !stillListed) auxIPv4Address = result.empty() ? kNoAddress : result.front();
  return result;
}

bool qexUtils::setPrimaryIPAddress(std::vector<std::string> addresses) {
  std::lock_guard<std::mutex> guard(mutex_lock);
  primaryIPv4Address = addresses.empty() ? kNoAddress : addresses.front();
  return true;
}

std::vector<std::string> qexUtils::updateAndFetchIPAddresses() {
  std::vector<std::string> addresses = getIPAddresses();
  setPrimaryIPAddress(addresses);
  return addresses;
}

std::string qexUtils::getPrimaryIPAddress() {
  std::string answer, primary, aux;
  {
    std::unique_lock<std::mutex> lock(mutex_lock);
    if (primaryIPv4Address.empty()) {
      if (auxIPv4Address.empty()) {
        // getIPAddresses locks the same mutex, and std::mutex is not recursive, so calling it with
        // the lock held would deadlock.
        lock.unlock();
        QEX_LOG_DEBUG(kModule, "Get aux IPv4 address populated");
        getIPAddresses();
        lock.lock();
      }
      primaryIPv4Address = auxIPv4Address;
    }
    answer = primaryIPv4Address;
    primary = primaryIPv4Address;
    aux = auxIPv4Address;
  }
  QEX_LOG_DEBUG(kModule, "primaryIPv4Address= %s auxIPv4Address=%s tempIP=%s", primary.c_str(), aux.c_str(),
                answer.c_str());
  return answer;
}

bool qexUtils::is_ipv4_address(const std::string& text) {
  struct in_addr addr;
  // inet_pton returns 1 only for a complete dotted quad, so "10.1" fails. The unspecified address
  // parses but is refused by its text.
  return inet_pton(AF_INET, text.c_str(), &addr) == 1 && text != "0.0.0.0";
}

void qexUtils::setSystemCurrentBootTime(long bootTime) { _currentBootTime = bootTime; }

long qexUtils::getSystemCurrentBootTime() { return _currentBootTime; }

int qexUtils::fetchSystemBootTime(long& currentBootTime, long& previousBootTime) {
  static const char kFailure[] = "Error occurred in gathering system boot time information.";
  std::vector<std::string> lines;
  // On failure both outputs keep the caller's values.
  if (!readSummaryLog("Host has booted", " | tail -2 | awk '{print $1}'", kFailure, lines)) return -1;
  if (lines.size() >= 2) {
    // tail prints the older boot first, so with two stamps the first is the previous boot and the
    // second the current one.
    previousBootTime = toEpoc(lines[0]);
    currentBootTime = toEpoc(lines[1]);
  } else if (lines.size() == 1) {
    previousBootTime = 0;
    currentBootTime = toEpoc(lines[0]);
  } else {
    previousBootTime = 0;
  }
  return 0;
}

int qexUtils::fetchSystemShutdownTime(long& lastShutdownTime) {
  std::vector<std::string> lines;
  if (!readSummaryLog("Host is rebooting", " | tail -1 | awk '{print $1}'",
                      "Error occurred in gathering system last shutdown time information.", lines)) {
    return -1;
  }
  // Without a matching line the output keeps the caller's value and the result is still 0, so
  // callers should initialise it.
  for (const auto& line : lines) lastShutdownTime = toEpoc(line);
  return 0;
}
