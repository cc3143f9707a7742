// Command and text helpers: output joining, value extraction, substrings,
// trimming, files read as text, file lines, directory listings and the
// commands they run on the simulated host.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

#include "qexHostRoot.h"
#include "qexStreamReader.h"
#include "qexTestHost.h"
#include "qexTrimWhitespace.h"
#include "qexUtils.h"

namespace {

// Reads the whole log afresh at each call, so sizes or contents taken before and after a call can
// be compared to see which commands it ran.
std::string commandsLog() { return qexTest::readFile(qexTest::simDir() + "/commands.log"); }

TEST(CommandOutput, JoinAndExtract) {
  EXPECT_EQ(qexUtils::parseEsxiCommandOutputAsCsv({}), "");
  // The indent, the second blank after the colon and the trailing blanks go, while the blank
  // before the colon stays. A line with a colon is joined with " ,", one without with " , ".
  EXPECT_EQ(qexUtils::parseEsxiCommandOutputAsCsv({"  Name :  abc  "}), " ,Name : abc");
  EXPECT_EQ(qexUtils::parseEsxiCommandOutputAsCsv({"no colon here\n"}), " , no colon here");
  std::string joined = qexUtils::parseEsxiCommandOutputAsCsv({"   Vendor ID: 0xab12\n", "   Device ID: 0xcd34\n"});
  EXPECT_EQ(joined, " ,Vendor ID: 0xab12 ,Device ID: 0xcd34");
  // The comma in the pattern ties it to the start of a field; without it "Device ID" would also
  // match inside "SubDevice ID". The result is what follows the colon, without its blank.
  EXPECT_EQ(qexUtils::getValueByRegexFromLocalcli(joined, ",Device ID: 0x[A-Za-z0-9]{4}"), "0xcd34");
  EXPECT_EQ(qexUtils::getValueByRegexFromLocalcli(joined, ",SubDevice ID: 0x[A-Za-z0-9]{4}"), "");
  // A pattern that does not compile gives the same empty text as one that finds nothing, so a
  // caller cannot tell the two apart.
  EXPECT_EQ(qexUtils::getValueByRegexFromLocalcli(joined, "([unclosed"), "");
  EXPECT_EQ(qexUtils::getValueByRegexFromLocalcli(joined, "0xab"), "");  // a match without ':'
}

TEST(CommandOutput, LinesKeepTheirNewlines) {
  EXPECT_TRUE(qexUtils::executeCliCommandAndFetchOutput("true").empty());
  auto lines = qexUtils::executeCliCommandAndFetchOutput("printf 'a\\nb\\n'");
  EXPECT_EQ(lines, (std::vector<std::string>{"a\n", "b\n"}));
  // A line longer than the read buffer comes back in pieces: of 3000 characters without a newline
  // the first entry holds 2047 and the second the other 953. An entry is therefore not necessarily
  // a whole line.
  auto longLine = qexUtils::executeCliCommandAndFetchOutput("head -c 3000 /dev/zero | tr '\\0' x");
  ASSERT_EQ(longLine.size(), 2u);
  EXPECT_EQ(longLine[0].size(), 2047u);
}

// Signals arriving while the tool is still writing (a handler installed
// without SA_RESTART, so each one interrupts the read): the output is read
// to its end all the same.
TEST(CommandOutput, InterruptedReadsGoOn) {
  struct sigaction action {};
  // The handler does nothing but has to exist, since the default action of SIGALRM ends the
  // process.
  action.sa_handler = [](int) {};
  sigemptyset(&action.sa_mask);
  struct sigaction saved {};
  ASSERT_EQ(sigaction(SIGALRM, &action, &saved), 0);
  // First expiry after 5 ms, then every 5 ms: over the tool's sleep of 0.3 s that makes about 60
  // signals, most of them while the read is waiting.
  const struct itimerval every5ms = {{0, 5000}, {0, 5000}};
  ASSERT_EQ(setitimer(ITIMER_REAL, &every5ms, nullptr), 0);
  auto lines = qexUtils::executeCliCommandAndFetchOutput("echo early; sleep 0.3; echo late");
  const struct itimerval off = {};
  // The timer stops before the saved handler returns; the other way round, a late SIGALRM could
  // meet the default action and end the test run.
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &saved, nullptr);
  EXPECT_EQ(lines, (std::vector<std::string>{"early\n", "late\n"}));
}

// Tool output is kept without its NUL bytes, whatever the chunks it comes
// in: a NUL at a chunk's edge, chunks of NULs only, an empty chunk.
TEST(CommandOutput, TextWithoutNulsAcrossChunks) {
  // The explicit lengths keep the embedded NULs; built from the bare literal, the string would end
  // at "ab".
  std::string body = std::string("ab\0cd\0\0ef", 9), expected = "abcdef";
  for (int i = 0; i < 3000; ++i) {
    body += std::string("xy\0", 3);
    expected += "xy";
  }
  // The body is 9 + 3000 * 3 = 9009 bytes. Chunks of 1 make each NUL a chunk of its own, chunks of
  // 3 end on a NUL in the repeated part, 4096 splits the body into 4096, 4096 and 817, and the
  // last size passes it whole.
  for (size_t chunk : {size_t(1), size_t(2), size_t(3), size_t(4096), body.size()}) {
    std::string text = "kept:";
    for (size_t at = 0; at < body.size(); at += chunk) {
      qexAppendWithoutNul(text, body.data() + at, std::min(chunk, body.size() - at));
    }
    qexAppendWithoutNul(text, body.data(), 0);
    EXPECT_TRUE(text == "kept:" + expected) << "chunks of " << chunk << ": " << text.size();
  }
  std::string none = "kept";
  // Nothing but NULs appends nothing, and the text already there stays.
  qexAppendWithoutNul(none, std::string(5000, '\0').data(), 5000);
  EXPECT_EQ(none, "kept");
}

TEST(CommandOutput, RegexIntoCallerBuffer) {
  regex_t expression;
  regmatch_t groups[2];
  // groups[0] is the whole match and groups[1] the number. Offsets are half open: "17" begins at 5
  // and ends before 7.
  ASSERT_TRUE(qexUtils::executeRegexExpAndFetchOutput("slot 17 here", "slot ([0-9]+)", &expression, groups, 2));
  EXPECT_EQ(groups[1].rm_so, 5);
  EXPECT_EQ(groups[1].rm_eo, 7);
  // The compiled expression belongs to the caller, who frees it after a match and also after a
  // search that found nothing. It must be freed before the same variable is compiled into again.
  regfree(&expression);
  EXPECT_FALSE(qexUtils::executeRegexExpAndFetchOutput("slot", "nothing", &expression, groups, 2));
  regfree(&expression);
  // The unclosed parenthesis fails to compile, so here there is no expression to free.
  EXPECT_FALSE(qexUtils::executeRegexExpAndFetchOutput("slot", "(", &expression, groups, 2));
}

TEST(TextHelpers, SubStr) {
  // Each row is start mark, end mark, text and result. The first end mark of the text counts even
  // when it stands before the start mark, and the result then runs to the end of the text:
  // "a]b[c]d" gives "c]d". A missing start mark means from the beginning, a missing end mark means
  // to the end.
  const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
      {"[", "]", "a[c]d", "c"},   {"[", "]", "a]b[c", "c"},   {"[", "]", "a]b[c]d", "c]d"},
      {"[", "]", "abc]d", "abc"}, {"[", "]", "abcd", "abcd"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(qexUtils::getSubStr(std::get<0>(c), std::get<1>(c), std::get<2>(c)), std::get<3>(c)) << std::get<2>(c);
}

TEST(TextHelpers, TrimSurroundingWhitespace) {
  char text[] = " a b \n";
  // Works in place: the result points into the caller's buffer, past the leading blank, and the
  // trailing blank and newline at 4 and 5 are overwritten with NULs. The buffer must be writable,
  // and the result lives no longer than it does.
  char* t = trim_surrounding_whitespace(text);
  EXPECT_STREQ("a b", t);
  EXPECT_EQ(text + 1, t);
  EXPECT_EQ('\0', text[4]);
  EXPECT_EQ('\0', text[5]);
  char blanks[] = " \t ";
  EXPECT_STREQ("", trim_surrounding_whitespace(blanks));
  char empty[] = "";
  EXPECT_EQ(empty, trim_surrounding_whitespace(empty));
}

TEST(TextHelpers, LineFromFile) {
  std::string file = "/opt/ozrqex/tmp/lines.txt";
  qexTest::writeFile(qexHostRoot::path(file), "first\nsecond key\nlast key=1");
  // The search is for a part of the line: "key=1" passes over "second key", while "key" below
  // stops at it. The last line is found although no newline ends it.
  EXPECT_EQ(qexUtils::getLineFromFile(file, "key=1"), "last key=1");
  EXPECT_EQ(qexUtils::getLineFromFile(file, "key"), "second key");
  EXPECT_EQ(qexUtils::getLineFromFile(file, "absent"), "");
  EXPECT_EQ(qexUtils::getLineFromFile("/opt/ozrqex/tmp/none.txt", "key"), "");
}

TEST(DirectoryListings, KeepOrderAndFilter) {
  std::string dir = qexHostRoot::path("/opt/ozrqex/tmp/listing");
  mkdir(dir.c_str(), 0755);
  for (const char* n : {"ns2", "ns1", "other", "ib0", "0000:3b:00.0", "0000:00:17.0"})
    qexTest::writeFile(dir + "/" + n, "");
  // A link to the directory, for the check below that a linked directory is not listed.
  symlink(dir.c_str(), (dir + "-link").c_str());

  std::vector<std::string> names = {"kept"};
  // The count is 8 for six files because "." and ".." are counted though not listed. The path
  // works without its leading slash, and the sorted names go in front of what the vector already
  // held.
  EXPECT_EQ(qexUtils::dirList("opt/ozrqex/tmp/listing", names), 8);
  EXPECT_EQ(names, (std::vector<std::string>{"0000:00:17.0", "0000:3b:00.0", "ib0", "ns1", "ns2", "other", "kept"}));

  names.clear();
  // Still 8: the return value counts the entries read, not the two names that pass the filter.
  EXPECT_EQ(qexUtils::dirPciList("/opt/ozrqex/tmp/listing", names), 8);
  EXPECT_EQ(names, (std::vector<std::string>{"0000:00:17.0", "0000:3b:00.0"}));

  names.clear();
  qexUtils::dirListIB("/opt/ozrqex/tmp/listing", names);
  EXPECT_EQ(names, (std::vector<std::string>{"ib0"}));

  names.clear();
  qexUtils::dirListNvmeNameSpaces("/opt/ozrqex/tmp/listing", "ns", names);
  // Namespaces come in descending order, unlike the other listings.
  EXPECT_EQ(names, (std::vector<std::string>{"ns2", "ns1"}));

  names = {"untouched"};
  // The link gives 0 and a missing directory -1; the vector keeps its contents in both cases.
  EXPECT_EQ(qexUtils::dirList("/opt/ozrqex/tmp/listing-link", names), 0);
  EXPECT_EQ(names, (std::vector<std::string>{"untouched"}));
  EXPECT_EQ(qexUtils::dirList("/opt/ozrqex/tmp/none", names), -1);
}

TEST(HostCommands, AdapterPciString) {
  std::string pci = "unchanged";
  EXPECT_EQ(qexUtils::getPCIString("vmhba2", pci), 1);
  EXPECT_EQ(pci, "0000:86:00.0");
  pci = "unchanged";
  // An adapter the host does not list also returns 1 and leaves pci alone, so the caller has to
  // look at pci itself to know whether an address was found.
  EXPECT_EQ(qexUtils::getPCIString("vmhba9", pci), 1);
  EXPECT_EQ(pci, "unchanged");
}

TEST(HostCommands, HostileAdapterNameNeverReachesTheShell) {
  std::string marker = qexTest::simDir() + "/injected";
  size_t logBefore = commandsLog().size();
  // Quotes, command substitution and a pipe would act in a shell, "-v" would be taken as an
  // option, and the empty name would leave an argument out.
  const std::string names[] = {
      "x'; touch " + marker + "; echo '", "vmhba1 $(touch " + marker + ")", "`touch " + marker + "`", "-v", "", "a|b",
  };
  for (const auto& name : names) {
    std::string pci = "unchanged";
    EXPECT_EQ(qexUtils::getPCIString(name, pci), -1) << name;
    EXPECT_EQ(pci, "unchanged");
  }
  // The file would exist if one of the touch commands had run; the unchanged log size below shows
  // that no simulated command was started either.
  EXPECT_NE(access(marker.c_str(), F_OK), 0);
  EXPECT_EQ(commandsLog().size(), logBefore) << "a refused name ran a command";
}

TEST(HostCommands, PersistentStorageSyncRunsVimCmd) {
  qexUtils::synchronizePersistentStorage();
  EXPECT_NE(commandsLog().find("/bin/vim-cmd hostsvc/firmware/sync_config\n"), std::string::npos);
}

}  // namespace
