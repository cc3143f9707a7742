// Outside text read as JSON: what does not parse, at any depth, is a
// refusal with a reason, never an exception.
#include <gtest/gtest.h>

#include <string>

#include "qexJsonReader.h"

namespace {

// Puts inner inside depth JSON arrays, so nested(2, "7") is "[[7]]"; depth is thus exactly the
// number of levels the reader has to descend.
std::string nested(size_t depth, const std::string& inner) {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

TEST(JsonReader, TextThatDoesNotParseIsRefusedWithAReason) {
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"not JSON", "this is {not json"},
      {"cut short", "{\"a\":"},
      {"nested past the reader's limit", nested(1001, "")},
      {"nested far past it", nested(100000, "1")},
  };
  for (const Case& c : cases) {
    // Starts as an object, so the null check below shows that a refusal resets the caller's value.
    Json::Value root(Json::objectValue);
    std::string reason;
    // Starts true: if parse threw, the assignment would be skipped and the check for a refusal
    // would fail too.
    bool parsed = true;
    EXPECT_NO_THROW(parsed = qexJsonReader::parse(c.text, &root, &reason)) << c.what;
    EXPECT_FALSE(parsed) << c.what;
    EXPECT_FALSE(reason.empty()) << c.what;
    EXPECT_TRUE(root.isNull()) << c.what;
  }
}

TEST(JsonReader, JsonIsRead) {
  Json::Value root;
  std::string reason;
  ASSERT_TRUE(qexJsonReader::parse("{\"ID\": 708, \"t\": [1, 2]}", &root, &reason)) << reason;
  EXPECT_EQ(root["ID"].asInt(), 708);
  ASSERT_TRUE(qexJsonReader::parse(nested(100, "7"), &root, &reason)) << reason;
}

}  // namespace
