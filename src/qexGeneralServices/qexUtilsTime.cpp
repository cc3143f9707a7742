// Time texts, trimming and error descriptions: no state, no logging.
#include <algorithm>
#include <cstring>

#include "qexTrimWhitespace.h"
#include "qexUtils.h"

namespace {

struct tm localNow() {
  time_t now = time(nullptr);
  struct tm t;
  std::memset(&t, 0, sizeof t);
  localtime_r(&now, &t);
  return t;
}

std::string twoDigits(int v) {
  char buf[16];
  // Pads to two digits, so 7 gives "07"; larger values are not cut, and 16 bytes hold any 32-bit
  // int.
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

}  // namespace

std::string qexUtils::getTime() {
  struct tm t = localNow();
  char buf[64];
  // strftime returns the length without the terminator, here 19 for a four-digit year, or 0 if the
  // text does not fit.
  size_t n = strftime(buf, sizeof buf, "%F %T", &t);
  return std::string(buf, n);
}

std::string qexUtils::getDateTime() {
  static const char* const months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  struct tm t = localNow();
  // The table keeps the month names English in any locale. A month out of range gives an empty
  // name.
  const char* month = (t.tm_mon >= 0 && t.tm_mon < 12) ? months[t.tm_mon] : "";
  return std::string(month) + " " + std::to_string(t.tm_mday) + " " + twoDigits(t.tm_hour) + ":" +
         twoDigits(t.tm_min) + ":" + twoDigits(t.tm_sec);
}

std::string qexUtils::getUTCTime() {
  time_t now = time(nullptr);
  struct tm t;
  std::memset(&t, 0, sizeof t);
  gmtime_r(&now, &t);
  char buf[64];
  // The Z is literal text, correct because gmtime_r filled the fields in UTC.
  size_t n = strftime(buf, sizeof buf, "%FT%TZ", &t);
  return std::string(buf, n);
}

std::string qexUtils::getTimeZone() {
  struct tm t = localNow();
  return t.tm_zone ? t.tm_zone : "";
}

void qexUtils::diffTimespec(timespec& end, timespec& start, timespec& result) {
  result.tv_sec = end.tv_sec - start.tv_sec;
  result.tv_nsec = end.tv_nsec - start.tv_nsec;
  // Borrows one second when the nanoseconds go negative: from 1 s 900000000 ns to 3 s 100000000 ns
  // gives 2 s and -800000000 ns, which becomes 1 s 200000000 ns.
  if (result.tv_nsec < 0) {
    result.tv_sec -= 1;
    result.tv_nsec += 1000000000L;
  }
}

void qexUtils::trimLeadingTrailingSpaces(std::string text, std::string& out) {
  out.clear();
  if (text.empty()) return;
  // Trailing white space goes, but one character always stays here.
  text.resize(std::max<size_t>(1, trim_trailing_length(text.data(), text.size())));
  // A text of blanks alone has shrunk to one blank here, and its result is empty.
  if (text == " ") return;
  // Only blanks are dropped in front; a leading tab stays.
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) first = 0;
  out = text.substr(first);
}

std::string qexUtils::getErrorDescription(int errorNumber) {
  char buf[256];
  buf[0] = '\0';
  // GNU strerror_r may return a static text instead of filling buf.
  const char* text = strerror_r(errorNumber, buf, sizeof buf);
  return std::string(text ? text : buf).substr(0, 255);
}
