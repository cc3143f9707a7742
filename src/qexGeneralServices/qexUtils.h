// The product's utility class.
//
// Operations that keep no object state are static, so callers may use them
// through the class or through a local qexUtils object alike. An object
// carries only the cache refresh time interval.
#ifndef QEX_UTILS_H
#define QEX_UTILS_H

#include <regex.h>

#include <atomic>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <utility>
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

  // Confirms that the SMBIOS table is loaded (sets smbiosVmwareInit).
  static void initializeSMBIOS();
  // Reads family and manufacturer of the first type 1 record.
  static void setSystemInformation();
  // Platform family and system manufacturer, read once per process.
  static std::string getPlatformFamily();
  static std::string getSystemManufacturer();
  // Fills geoIDMap from the type 9 and type 41 records, closes the table.
  static void initGeoIDMap();
  static void printGeoIDMap();
  // The r001u01p0i00-form GeoID standing as a word in a designation, or "".
  static std::string getGeoIDFromDesignation(std::string designation);
  // The GeoID of a PCI address ("%04x:%02x:%02x.%x"), or "NotAvailable".
  static std::string getGeoIDStr(std::string pciAddress);
  // The GeoID's numeric fields by the platform's pattern, or an empty list.
  static std::vector<std::string> getGeoIDInfo(std::string pciAddress);

  static bool smbiosVmwareInit;
  static std::string platformFamily;
  static std::string systemManufacturer;
  static std::atomic<bool> systemInformationCached;
  static std::mutex systemInformationMutex;
  static std::map<std::string, std::string> geoIDMap;
  static std::string geoIDSplitExpression;
  static regex_t geoIDSplitExp;
  static std::atomic<bool> geoIDSplitRegexCompiled;
  static std::mutex geoIDSplitMutex;

  // ---- Command execution and text helpers -------------------------------

  // Runs a command through the shell; its output lines, newlines kept.
  static std::vector<std::string> executeCliCommandAndFetchOutput(std::string command);
  // Joins "key: value" lines into " ,key: value ,key: value".
  static std::string parseEsxiCommandOutputAsCsv(std::vector<std::string> lines);
  // The text after ": " in the first match of an extended pattern, or "".
  static std::string getValueByRegexFromLocalcli(std::string text, std::string pattern);
  static bool executeRegexExpAndFetchOutput(std::string text, std::string pattern, re_pattern_buffer* buffer,
                                            regmatch_t* matches, int count);
  static std::string getSubStr(std::string start, std::string end, std::string text);
  static std::string getLineFromFile(std::string fileName, std::string pattern);
  // PCI address of a storage adapter as "localcli storage core adapter list"
  // prints it; 1 done, -1 when the command cannot run or the name is refused.
  static int getPCIString(std::string name, std::string& pciOut);
  // The PCI address in the adapter list lines that command's pipeline kept:
  // the text between the first "(" and the first ")", when that ")" comes
  // after the "("; else pciOut is left as it is.
  static void readPCIString(const std::string& lines, std::string& pciOut);
  static void synchronizePersistentStorage();
  static int dirList(const std::string& directory, std::vector<std::string>& names);
  static int dirListIB(const std::string& directory, std::vector<std::string>& names);
  static int dirPciList(const std::string& directory, std::vector<std::string>& names);
  static int dirListNvmeNameSpaces(const std::string& directory, std::string prefix, std::vector<std::string>& names);

  // ---- PCI identity lookups ---------------------------------------------
  // From the hardware list file; pairs hold the device first, the vendor second.
  static std::pair<std::string, std::string> get_vendor_device(std::string pciAddress);
  static std::pair<std::string, std::string> get_subvendor_subdevice(std::string pciAddress);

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
