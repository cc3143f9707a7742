/*
 * Feeds single lines of the HBA library list to hbaParseConfLine and checks the result code
 * together with the name and path left in the record. One test walks a table of complete lines,
 * with both fields tried at and just past their longest accepted size. The other passes a length
 * shorter than the text, so that the length, and no terminator, has to end the line.
 */
#include <gtest/gtest.h>

#include <string>

#include "hbaConfLine.h"

namespace {

// Rows for ignored or failed lines expect name and path to be empty, so a parser that leaves half
// a result in the record fails here.
struct LineCase {
  const char* what;
  std::string line;
  hbaConfLineResult result;
  std::string name, path;
};

TEST(HbaConfLine, NamesAndPathsAsTheListWritesThem) {
  // One character more than the longest accepted name of 63. longPath is 256 characters with its
  // slash, so its first 255 make the longest accepted path.
  const std::string longName(64, 'n');
  const std::string longPath = "/" + std::string(255, 'p');
  const LineCase cases[] = {
      {"TAB", "emulex\t/usr/lib/libemulex.so\n", hbaConfLineResult::ok, "emulex", "/usr/lib/libemulex.so"},
      {"one blank", "qlogic /usr/lib/libql.so", hbaConfLineResult::ok, "qlogic", "/usr/lib/libql.so"},
      {"two TABs", "emulex\t\t/usr/lib/libemulex.so", hbaConfLineResult::ok, "emulex", "/usr/lib/libemulex.so"},
      {"carriage return", "e\t/lib/a.so\r\n", hbaConfLineResult::ok, "e", "/lib/a.so"},
      {"trailing blank", "e\t/lib/a.so  # note", hbaConfLineResult::ok, "e", "/lib/a.so"},
      {"colon ends path", "e\t/lib/a.so:/lib/b.so", hbaConfLineResult::ok, "e", "/lib/a.so"},
      {"quote ends path", "e\t/lib/a.so\"", hbaConfLineResult::ok, "e", "/lib/a.so"},
      {"63-character name", std::string(63, 'n') + "\t/a.so", hbaConfLineResult::ok, std::string(63, 'n'), "/a.so"},
      {"255-character path", "e\t" + longPath.substr(0, 255), hbaConfLineResult::ok, "e", longPath.substr(0, 255)},
      {"comment", "#emulex\t/usr/lib/libemulex.so", hbaConfLineResult::ignored, "", ""},
      {"empty", "\n", hbaConfLineResult::ignored, "", ""},
      {"name only", "emulex\n", hbaConfLineResult::noSeparator, "", ""},
      {"name too long", longName + "\t/a.so", hbaConfLineResult::nameTooLong, "", ""},
      {"path too long", "e\t" + longPath, hbaConfLineResult::pathTooLong, "", ""},
      {"blank first", " /usr/lib/a.so", hbaConfLineResult::emptyField, "", ""},
      {"path of other characters", "e\t'/a.so'", hbaConfLineResult::emptyField, "", ""},
  };
  for (const LineCase& c : cases) {
    hbaConfLine out;
    EXPECT_EQ(c.result, hbaParseConfLine(c.line.data(), c.line.size(), out)) << c.what;
    EXPECT_EQ(c.name, out.name) << c.what;
    EXPECT_EQ(c.path, out.path) << c.what;
  }
}

TEST(HbaConfLine, NeverReadsPastTheGivenLength) {
  const char text[] = "emulex\t/usr/lib/libemulex.so";
  hbaConfLine out;
  // Length 6 covers just "emulex", so the TAB that follows in memory must not be seen. Length 10
  // covers 6 + 1 + 3 characters and leaves "/us" as the path.
  EXPECT_EQ(hbaConfLineResult::noSeparator, hbaParseConfLine(text, 6, out));
  EXPECT_EQ(hbaConfLineResult::ok, hbaParseConfLine(text, 10, out));
  EXPECT_STREQ("/us", out.path);
}

}  // namespace
