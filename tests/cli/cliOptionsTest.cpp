// The client's command line: modes, refusals and their exit status, the
// test-event text, JSON checks and the order of requests.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fakeDaemon.h"
#include "qexCliOptions.h"
#include "qexMessageInfra.h"
#include "qexTestHost.h"

namespace {

using Requests = std::vector<std::pair<int, std::string>>;

// These texts are compared with the whole captured stdout, so a changed space or newline in the
// client's wording fails the tests that use them. This line is expected once for each event
// request that succeeds: a run with two events prints it twice.
const char kSent[] = "qexCli: Test Event sent to RMC. Please check logs for details.\n";
const char kFailed[] = "QEX CLI failed. Please check log for details.\n";
// The cases expect the usage after this line when the number does not fit, such as 4294967976, but
// not when the number fits and has no class, such as 99999.
const char kNoSuchEvent[] = "qexCli: Please enter valid eventID. The test event was not sent.\n";
const char kNotRunning[] = "qexCli: The daemon is not running (nothing reads /var/run/ozrqex). Nothing was sent.\n";
// Ends right after "Error: " so that a case can append the reason it expects and then kFailed. The
// reason may be nothing but a newline, as for the packet with one member.
const char kInvalidFormat[] = "qexCli: Unable to send TEST EVENT due to invalid format of json string.\nError: ";
// The usage expected in test mode; inject mode expects the long one. That is why invalidEventId
// takes the usage as a parameter.
const char kShortUsage[] = "qexCli [-t|--test-event eventid] [-h]\n";
const char kLongUsage[] =
    "qexCli [-t|--test-event eventid] [-l|--physical-location physicallocation] [-p|--json-packet jsonpacket] "
    "[-f|--json-file jsoninputfile] [-j|--json-inventory outputfilename] [-h]\n";
// Not the same text as kLongUsage: -h prints two blanks before "physicallocation", where a run
// without arguments prints one. Merging the two constants would break one of the cases.
const char kHelpUsage[] =
    "qexCli [-t|--test-event eventid] [-l|--physical-location  physicallocation] [-p|--json-packet jsonpacket] "
    "[-f|--json-file jsoninputfile] [-j|--json-inventory outputfilename] [-h]\n";

// The refusal of a -t text that is no whole decimal number, then the usage.
std::string invalidEventId(const std::string& text, const char* usage) {
  // The text is quoted exactly as it was given, so blanks and an empty argument stay visible: "
  // 708" gives invalid eventID " 708", and an empty one gives "".
  return "qexCli: invalid eventID \"" + text + "\": not a decimal number. The test event was not sent.\n" + usage;
}

// An event text with the seven members every event needs.
std::string eventJson(const std::string& id, const std::string& extra = "") {
  // The id goes in as raw JSON, so a caller can pass "\"x\"" to get an ID that is a string. A
  // non-empty extra must begin with a comma, because it lands straight after the last member.
  return "{\"EventTime\":\"2024-03-07 09:05:03\",\"HostName\":\"h\",\"ID\":" + id +
         ",\"IPv4Addresses\":[],\"OSType\":\"ESXi\",\"OSVersion\":\"8\",\"Source\":\"QEX\"" + extra + "}";
}

// An event text of exactly the given size, padded inside a member.
std::string eventJsonOfSize(size_t size) {
  // Size must not be below base.size(): the subtraction on the next line is unsigned, would wrap
  // to a huge count, and the string constructor would throw.
  std::string base = eventJson("708", ",\"Pad\":\"\"");
  // Cuts the closing quote and brace, adds size - base.size() letters inside the Pad value, then
  // puts the two characters back. The length is (base - 2) + (size - base) + 2 = size, which lets
  // the cases stand exactly on the limit: 4078 bytes are sent, 4079 are refused.
  std::string padded = base.substr(0, base.size() - 2) + std::string(size - base.size(), 'x') + "\"}";
  return padded;
}

// What one run left behind: the exit status, the text on stdout, and the (code, payload) pairs in
// the order the daemon read them. Empty requests mean that nothing reached the daemon.
struct RunResult {
  int status;
  std::string out;
  Requests requests;
};

// Runs the client in this process against a fake daemon that lives as long as the call. The daemon
// must exist first, because its constructor creates the pipe the client writes to. Answers maps a
// request code to the status sent back; a code that is not in it is answered with 0, which the
// client takes as success.
RunResult runClient(const std::string& mode, std::vector<std::string> args, std::map<int, uint64_t> answers = {}) {
  FakeDaemon daemon(std::move(answers));
  // The program name goes in before any pointer is taken: inserting moves the strings, and
  // pointers collected earlier would no longer be valid.
  args.insert(args.begin(), "qexCli");
  std::vector<char*> argv;
  // The pointers refer to the strings in args, so args must stay unchanged until the client has
  // returned.
  for (auto& a : args) argv.push_back(&a[0]);
  // argv ends with a null pointer as it does for main, but argc is taken from args and does not
  // count it.
  argv.push_back(nullptr);
  testing::internal::CaptureStdout();
  int status = runQexCli(static_cast<int>(args.size()), argv.data(), mode);
  // Fetching the text also ends the capture, so it has to happen once for each run, before the
  // next run starts a new one.
  RunResult r{status, testing::internal::GetCapturedStdout(), {}};
  // The fake daemon records a request before it answers it, so a request whose answer the client
  // has received is already in this list. Header sizes and the process id are dropped; these tests
  // compare code and payload.
  for (const auto& q : daemon.requests()) r.requests.emplace_back(q.code, q.payload);
  return r;
}

// One command line and everything expected of it. In the requests, 258 carries the -t text with
// its locations, 256 the -p packet, 257 the content of the -f file and 259 the path given to -j.
struct Case {
  const char* name;
  std::string mode;
  std::vector<std::string> args;
  int status;
  std::string out;
  Requests requests;
};

// The cases also fix when -t is sent: after the other requests, even if it stands first on the
// line. "-t 708 -j file -p packet" is expected as 259, 256, 258. Until the line ends a later -l
// can still add to the event, and a later -t replaces it together with its locations.
class CliOptions : public ::testing::TestWithParam<Case> {};

// No answers are passed, so the daemon reports success for whatever it gets. An exit status of 1
// in a case therefore comes from the client's own refusal, not from the daemon.
TEST_P(CliOptions, Run) {
  const Case& c = GetParam();
  RunResult r = runClient(c.mode, c.args);
  EXPECT_EQ(c.status, r.status);
  EXPECT_EQ(c.out, r.out);
  EXPECT_EQ(c.requests, r.requests);
}

// Exactly 16 characters, the length the client demands. The cases drop the first character to get
// 15 and append one to get 17, and both are refused.
const std::string kLoc = "0123456789ABCDEF";

// The event text may have 49 characters. 46 zeros and "388" make 49 and pass; "388" and 47 zeros
// make 50 and fail. Each location adds a blank and 16 characters: two give 3 + 17 + 17 = 37, a
// third gives 54 and is refused. The big numbers catch narrowing to 32 bits: 4294967976 -
// 4294967296 = 680, 4294968004 becomes 708, and -4294966616 + 4294967296 is 680 again.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliOptions,
    ::testing::Values(
        Case{"NoArguments", "test", {}, 0, kShortUsage, {}},
        Case{"NoArgumentsInject", "inject", {}, 0, kLongUsage, {}},
        Case{"TestModeGenericEvent", "test", {"-t", "708"}, 0, kSent, {{258, "708"}}},
        Case{"ModeIgnoresCase", "Test", {"--test-event", "708"}, 0, kSent, {{258, "708"}}},
        Case{"TestModeOtherEvent", "test", {"-t", "709"}, 1, "Please provide valid EVENTID to qexCli.\n", {}},
        Case{"TestModeRefusesPacket", "test", {"-p", "{}"}, 1, " option p is invalid. Nothing was sent.\n", {}},
        Case{"TestModeRefusesLongPacket", "test", {"--json-packet", "{}"}, 1, " option p is invalid. Nothing was sent.\n", {}},
        Case{"TestModeRefusesLongLocation", "TEST", {"-t", "708", "--physical-location", kLoc}, 1,
             " option l is invalid. Nothing was sent.\n", {}},
        Case{"UnknownLongOption", "inject", {"--bogus"}, 1, " option --bogus is invalid. Nothing was sent.\n", {}},
        Case{"VerboseHasNoAction", "inject", {"-v"}, 1, " option v is invalid. Nothing was sent.\n", {}},
        // A line that the run refuses sends nothing, whatever stands before
        // the refused option.
        Case{"VerboseAfterARequest", "inject", {"-j", "/tmp/inv.json", "-v"}, 1,
             " option v is invalid. Nothing was sent.\n", {}},
        Case{"UnknownOptionAfterARequest", "inject", {"-p", eventJson("12345"), "--bogus"}, 1,
             " option --bogus is invalid. Nothing was sent.\n", {}},
        Case{"TestModePacketAfterARequest", "test", {"-j", "/tmp/inv.json", "--json-packet", "{}"}, 1,
             " option p is invalid. Nothing was sent.\n", {}},
        Case{"MissingArgument", "inject", {"-t"}, 1, " option t requires an argument\n", {}},
        Case{"MissingArgumentAfterARequest", "inject", {"-j", "/tmp/inv.json", "-t"}, 1,
             " option t requires an argument\n", {}},
        Case{"OtherModeRefusesEveryEvent", "demo", {"-t", "708"}, 1, "Please provide valid EVENTID to qexCli.\n", {}},
        Case{"InjectWithLocation", "INJECT", {"-t", "388", "-l", kLoc}, 0, kSent, {{258, "388 " + kLoc}}},
        Case{"InjectTwoLocations", "inject", {"-t", "388", "-l", kLoc, "-l", kLoc}, 0, kSent,
             {{258, "388 " + kLoc + " " + kLoc}}},
        Case{"LocationsBeyondTheText", "inject", {"-t", "388", "-l", kLoc, "-l", kLoc, "-l", kLoc}, 1,
             "qexCli: Too many physical locations for one test event.\n", {}},
        Case{"EventTextTooLong", "inject", {"-t", "388" + std::string(47, '0')}, 1,
             "qexCli: Test event text is too long (at most 49 characters).\n", {}},
        Case{"EventTextLongest", "inject", {"-t", std::string(46, '0') + "388"}, 0, kSent,
             {{258, std::string(46, '0') + "388"}}},
        // Only a whole decimal number is an event number: the daemon reads
        // the text up to its first blank, so " 708" would be read as no
        // number there, and "708abc" as 708.
        Case{"EventNumberAfterABlank", "test", {"-t", " 708"}, 1, invalidEventId(" 708", kShortUsage), {}},
        Case{"EventNumberBeforeABlank", "inject", {"-t", "708 "}, 1, invalidEventId("708 ", kLongUsage), {}},
        Case{"EventNumberWithTrailingText", "inject", {"-t", "708abc"}, 1, invalidEventId("708abc", kLongUsage), {}},
        Case{"EventNumberEmpty", "inject", {"-t", ""}, 1, invalidEventId("", kLongUsage), {}},
        Case{"EventNumberSignOnly", "inject", {"-t", "+"}, 1, invalidEventId("+", kLongUsage), {}},
        Case{"EventNumberWithSign", "inject", {"-t", "+708"}, 0, kSent, {{258, "+708"}}},
        // A word that is no option is refused before anything is sent.
        Case{"StrayWordAfterEvent", "test", {"-t", "708", "709"}, 1,
             std::string("qexCli: unexpected argument \"709\". Nothing was sent.\n") + kShortUsage, {}},
        Case{"StrayWordBeforeRequests", "inject", {"now", "-j", "/tmp/inv.json", "-t", "708"}, 1,
             std::string("qexCli: unexpected argument \"now\". Nothing was sent.\n") + kLongUsage, {}},
        Case{"StrayWordAfterTheOptionsEnd", "inject", {"-t", "708", "--", "-t"}, 1,
             std::string("qexCli: unexpected argument \"-t\". Nothing was sent.\n") + kLongUsage, {}},
        // A refused option is named, whatever else stands on the line.
        Case{"RefusedOptionBeforeStrayWord", "test", {"-p", "{}", "-t", "708"}, 1, " option p is invalid. Nothing was sent.\n",
             {}},
        Case{"LaterEventReplacesEarlier", "inject", {"-t", "388", "-l", kLoc, "-t", "708"}, 0, kSent, {{258, "708"}}},
        // 2^32 + 680 and 2^32 + 708 narrow to numbers that have a class.
        Case{"EventNumberTooBig", "inject", {"-t", "4294967976"}, 1,
             std::string(kNoSuchEvent) + kLongUsage, {}},
        Case{"EventNumberTooBigTestMode", "test", {"-t", "4294968004"}, 1,
             std::string(kNoSuchEvent) + kShortUsage, {}},
        Case{"EventNumberTooSmall", "inject", {"-t", "-4294966616"}, 1,
             std::string(kNoSuchEvent) + kLongUsage, {}},
        Case{"EventNumberBeyondLong", "inject", {"-t", "99999999999999999999999"}, 1,
             std::string(kNoSuchEvent) + kLongUsage, {}},
        Case{"EventWithoutClass", "inject", {"-t", "99999"}, 1, kNoSuchEvent, {}},
        Case{"LocationBeforeEvent", "inject", {"-l", kLoc, "-t", "388"}, 1,
             "qexCli: option '-l' should follow option '-t'.\n", {}},
        Case{"ShortLocation", "inject", {"-t", "388", "-l", kLoc.substr(1)}, 1,
             "qexCli: invalid Physical Location. \nqexCli: Physical Location should be 16 chars. \n", {}},
        Case{"LongLocation", "inject", {"-t", "388", "-l", kLoc + "0"}, 1,
             "qexCli: invalid Physical Location. \nqexCli: Physical Location should be 16 chars. \n", {}},
        Case{"HelpThenEvent", "inject", {"-h", "-t", "708"}, 0, std::string(kHelpUsage) + kSent, {{258, "708"}}},
        Case{"RequestsInCommandLineOrder", "inject", {"-t", "708", "-j", "/tmp/inv.json", "-p", eventJson("12345")}, 0,
             std::string("qexCli: QEX inventory saved to file (/tmp/inv.json) successfully.\n") + kSent + kSent,
             {{259, "/tmp/inv.json"}, {256, eventJson("12345")}, {258, "708"}}},
        Case{"PacketOneMember", "inject", {"-p", "{\"ID\":708}"}, 1, std::string(kInvalidFormat) + "\n" + kFailed, {}},
        Case{"PacketArrayRoot", "inject", {"-p", "[1,2,3]"}, 1,
             std::string(kInvalidFormat) + "the event must be a JSON object\n" + kFailed, {}},
        Case{"PacketIdNotANumber", "inject", {"-p", eventJson("\"x\"")}, 1,
             std::string(kInvalidFormat) + "ID must be an unsigned integer\n" + kFailed, {}},
        Case{"PacketIncomplete", "inject", {"-p", "{\"ID\":708,\"HostName\":\"h\"}"}, 1,
             std::string("qexCli: Unable to send TEST EVENT as json string is incomplete.\n") + kFailed, {}},
        Case{"PacketNeedsLocation", "inject", {"-p", eventJson("388")}, 1,
             std::string("qexCli: Unable to send TEST EVENT as json string is incomplete.PhysicalLocation is "
                         "missing.\n") + kFailed,
             {}},
        Case{"EthernetPacketNeedsLocation", "inject", {"-p", eventJson("678")}, 1,
             std::string("qexCli: Unable to send TEST EVENT as json string is incomplete.PhysicalLocation is "
                         "missing.\n") + kFailed,
             {}},
        Case{"PacketWithLocation", "inject", {"-p", eventJson("388", ",\"PhysicalLocation\":\"" + kLoc + "\"")}, 0,
             kSent, {{256, eventJson("388", ",\"PhysicalLocation\":\"" + kLoc + "\"")}}},
        Case{"PacketLargest", "inject", {"-p", eventJsonOfSize(4078)}, 0, kSent, {{256, eventJsonOfSize(4078)}}},
        Case{"PacketTooBig", "inject", {"-p", eventJsonOfSize(4079)}, 1,
             std::string("qexCli: Json Packet is too big to process.\n") + kFailed, {}},
        // Text nested past the JSON reader's limit is refused as invalid,
        // with the reader's reason, and nothing is sent.
        Case{"PacketNestedTooDeep", "inject", {"-p", std::string(1000, '[')}, 1,
             std::string(kInvalidFormat) + "Exceeded stackLimit in readValue().\n" + kFailed, {}},
        Case{"EventNestedTooDeep", "inject",
             {"-p", eventJson("708", ",\"Deep\":" + std::string(1000, '[') + std::string(1000, ']'))}, 1,
             std::string(kInvalidFormat) + "Exceeded stackLimit in readValue().\n" + kFailed, {}},
        Case{"FileMissing", "inject", {"-f", "/tmp/none.json"}, 1,
             std::string("qexCli: Open of JSON input File /tmp/none.json failed.\n") + kInvalidFormat +
                 "* Line 1, Column 1\n  Syntax error: value, object or array expected.\n\n" + kFailed,
             {}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// With -f the request carries the file's content, not its name, under a code of its own, so that
// the daemon need not open the file.
TEST(CliOptionsFiles, JsonFileIsSentWhole) {
  const std::string text = eventJson("359");
  // The client resolves the names it is given under the simulated host's root. The test writes
  // below hostRoot() but passes the bare "/tmp/event.json", and messages show the bare name too.
  qexTest::writeFile(qexTest::hostRoot() + "/tmp/event.json", text);
  RunResult r = runClient("inject", {"-f", "/tmp/event.json"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(kSent, r.out);
  EXPECT_EQ((Requests{{257, text}}), r.requests);

  // One byte more than the largest packet that is sent. The refusal names the file here, where -p
  // names the packet.
  qexTest::writeFile(qexTest::hostRoot() + "/tmp/big.json", eventJsonOfSize(4079));
  r = runClient("inject", {"-f", "/tmp/big.json"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(std::string("qexCli: Json File is too big to process.\n") + kFailed, r.out);
  EXPECT_TRUE(r.requests.empty());
}

// Only a regular file is read: a device node or a FIFO is refused at once,
// without waiting for a writer or for data. Should the client wait, the
// writer that goes away afterwards lets it go on, and the test fails
// instead of hanging.
TEST(CliOptionsFiles, InputThatIsNoRegularFileIsRefusedAtOnce) {
  const std::string zero = qexTest::hostRoot() + "/dev/zero";
  const std::string fifo = qexTest::hostRoot() + "/tmp/event.fifo";
  // The result is not checked, because the folder may already be there; if it could not be made,
  // the symlink below fails the test.
  mkdir((qexTest::hostRoot() + "/dev").c_str(), 0755);
  // Whatever an earlier, broken-off run left must go first, since symlink and mkfifo fail when the
  // name exists.
  unlink(zero.c_str());
  unlink(fifo.c_str());
  // A link to the real device is enough, and needs no privilege as creating a device node would.
  // Reading it brings zeros without end.
  ASSERT_EQ(0, symlink("/dev/zero", zero.c_str()));
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  for (const char* name : {"/dev/zero", "/tmp/event.fifo"}) {
    // Set by the client's thread and read by this one while both run, hence atomic. The result r
    // needs no such care, as it is read after the join.
    std::atomic<bool> done{false};
    RunResult r;
    // The client runs in its own thread so that this one stays free to notice that it waits, and
    // to let it go on.
    std::thread client([&] {
      r = runClient("inject", {"-f", name});
      done = true;
    });
    const bool atOnce = qexTest::waitFor([&] { return done.load(); }, 30);
    if (!atOnce) {
      // A writer that brings a whole event, then goes.
      int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      // A complete, valid event, so that a client that did wait can finish its read and return; it
      // would then report something other than the refusal expected below.
      const std::string text = eventJson("708");
      // Records the failure without leaving the function: a return here would destroy a thread
      // that has not been joined, which ends the whole program. A writer below 0 means that the
      // FIFO could not be opened, for a non-blocking open for writing fails when nobody reads.
      if (writer >= 0 && write(writer, text.data(), text.size()) < 0) ADD_FAILURE() << "no write";
      if (writer >= 0) close(writer);
    }
    // After this the client's writes to r are visible here, and the FIFO has no user left.
    client.join();
    EXPECT_TRUE(atOnce) << name << ": the client waited";
    EXPECT_EQ(1, r.status) << name;
    EXPECT_EQ(std::string("qexCli: JSON input File ") + name + " is not a regular file. Nothing was sent.\n" + kFailed,
              r.out);
    EXPECT_TRUE(r.requests.empty()) << name;
  }
  unlink(zero.c_str());
  unlink(fifo.c_str());
}

// A read that fails is told as such, never taken for the whole file (what
// was read before it would be sent, or refused as a JSON text). The file
// is the client's own memory, a regular file whose read at offset 0 fails
// with EIO.
TEST(CliOptionsFiles, FileWhoseReadFailsIsNotSent) {
  const std::string link = qexTest::hostRoot() + "/tmp/unreadable.json";
  unlink(link.c_str());
  // The name resolves to the process that opens it, which is this one because the client runs
  // in-process. Nothing is mapped at address 0, so the first read fails. The case also needs the
  // client to follow links when it asks for a regular file.
  ASSERT_EQ(0, symlink("/proc/self/mem", link.c_str()));
  RunResult r = runClient("inject", {"-f", "/tmp/unreadable.json"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(std::string("qexCli: Read of JSON input File /tmp/unreadable.json failed: Input/output error. Nothing "
                        "was sent.\n") +
                kFailed,
            r.out);
  EXPECT_TRUE(r.requests.empty());
  unlink(link.c_str());
}

// A NUL byte is refused wherever it stands: the record would carry the
// text only up to it, and the RMC would get a cut event.
TEST(CliOptionsFiles, FileHoldingANulByteIsRefused) {
  const std::string event = eventJson("708");
  // The search finds the quote before h, and two further on is the quote after it. A NUL inserted
  // there stands inside the string value, right behind the h.
  const size_t inName = event.find("\"h\"") + 2;
  // The offset counts bytes from 0 and is expected in the message as it stands here.
  struct Case {
    const char* what;
    std::string text;
    size_t offset;
  };
  // The NUL is built with std::string(1, '\0') because a plain literal would be cut at it. In the
  // second text a complete object comes first, so a reader that stops at the closing brace would
  // miss the byte.
  const Case cases[] = {
      {"inside a string", event.substr(0, inName) + std::string(1, '\0') + event.substr(inName), inName},
      {"after the object", event + std::string(1, '\0') + "{}", event.size()},
  };
  for (const Case& c : cases) {
    qexTest::writeFile(qexTest::hostRoot() + "/tmp/nul.json", c.text);
    RunResult r = runClient("inject", {"-f", "/tmp/nul.json"});
    EXPECT_EQ(1, r.status) << c.what;
    EXPECT_EQ(std::string(kInvalidFormat) + "a NUL byte at offset " + std::to_string(c.offset) +
                  " (JSON allows no raw control character)\n" + kFailed,
              r.out)
        << c.what;
    EXPECT_TRUE(r.requests.empty()) << c.what;
  }
}

// The request must carry a full path, since a relative name would depend on the daemon's own
// working directory. The path sent is the one on the simulated host, without hostRoot(), while the
// messages repeat the name as typed.
TEST(CliOptionsFiles, RelativeInventoryNameIsMadeAbsolute) {
  char saved[4096];
  ASSERT_NE(nullptr, getcwd(saved, sizeof saved));
  // The working directory belongs to the whole process. It is put back before the results are
  // checked, so a failed check cannot leave later tests in the wrong folder.
  ASSERT_EQ(0, chdir((qexTest::hostRoot() + "/tmp").c_str()));
  RunResult r = runClient("test", {"-j", "inv.json"});
  // The same command with status 1 as the answer to the save request, which the client reports as
  // an inventory that is not ready yet.
  RunResult refused = runClient("test", {"-j", "inv.json"}, {{259, 1}});
  ASSERT_EQ(0, chdir(saved));

  EXPECT_EQ(0, r.status);
  EXPECT_EQ("qexCli: QEX inventory saved to file (inv.json) successfully.\n", r.out);
  EXPECT_EQ((Requests{{259, "/tmp/inv.json"}}), r.requests);
  // The daemon's failure answer is a failure of the run.
  EXPECT_EQ(1, refused.status);
  EXPECT_EQ(
      "qexCli: QEX Inventory is not yet populated. \n"
      "        Hence unable to save QEX inventory to file(inv.json).\n"
      "        Please try again after sometime. \n",
      refused.out);
}

TEST(CliOptionsFiles, InventoryThatCouldNotBeWrittenNamesTheReason) {
  // The upper 32 bits carry the errno value and the lower 32 bits the kind of answer. ENOENT is 2
  // on Linux, so the word is 0x0000000200000002, and the client prints the system's text for the
  // upper half.
  const uint64_t missingFolder = (static_cast<uint64_t>(ENOENT) << 32) | 2;
  RunResult r = runClient("test", {"-j", "/tmp/none/inv.json"}, {{259, missingFolder}});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qexCli: could not write /tmp/none/inv.json: No such file or directory\n", r.out);
  // Not ready is still its own answer.
  r = runClient("test", {"-j", "/tmp/inv.json"}, {{259, 1}});
  EXPECT_EQ(1, r.status);
  // Position 0 means that the output starts with this line. The rest of the text is compared in
  // the test with the relative name.
  EXPECT_EQ(0u, r.out.find("qexCli: QEX Inventory is not yet populated. \n")) << r.out;
}

// A bare 1 has nothing in its upper half, so there is no reason to tell: the general line stands
// alone, without the second line that the next test expects.
TEST(CliOptionsFiles, TestEventTheDaemonDidNotRaise) {
  RunResult r = runClient("inject", {"-t", "708"}, {{258, 1}});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qexCli: Test Event couldn't be sent to RMC. Please check logs for details.\n", r.out);
}

// "Sent" only when the RMC took the event; otherwise the run fails and
// says why the event was not sent.
TEST(CliOptionsFiles, EventsNotSentSayWhy) {
  // The general line comes first and the reason follows it. Unlike the client's own refusals of a
  // packet or file, a failure reported by the daemon does not end with kFailed.
  const std::string notSent = "qexCli: Test Event couldn't be sent to RMC. Please check logs for details.\n";
  struct Case {
    std::vector<std::string> args;
    // Must be the code that the arguments produce, 258 for -t and 256 for -p. Under any other code
    // the fake daemon would answer 0 and the run would succeed.
    int code;
    uint64_t status;
    std::string why;
  };
  const Case cases[] = {
      {{"-t", "708"}, 258, qexReplyStatus(QEX_REPLY_FAILED, QEX_FAILED_HELD_BACK),
       "qexCli: The test event was not sent: the daemon has not yet sent its first inventory to the RMC and drops "
       "events until then. It can be sent again once the first inventory push is out.\n"},
      {{"-t", "708"}, 258, qexReplyStatus(QEX_REPLY_FAILED, QEX_FAILED_NO_CLASS_ENABLED),
       "qexCli: The test event was not sent: no resource class is enabled in the daemon's configuration "
       "(EnableResources).\n"},
      {{"-t", "708"}, 258, qexReplyStatus(QEX_REPLY_FAILED, QEX_FAILED_STOPPING),
       "qexCli: The test event was not sent: the daemon is stopping.\n"},
      {{"-t", "434"}, 258, qexReplyStatus(QEX_REPLY_FAILED, QEX_FAILED_NOT_STARTED),
       "qexCli: The test event was not delivered: the daemon could not start the delivery.\n"},
      {{"-p", eventJson("12345")}, 256, qexReplyStatus(QEX_REPLY_FAILED, QEX_FAILED_NOT_JSON),
       "qexCli: The test event was not sent: the daemon could not read it as JSON.\n"},
      {{"-t", "708"}, 258, qexReplyStatus(QEX_REPLY_FAILED, QEX_FAILED_BY_RMC),
       "qexCli: The test event was not sent: the RMC refused it or did not answer.\n"},
      {{"-t", "359"}, 258, qexReplyStatus(QEX_REPLY_FAILED, QEX_FAILED_NO_EVENT),
       "qexCli: The test event was not sent: the daemon raised no event of that number.\n"},
      {{"-p", eventJson("12345")}, 256, qexReplyStatus(QEX_REPLY_FAILED, QEX_FAILED_BY_RMC),
       "qexCli: The test event was not sent: the RMC refused it or did not answer.\n"},
  };
  for (const Case& c : cases) {
    RunResult r = runClient("inject", c.args, {{c.code, c.status}});
    EXPECT_EQ(1, r.status) << c.why;
    EXPECT_EQ(notSent + c.why, r.out);
  }
}

// The same reason that stops a test event has its own wording for a save, and it must not be told
// as "not yet populated", which advises trying again later.
TEST(CliOptionsFiles, SaveWithNoClassEnabledSaysSo) {
  RunResult r = runClient("test", {"-j", "/tmp/inv.json"},
                          {{259, qexReplyStatus(QEX_REPLY_FAILED, QEX_FAILED_NO_CLASS_ENABLED)}});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qexCli: No resource class is enabled in the daemon's configuration (EnableResources), so there is no "
            "QEX inventory: nothing was saved to file(/tmp/inv.json).\n",
            r.out);
}

// As above, the wording depends on the request: the answer to a save names the file that was not
// saved, the answer to a test event does not.
TEST(CliOptionsFiles, SaveRefusedByAStoppingDaemonSaysSo) {
  RunResult r = runClient("test", {"-j", "/tmp/inv.json"}, {{259, qexReplyStatus(QEX_REPLY_FAILED, QEX_FAILED_STOPPING)}});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qexCli: The daemon is stopping: nothing was saved to file(/tmp/inv.json).\n", r.out);
}

// The fake daemon writes no file and merely gives the chosen answer, so this checks the client's
// wording. The reason is a special value instead of an errno, and is told in the client's own
// words.
TEST(CliOptionsFiles, SaveOntoSomethingElseThanAFileSaysSo) {
  RunResult r = runClient("test", {"-j", "/var/run/ozrqex"},
                          {{259, qexReplyStatus(QEX_REPLY_WRITE_FAILED, QEX_WRITE_NOT_REGULAR_FILE)}});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qexCli: could not write /var/run/ozrqex: not a regular file\n", r.out);
}

// No FakeDaemon is created here, so the pipe does not exist; earlier ones removed it in their
// destructors. For the same reason the arguments are built by hand, as runClient would start a
// daemon.
TEST(CliOptionsFiles, NoDaemonEndsWithTheFailureLineAndLogsWhy) {
  const std::string log = qexTest::hostRoot() + "/var/log/ozrqex/qex.log";
  // Other runs may have written to the same log. Remembering its size lets the test search what
  // this run added, so an older line cannot make it pass.
  const size_t before = qexTest::readFile(log).size();
  std::vector<std::string> args = {"qexCli", "-t", "708"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  testing::internal::CaptureStdout();
  EXPECT_EQ(1, runQexCli(3, argv.data(), "test"));
  // The specific reason comes first and the general failure line, which points at the log, comes
  // last.
  EXPECT_EQ(std::string(kNotRunning) + kFailed, testing::internal::GetCapturedStdout());
  // The line points at the log, which has the reason at the default level.
  const std::string added = qexTest::readFile(log).substr(before);
  // The number in brackets is the errno value: 2 is ENOENT on Linux, because the pipe's name is
  // missing.
  EXPECT_NE(std::string::npos, added.find("Write to /var/run/ozrqex failed with error No such file or directory (2)."))
      << added;
}

}  // namespace
