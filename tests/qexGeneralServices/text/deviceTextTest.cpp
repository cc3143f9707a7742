// Device text for the documents (valid UTF-8) and for the log (escaped and
// bounded).
#include <gtest/gtest.h>

#include <string>

#include "qexDeviceText.h"

namespace {

const std::string kFFFD = "\xEF\xBF\xBD";

// A text given and what it becomes.
struct Case {
  const char* name;
  std::string in, out;
};

TEST(DeviceText, InvalidSequencesBecomeFFFDAndEveryValidByteStays) {
  const Case cases[] = {
      {"plain ASCII and a NUL", std::string("ab\0c", 4), std::string("ab\0c", 4)},
      {"valid 2-, 3- and 4-byte forms", "\xC3\xA9\xE2\x80\xA6\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF",
       "\xC3\xA9\xE2\x80\xA6\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
      {"bytes that never lead, one each", "bad\xff\xfe", "bad" + kFFFD + kFFFD},
      {"a lead cut by a plain byte keeps that byte", "bad\xff\xfe\xc3(\xe2\x80\xa6" "end",
       "bad" + kFFFD + kFFFD + kFFFD + "(\xe2\x80\xa6" "end"},
      {"a lone continuation byte", "a\x80z", "a" + kFFFD + "z"},
      {"a cut 3-byte form is one FFFD", "a\xE2\x80z", "a" + kFFFD + "z"},
      {"a cut form at the end", "a\xF0\x9F\x98", "a" + kFFFD},
      {"a lead right before another lead", "\xC3\xC3\xA9", kFFFD + "\xC3\xA9"},
      {"overlong forms", "\xC0\xAF\xE0\x80\xAF", kFFFD + kFFFD + kFFFD + kFFFD + kFFFD},
      {"a surrogate", "\xED\xA0\x80", kFFFD + kFFFD + kFFFD},
      {"above U+10FFFF", "\xF4\x90\x80\x80", kFFFD + kFFFD + kFFFD + kFFFD},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qexDeviceText::validUtf8(c.in), c.out) << c.name;
    EXPECT_EQ(qexDeviceText::isValidUtf8(c.in.data(), c.in.data() + c.in.size()), c.in == c.out) << c.name;
    // The document line cuts each text as validUtf8 does.
    EXPECT_EQ(qexDeviceText::documentLine(Json::Value(c.in)), qexDeviceText::documentLine(Json::Value(c.out)))
        << c.name;
  }
  EXPECT_EQ(qexDeviceText::documentLine(Json::Value("a\xE2\x80z")), "\"a\\ufffdz\"");
  // C1 controls reach a document as escapes only, like every byte above 0x7f.
  EXPECT_EQ(qexDeviceText::documentLine(Json::Value("\xc2\x80\xc2\x9b\xc2\x9f")), "\"\\u0080\\u009b\\u009f\"");
}

// The document as sent: whichever field a text sits in, at any depth, and
// the member names too, it is valid UTF-8 before the writer sees it (the
// writer would otherwise decode the broken sequences and swallow the "(" and
// the "e" behind them).
TEST(DeviceText, DocumentLineIsValidUtf8Throughout) {
  Json::Value document;
  Json::Value& volume = document["HostDataCollection"]["Volumes"][0];
  volume["Drives"].append("bad\xff\xfe\xc3(\xe2\x80\xa6" "end");
  volume["Drives"].append("S3Z\xc3\xa9");
  volume["CapacityBytes"] = 7;
  document["HostDataCollection"]["Oem"]["k\xff"] = "v";
  EXPECT_EQ(qexDeviceText::documentLine(document),
            "{\"HostDataCollection\":{\"Oem\":{\"k\\ufffd\":\"v\"},\"Volumes\":[{\"CapacityBytes\":7,"
            "\"Drives\":[\"bad\\ufffd\\ufffd\\ufffd(\\u2026end\",\"S3Z\\u00e9\"]}]}}");
}

TEST(DeviceText, LogTextIsPrintableAndBounded) {
  const Case cases[] = {
      {"plain", "vmhba2", "vmhba2"},
      {"controls, DEL and a backslash", std::string("a\x1b[2J\n\0\x7f\\", 9), "a\\x1b[2J\\x0a\\x00\\x7f\\x5c"},
      {"bytes above 0x7f", "\xc3\xa9", "\\xc3\\xa9"},
      {"80 bytes are shown whole", std::string(80, 'A'), std::string(80, 'A')},
      {"a longer text is cut at 80", std::string(300, 'A'), std::string(80, 'A') + "..."},
      {"the bound counts bytes before escaping", std::string(79, 'A') + "\x07\x07", std::string(79, 'A') + "\\x07..."},
      {"empty", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(qexDeviceText::forLog(c.in), c.out) << c.name;
}

// Any message, as the logger writes it: one line of valid UTF-8 with no
// control byte, and a message already so (forLog's output too) unchanged.
TEST(DeviceText, LogMessageBecomesOneLineOfValidUtf8) {
  const Case cases[] = {
      {"plain, a backslash kept", "Refused [x\\y] 100%", "Refused [x\\y] 100%"},
      {"its own line ends dropped", "done reading (7 bytes)\r\n\n", "done reading (7 bytes)"},
      {"an inner line end escaped", "first\nforged [ERROR] line", "first\\x0aforged [ERROR] line"},
      {"C0 controls, NUL and DEL", std::string("a\x1b[2J\x07\t\0\x7f" "b", 10), "a\\x1b[2J\\x07\\x09\\x00\\x7f" "b"},
      {"a carriage return inside", "50%\rdone", "50%\\x0ddone"},
      {"C1 controls (CSI, NEL) byte by byte", "a\xc2\x9b" "2J\xc2\x85", "a\\xc2\\x9b" "2J\\xc2\\x85"},
      {"the first and last C1 control, not the one after", "\xc2\x80" "a\xc2\x9f" "b\xc2\xa0",
       "\\xc2\\x80" "a\\xc2\\x9f" "b\xc2\xa0"},
      {"valid UTF-8 kept", "caf\xc3\xa9 \xc2\xa0\xe2\x80\xa6\xf0\x9f\x98\x80", "caf\xc3\xa9 \xc2\xa0\xe2\x80\xa6\xf0\x9f\x98\x80"},
      {"invalid sequences as validUtf8 cuts them", "bad\xff\xfe\xc3(end\xe2\x80", "bad" + kFFFD + kFFFD + kFFFD + "(end" + kFFFD},
      {"forLog's output passes unchanged", qexDeviceText::forLog("\x1b]0;owned\x07\\x41"),
       qexDeviceText::forLog("\x1b]0;owned\x07\\x41")},
      {"only line ends", "\n\r\n", ""},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    std::string message = c.in;
    qexDeviceText::makeLogLine(message);
    EXPECT_EQ(message, c.out) << c.name;
  }
}

}  // namespace
