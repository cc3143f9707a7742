// Time texts run with TZ=UTC (set by the test runner).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "qexUtils.h"

namespace {

// Calls f until the clock did not move to another second around it, so the
// text can be compared with the broken-down time of that second.
template <class F>
std::string atStableSecond(F f, time_t& second) {
  for (int i = 0; i < 5; ++i) {
    time_t before = time(nullptr);
    std::string text = f();
    if (time(nullptr) == before) {
      second = before;
      return text;
    }
  }
  ADD_FAILURE() << "clock kept moving";
  return "";
}

TEST(QexUtilsTime, TextsOfTheCurrentSecond) {
  time_t now;
  struct tm t;
  char expected[64];

  std::string text = atStableSecond([] { return qexUtils::getTime(); }, now);
  localtime_r(&now, &t);
  strftime(expected, sizeof expected, "%Y-%m-%d %H:%M:%S", &t);
  EXPECT_EQ(text, expected);

  text = atStableSecond([] { return qexUtils::getUTCTime(); }, now);
  gmtime_r(&now, &t);
  strftime(expected, sizeof expected, "%Y-%m-%dT%H:%M:%SZ", &t);
  EXPECT_EQ(text, expected);

  text = atStableSecond([] { return qexUtils::getDateTime(); }, now);
  localtime_r(&now, &t);
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::snprintf(expected, sizeof expected, "%s %d %02d:%02d:%02d", months[t.tm_mon], t.tm_mday, t.tm_hour, t.tm_min,
                t.tm_sec);
  EXPECT_EQ(text, expected);
  // The day has no leading zero; the time fields are two digits each.
  EXPECT_NE(text[4], '0') << text;
  EXPECT_EQ(text.size() - text.find(' ', 4), 9u) << text;

  EXPECT_EQ(qexUtils::getTimeZone(), "UTC");
}

TEST(QexUtilsTime, DiffTimespecBorrowsNanoseconds) {
  struct Case {
    timespec end, start, expected;
  } cases[] = {
      {{5, 100}, {3, 200}, {1, 999999900}},
      {{5, 300}, {3, 200}, {2, 100}},
      {{3, 0}, {3, 0}, {0, 0}},
      {{10, 0}, {9, 999999999}, {0, 1}},
  };
  for (auto& c : cases) {
    timespec out{-1, -1};
    qexUtils::diffTimespec(c.end, c.start, out);
    EXPECT_EQ(out.tv_sec, c.expected.tv_sec) << c.end.tv_sec << "." << c.end.tv_nsec;
    EXPECT_EQ(out.tv_nsec, c.expected.tv_nsec) << c.end.tv_sec << "." << c.end.tv_nsec;
  }
}

TEST(QexUtilsTime, Trimming) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"  a b \t\n", "a b"},
      {"    ", ""},
      {" ", ""},
      {"\t", "\t"},
      {"\tx ", "\tx"},
      {"", ""},
      {"x", "x"},
      {"\n", "\n"},  // a single remaining character is never removed
      {" \n", ""},
      {"a\r\n", "a"},
      {"  lead", "lead"},
  };
  for (const auto& c : cases) {
    std::string out = "stale";
    qexUtils::trimLeadingTrailingSpaces(c.in, out);
    EXPECT_EQ(out, c.out) << "[" << c.in << "]";
  }
}

TEST(QexUtilsTime, ErrorDescriptions) {
  EXPECT_EQ(qexUtils::getErrorDescription(ENOENT), std::strerror(ENOENT));
  EXPECT_NE(qexUtils::getErrorDescription(99999).find("99999"), std::string::npos);
}

}  // namespace
