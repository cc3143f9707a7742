/*
 * Feeds literal lines to the parsers that turn ESXi tool output into aliases, PCI addresses and a
 * map from node name to adapter, and checks the splitter that makes such lines from raw text. No
 * host or tool is involved. Each parser returns whether the output began as expected and hands its
 * result back through the last argument. A true return with an empty result is therefore an
 * ordinary answer, while false means that the text was not the expected output.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "qexFCMapText.h"

namespace {

using Lines = std::vector<std::string>;
// The header case further down drops the word Alias from this line, and that alone makes the
// parser return false.
const char kHeader[] = "Bus type  Bus address          Alias";
const char kRule[] = "--------  -------------------  ------";

// Blanks after the last word do not hide it, as vmhba3 shows, and a line without a vmhba name,
// such as that of vmnic0, gives nothing. The second line is passed over even when it holds such a
// name.
TEST(FCMapText, AliasListGivesEachVmhbaLinesLastWord) {
  struct Case {
    const char* what;
    Lines lines;
    bool ok;
    std::vector<std::string> aliases;
  } cases[] = {
      {"two adapters and a NIC",
       {kHeader, kRule, "pci  s00000000.86  vmhba2", "pci  s00000000.3b  vmnic0", "logical  pci#s0.86#0  vmhba3  "},
       true,
       {"vmhba2", "vmhba3"}},
      {"duplicates kept", {kHeader, kRule, "pci a vmhba2", "logical b vmhba2"}, true, {"vmhba2", "vmhba2"}},
      {"the rule line is never an alias", {kHeader, "vmhba9 ---", "pci a vmhba1"}, true, {"vmhba1"}},
      {"header and rule only", {kHeader, kRule}, true, {}},
      {"no header", {"Bus type  Bus address", kRule, "pci a vmhba2"}, false, {}},
      {"empty output", {}, false, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> aliases;
    EXPECT_EQ(c.ok, qexFCMapText::parseAliasList(c.lines, aliases)) << c.what;
    EXPECT_EQ(c.aliases, aliases) << c.what;
  }
}

// Only the third line counts, so an address on the fourth is ignored. The form is checked as well
// as the length: 00000:3b:00. has twelve characters, but its first colon is one place too late.
TEST(FCMapText, AliasDetailsGiveTheLastPciAddressOfLineThree) {
  struct Case {
    const char* what;
    Lines lines;
    bool ok;
    std::string address;
  } cases[] = {
      {"one address", {kHeader, kRule, "pci  0000:86:00.0  vmhba2"}, true, "0000:86:00.0"},
      {"the later of two", {kHeader, kRule, "pci 0000:3b:00.0 x 0000:5e:00.1 vmhba2"}, true, "0000:5e:00.1"},
      {"no address form", {kHeader, kRule, "pci 00:3b:00.0 s00000000.86 vmhba2"}, true, ""},
      {"12 characters, colon elsewhere", {kHeader, kRule, "pci 00000:3b:00. vmhba2"}, true, ""},
      {"address on line four only", {kHeader, kRule, "pci vmhba2", "0000:86:00.0"}, true, ""},
      {"two lines", {kHeader, kRule}, true, ""},
      {"no header", {"Bus", kRule, "pci 0000:86:00.0 vmhba2"}, false, ""},
  };
  for (const Case& c : cases) {
    // The old value shows that the parser clears the address in every case here, even when it
    // returns false.
    std::string address = "stale";
    EXPECT_EQ(c.ok, qexFCMapText::parseAliasGet(c.lines, address)) << c.what;
    EXPECT_EQ(c.address, address) << c.what;
  }
}

// A pair is stored once both texts are present, and then both are forgotten. With vmhba2, 20:aa,
// 20:bb, vmhba3 the first two pair up, 20:bb waits without an adapter, and vmhba3 completes it. A
// node name seen again overwrites the earlier adapter.
TEST(FCMapText, SanListPairsAdapterAndNodeLinesOfKnownAdapters) {
  auto onlyVmhba3 = [](const std::string& name) { return name == "vmhba3"; };
  auto all = [](const std::string&) { return true; };
  struct Case {
    const char* what;
    Lines lines;
    bool knownAll;
    bool ok;
    std::map<std::string, std::string> map;
  } cases[] = {
      {"only vmhba3 has an address",
       {"Adapter: vmhba2", "   Node Name: 20:00:00:10:9b:aa:bb:01", "Adapter: vmhba3",
        "   Node Name: 20:00:00:10:9b:aa:bb:02"},
       false,
       true,
       {{"20:00:00:10:9b:aa:bb:02", "vmhba3"}}},
      {"one node name twice: the later adapter",
       {"Adapter: vmhba2", "Node Name: 20:00:00:00:00:00:00:01", "Adapter: vmhba3", "Node Name: 20:00:00:00:00:00:00:01"},
       true,
       true,
       {{"20:00:00:00:00:00:00:01", "vmhba3"}}},
      {"after a pair the texts start afresh",
       {"Adapter: vmhba2", "Node Name: 20:aa", "Node Name: 20:bb", "Adapter: vmhba3"},
       true,
       true,
       {{"20:aa", "vmhba2"}, {"20:bb", "vmhba3"}}},
      {"a value past the line's end is empty", {"Adapter: ", "Node Name: 20:aa"}, true, true, {}},
      {"not led by an adapter line", {"Node Name: 20:aa", "Adapter: vmhba2"}, true, false, {}},
      {"empty", {}, true, false, {}},
  };
  for (const Case& c : cases) {
    std::map<std::string, std::string> map;
    // The two lambdas have different types, so one is turned into a std::function to give the
    // conditional a common type.
    EXPECT_EQ(c.ok, qexFCMapText::parseSanList(c.lines, c.knownAll ? std::function<bool(const std::string&)>(all)
                                                                    : onlyVmhba3,
                                               map))
        << c.what;
    EXPECT_EQ(c.map, map) << c.what;
  }
}

TEST(FCMapText, LinesLoseTheirEndingsAndOverlongTails) {
  // Five lines result: a, b, an empty one, the long one and last. The ten characters past the
  // limit are dropped and do not become a line of their own, and the text after the final newline
  // still counts.
  std::string text = "a\r\nb\n\n" + std::string(qexFCMapText::kMaxLineLength + 10, 'x') + "\nlast";
  Lines lines = qexFCMapText::splitLines(text);
  ASSERT_EQ(5u, lines.size());
  EXPECT_EQ("a", lines[0]);
  EXPECT_EQ("", lines[2]);
  EXPECT_EQ(qexFCMapText::kMaxLineLength, lines[3].size());
  EXPECT_EQ("last", lines[4]);
}

}  // namespace
