// The product's utility class.
//
// Operations that keep no object state are static, so callers may use them
// through the class or through a local qexUtils object alike. An object
// carries only the cache refresh time interval.
#ifndef QEX_UTILS_H
#define QEX_UTILS_H

#include <ctime>
#include <mutex>
#include <string>
#include <vector>

class qexUtils {
 public:
  // ---- Time texts and trimming (stateless, silent, thread-safe) ----------

  // Current local time as "%F %T", e.g. "2024-03-07 09:05:03".
  static std::string getTime();
  // Current local time as a log stamp, e.g. "Mar 7 09:05:03".
  static std::string getDateTime();
  // Current UTC time as "%FT%TZ", e.g. "2024-03-07T09:05:03Z".
  static std::string getUTCTime();
  // Abbreviation of the local time zone in effect now.
  static std::string getTimeZone();
  // result = end - start, nanoseconds borrowed from the seconds when needed.
  static void diffTimespec(timespec& end, timespec& start, timespec& result);
  // Writes text without trailing white space and leading blanks into out.
  static void trimLeadingTrailingSpaces(std::string text, std::string& out);
  // The system's message text for an errno value.
  static std::string getErrorDescription(int errorNumber);

  // ---- Host facts and IP addresses --------------------------------------

  // Seconds since the epoch of an ESXi log stamp (2024-03-07T09:05:03Z) read
  // as local time; 0 for a stamp shorter than 20 characters.
  static long toEpoc(std::string stamp);
  static std::string readHostName();
  static std::string readHostOSName();
  static std::string readHostOSVersion();
  static std::string readHostOSDescription();
  static bool getOSType(int* osType);

  static std::vector<std::string> getIPAddresses();
  static bool setPrimaryIPAddress(std::vector<std::string> addresses);
  static std::vector<std::string> updateAndFetchIPAddresses();
  static std::string getPrimaryIPAddress();
  static bool is_ipv4_address(const std::string& text);

  static void setSystemCurrentBootTime(long bootTime);
  static long getSystemCurrentBootTime();
  static int fetchSystemBootTime(long& currentBootTime, long& previousBootTime);
  static int fetchSystemShutdownTime(long& lastShutdownTime);

  void setCacheRefreshTimeInterval(long interval) { cacheRefreshTimeInterval = interval; }
  long getCacheRefreshTimeInterval() { return cacheRefreshTimeInterval; }

  // ---- System information, platform family and GeoID map ----------------
  // ---- Command execution and text helpers -------------------------------
  // ---- PCI identity lookups ---------------------------------------------
  // (Operations and statics of these areas are added here.)

  // ---- Process-wide state of the host facts -----------------------------
  static std::string primaryIPv4Address;
  static std::string auxIPv4Address;
  static std::mutex mutex_lock;  // guards the two addresses
  static std::string OSName;
  static std::string OSVersion;
  static long _currentBootTime;

 private:
  long cacheRefreshTimeInterval;
};

#endif
