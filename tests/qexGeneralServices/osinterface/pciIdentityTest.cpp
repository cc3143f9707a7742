// The hardware list on the default host: PCI identities, the OS interface,
// the manufacturer resolver, the vendor-name table and the physical-location
// factory that the resolver asks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <thread>

#include "../boundedChild.h"
#include "PCIeManufacturerResolver.h"
#include "qexCommandText.h"
#include "qexHardwareList.h"
#include "qexPCIVendors.h"
#include "qexPciIdentityList.h"
#include "qexPhysLocFactory.h"
#include "qexSystemInterfaceFactory.h"
#include "qexTestHost.h"
#include "qexUtils.h"

namespace {

using Ids = std::pair<std::string, std::string>;

// Writes the hardware list anew before each test, because some of them remove or replace it. The
// zero asserted here is the success value, so no test goes on with an old list.
class HardwareList : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(qexSystemInterfaceFactory::getSystemInterface()->populateHardwarePCIDetails(), 0); }
};

TEST_F(HardwareList, IdentitiesComeDeviceFirst) {
  struct Case {
    const char* address;
    Ids ids;
    Ids subIds;
  };
  const Case cases[] = {
      {"0000:3b:00.0", {"0x0097", "0x1000"}, {"0x1212", "0x1734"}},
      {"0000:5e:00.0", {"0x1572", "0x8086"}, {"0x0007", "0x8086"}},
      {"0000:5e:00.1", {"0x1572", "0x8086"}, {"0x0007", "0x8086"}},
      {"0000:86:00.0", {"0xe300", "0x10df"}, {"0xe310", "0x10df"}},
      {"0000:af:00.0", {"0x1eb8", "0x10de"}, {"0x12a2", "0x10de"}},
      {"0000:1a:00.0", {"0x37d2", "0x8086"}, {"0x37d2", "0x8086"}},
      {"0000:00:17.0", {"0xa182", "0x8086"}, {"0x1230", "0x1734"}},
      {"0000:d8:00.0", {"0xa80a", "0x144d"}, {"0xa801", "0x144d"}},
      {"0000:99:00.0", {"", ""}, {"", ""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qexUtils::get_vendor_device(c.address), c.ids) << c.address;
    EXPECT_EQ(qexUtils::get_subvendor_subdevice(c.address), c.subIds) << c.address;
  }
}

TEST_F(HardwareList, PciIdInfoAlwaysHasFourKeys) {
  qexOSInterface* os = qexSystemInterfaceFactory::getSystemInterface();
  EXPECT_EQ(os, qexSystemInterfaceFactory::getSystemInterface());
  using Info = std::map<std::string, std::string>;
  // Whole maps are compared, so an extra key would fail as well. For an address that is not in the
  // list the four keys remain, with empty values, and a caller can read them without checking that
  // they exist.
  EXPECT_EQ(os->getPciIdInfo("0000:af:00.0"),
            (Info{{"Vendor", "0x10de"}, {"Device", "0x1eb8"}, {"SubVendor", "0x10de"}, {"SubDevice", "0x12a2"}}));
  EXPECT_EQ(os->getPciIdInfo("0000:99:00.0"),
            (Info{{"Vendor", ""}, {"Device", ""}, {"SubVendor", ""}, {"SubDevice", ""}}));
  // The command prints nothing, so the line already in the vector has to survive the call.
  std::vector<std::string> lines = {"kept"};
  EXPECT_EQ(os->executeCommandAndFetchOutput("true", lines), 0);
  EXPECT_EQ(lines, std::vector<std::string>{"kept"});
  EXPECT_NE(os->getFCInterface(), nullptr);
}

TEST_F(HardwareList, UnInitializeRemovesTheList) {
  qexOSInterface* os = qexSystemInterfaceFactory::getSystemInterface();
  ASSERT_EQ(access(qexHardwareListPath().c_str(), F_OK), 0);
  os->UnInitialize();
  EXPECT_NE(access(qexHardwareListPath().c_str(), F_OK), 0);
  // A second call finds no file to remove and has to cope with that. The look-up after it then
  // works without a list and gives an empty pair.
  os->UnInitialize();
  EXPECT_EQ(qexUtils::get_vendor_device("0000:3b:00.0"), Ids("", ""));

  // A FIFO in the list's place goes too, at once: should the removal wait
  // for a writer, one comes after 2 s and the test fails instead of hanging.
  const std::string list = qexHardwareListPath();
  // Creating the FIFO fails if the path is taken, so this also relies on the removal above.
  ASSERT_EQ(::mkfifo(list.c_str(), 0644), 0);
  std::promise<void> removed;
  std::shared_future<void> done = removed.get_future().share();
  // Waits up to two seconds for the removal to finish and then does nothing. Otherwise it opens
  // the FIFO for writing, which releases a reader stuck in its open. Without blocking, that open
  // fails when nobody reads, so this thread cannot hang there itself.
  std::thread writer([&list, done] {
    if (done.wait_for(std::chrono::seconds(2)) == std::future_status::ready) return;
    const int fd = ::open(list.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) {
      // The write end stays open until the removal has returned.
      done.wait();
      ::close(fd);
    }
  });
  const auto started = std::chrono::steady_clock::now();
  os->UnInitialize();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  // Wakes the writer at once in the normal case. It has to come before the join, which would
  // otherwise last for the full two seconds.
  removed.set_value();
  writer.join();
  // A removal that had to be released by the writer takes at least two seconds, so a limit of one
  // second tells the two outcomes apart.
  EXPECT_LT(took.count(), 1000) << "the removal waited " << took.count() << " ms for a writer of the FIFO";
  EXPECT_NE(access(list.c_str(), F_OK), 0) << "the FIFO stays";
  ::unlink(list.c_str());
}

// Values cut to four digits, the first of two matching blocks winning, and
// prefixed subsystem vendor IDs of other lengths.
TEST_F(HardwareList, OddListEntries) {
  // The second block names the first address as its parent, so a search for 0000:01:00.0 matches
  // both blocks. The expected 0x8086 is 0x8086ab after the cut to four digits, and it comes from
  // the first block.
  qexTest::writeFile(qexHardwareListPath(),
                     "0000:01:00.0\n   Vendor ID: 0x8086ab\n   Device ID: 0x1234\n   SubVendor ID: 0x10dfe\n\n"
                     "0000:02:00.0\n   Parent: 0000:01:00.0\n   Vendor ID: 0x1000\n   Device ID: 0x0097\n\n");
  EXPECT_EQ(qexUtils::get_vendor_device("0000:01:00.0"), Ids("0x1234", "0x8086"));
  EXPECT_EQ(qexUtils::get_vendor_device("0000:02:00.0"), Ids("0x0097", "0x1000"));
  std::string subVendor, manufacturer = "kept";
  PCIeManufacturerResolver().fetchManufacturerFromOS("0000:01:00.0", subVendor, manufacturer);
  // The manufacturer look-up takes the subsystem ID from the list in full, so all five digits and
  // the prefix stay. No vendor has such a key, and the name is emptied, not kept.
  EXPECT_EQ(subVendor, "0x10dfe");
  EXPECT_EQ(manufacturer, "");
}

TEST_F(HardwareList, HostileAddressNeverReachesTheShell) {
  std::string marker = qexTest::simDir() + "/injected";
  // The first three would create the marker if they were pasted into the awk command of a shell
  // pipeline. The last two are harmless text of the wrong form: one digit too many, and dashes in
  // place of colons.
  const std::string addresses[] = {
      "0000:3b:00.0/' /dev/null; touch " + marker + "; echo '",
      "0000:3b:00.0$(touch " + marker + ")",
      "/; system(\"touch " + marker + "\") #",
      "0000:3b:00.00",
      "0000-3b-00.0",
  };
  for (const auto& a : addresses) {
    EXPECT_EQ(qexUtils::get_vendor_device(a), Ids("", "")) << a;
    EXPECT_EQ(qexUtils::get_subvendor_subdevice(a), Ids("", "")) << a;
    std::string subVendor, manufacturer = "kept";
    PCIeManufacturerResolver().fetchManufacturerFromOS(a, subVendor, manufacturer);
    // A refused address leaves the manufacturer as it was. This differs from an accepted address
    // with an unknown vendor, which empties it.
    EXPECT_EQ(manufacturer, "kept") << a;
  }
  EXPECT_NE(access(marker.c_str(), F_OK), 0);
}

// The identities are read in-process; the shell pipelines they replace are
// the reference: on every hardware list the project has, for every address
// in it (and one that is in none), both give the same answers.
std::pair<Ids, Ids> pipelineIds(const std::string& address) {
  // The awk range runs from a line that matches the address to the next empty line, and it can
  // start more than once. The -w keeps Vendor ID from matching inside SubVendor ID, because the
  // letter before it belongs to the same word.
  const std::string head = "cat " + qexHardwareListPath() + " | awk '/" + address + "/,/^$/' | grep -w ";
  auto ids = [&](const char* keys, const char* first, const char* second) {
    // The patterns begin with a comma, so a key counts only directly after one in the joined text.
    // They take exactly four characters after 0x, which cuts longer values and rejects shorter
    // ones.
    std::string joined = qexUtils::parseEsxiCommandOutputAsCsv(qexUtils::executeCliCommandAndFetchOutput(head + keys));
    return Ids(qexUtils::getValueByRegexFromLocalcli(joined, first), qexUtils::getValueByRegexFromLocalcli(joined, second));
  };
  return {ids("'Vendor ID:\\|Device ID:'", ",Device ID: 0x[A-Za-z0-9]{4}", ",Vendor ID: 0x[A-Za-z0-9]{4}"),
          ids("'SubVendor ID:\\|SubDevice ID:'", ",SubDevice ID: 0x[A-Za-z0-9]{4}", ",SubVendor ID: 0x[A-Za-z0-9]{4}")};
}

std::string pipelineSubVendor(const std::string& address) {
  // This start value remains when the pipeline prints no line at all. The caller gives the
  // in-process side the same one, so the two also agree on when nothing is written.
  std::string id = "untouched";
  for (const std::string& line : qexUtils::executeCliCommandAndFetchOutput(
           "cat " + qexHardwareListPath() + " | awk '/" + address + "/,/^$/' | grep -w 'SubVendor ID' | awk '{print $3}'"))
    qexUtils::trimLeadingTrailingSpaces(line, id);
  return id;
}

std::set<std::string> addressesIn(const std::string& text) {
  // The set starts with an address that none of the lists contains, so each list is also asked for
  // something it does not have.
  std::set<std::string> found = {"0000:99:00.0"};
  // Slides a window of twelve characters, the length of 0000:3b:00.0, over the text. Adding to i
  // instead of subtracting from the size keeps the test right for texts shorter than that, where a
  // subtraction would wrap round.
  for (size_t i = 0; i + 12 <= text.size(); ++i)
    if (qexCommandText::isPciAddress(text.substr(i, 12))) found.insert(text.substr(i, 12));
  return found;
}

TEST(PciIdentityList, InProcessAnswersAreThePipelines) {
  // Each list aims at one trait of the pipelines. In the child's block, a search for the parent
  // address starts at the parent line and so picks up the child's IDs. With carriage returns the
  // blank line still holds one, so the awk range does not end there. In the list with dots,
  // 0000:86:00x0 matches a search for 0000:86:00.0, because a dot in the pattern stands for any
  // character.
  std::vector<std::pair<std::string, std::string>> lists = {
      {"default host", qexTest::readFile(qexTest::sourceDir() + "/sim/hosts/default/commands/hardware-pci-list.txt")},
      {"fuzz seed", qexTest::readFile(qexTest::sourceDir() + "/fuzz/corpus/pciList/hardware-pci-list.txt")},
      {"odd entries", "0000:01:00.0\n   Vendor ID: 0x8086ab\n   Device ID: 0x1234\n   SubVendor ID: 0x10dfe\n\n"
                      "0000:02:00.0\n   Parent: 0000:01:00.0\n   Vendor ID: 0x1000\n   Device ID: 0x0097\n\n"},
      {"a child's block names its parent first",
       "0000:3b:00.1\n   Parent Device: 0000:3a:00.0\n   Vendor ID: 0x1111\n   Device ID: 0x2222\n"
       "   SubVendor ID: 0x3333\n   SubDevice ID: 0x4444\n\n"
       "0000:3a:00.0\n   Vendor ID: 0x8086\n   Device ID: 0x2030\n   SubVendor ID: 0x8086\n   SubDevice ID: 0x0000\n"},
      {"carriage returns and no last newline",
       "0000:5e:00.0\r\n   Vendor ID: 0x8086\r\n   Device ID: 0x1572\r\n   SubVendor ID: 0x8086\r\n\r\n"
       "0000:5e:00.1\r\n   SubDevice ID: 0x0007\r\n   SubVendor ID: 0x8086"},
      {"words that are not the keys",
       "0000:af:00.0\n   XVendor ID: 0x1234\n   Vendor ID:0x10de\n   Vendor_ID: 0x9999\n   Device ID: 0x1e\n"
       "   SubVendor ID:\n   SubVendor ID: 0x10de extra\n   SubDevice ID: 0x12a2\n   Vendor ID: 0x10de\n"
       "   XSubVendor ID: 0x9999\n\n"},
      {"keys followed by a word character",
       "0000:3b:00.0\n   SubVendor ID: 0x1734\n   SubVendor IDs: 0x9999\n   Vendor ID: 0x1000\n   Vendor IDs: 0x8888\n"
       "   Device ID: 0x0097\n\n"},
      {"an address's dots match any character",
       "0000:86:00x0\n   Vendor ID: 0x10df\n   Device ID: 0xe300\n\n0000:86:00.0\n   Vendor ID: 0x1077\n\n"},
      {"a line longer than a read", "0000:d8:00.0\n   Vendor ID: 0x144d" + std::string(2100, ' ') +
                                        "Device ID: 0xa80a\n   Device ID: 0xa808\n\n"},
      {"empty", ""},
  };
  for (const auto& list : lists) {
    // A file that cannot be read would arrive here as an empty text and pass without testing
    // anything, so only the list named empty may be empty.
    ASSERT_FALSE(list.first != std::string("empty") && list.second.empty()) << list.first << ": fixture missing";
    qexTest::writeFile(qexHardwareListPath(), list.second);
    for (const std::string& address : addressesIn(list.second)) {
      // Both sides read the file written just above, and the expected values are computed anew for
      // each address.
      std::pair<Ids, Ids> expected = pipelineIds(address);
      EXPECT_EQ(expected.first, qexUtils::get_vendor_device(address)) << list.first << " " << address;
      EXPECT_EQ(expected.second, qexUtils::get_subvendor_subdevice(address)) << list.first << " " << address;
      std::string subVendor = "untouched";
      PCIeManufacturerResolver().getSubvendorID(address, subVendor);
      EXPECT_EQ(pipelineSubVendor(address), subVendor) << list.first << " " << address;
    }
  }
  std::remove(qexHardwareListPath().c_str());
  EXPECT_EQ(Ids("", ""), qexUtils::get_vendor_device("0000:3b:00.0")) << "no list, no identities";
}

// The values are matched as the C pattern matcher read the joined identity
// lines: up to their first NUL byte (which the pipelines cannot show).
TEST(PciIdentityList, JoinedLinesEndAtTheirFirstNul) {
  // The first NUL follows the vendor ID, the second cuts the subsystem device ID down to two
  // digits. The other keys show what is still read before and after each.
  const char text[] =
      "0000:01:00.0\n   Device ID: 0x1234\n   Vendor ID: 0x8086\0tail\n"
      "   SubDevice ID: 0x00\0\n   SubVendor ID: 0x10de\n\n";
  // The length is passed because a string made from the bare array would end at the first NUL. The
  // one taken off is the terminator that the compiler adds to the literal.
  const qexPciIdentityList list(std::string(text, sizeof text - 1));
  const qexPciIdentity identity = list.identity("0000:01:00.0");
  EXPECT_EQ(identity.deviceId, "0x1234");
  EXPECT_EQ(identity.vendorId, "0x8086");
  // Only 0x00 is left before the NUL, and a value needs four digits to match, so the result is
  // empty and not a shortened ID.
  EXPECT_EQ(identity.subDeviceId, "");
  EXPECT_EQ(identity.subVendorId, "") << "after the NUL";
  EXPECT_EQ(identity.subVendorColumn, "0x10de\n") << "the column is read line by line";
}

// The subsystem vendor column is what grep -w 'SubVendor ID' | awk '{print
// $3}' prints: the key as a whole word needs no colon after it, and a line
// with too few fields gives an empty line.
TEST(PciIdentityList, SubVendorColumnIsTheWordPipeline) {
  // The first two lines have only two fields and give empty lines, since ID:0x10de is one word.
  // The third gives the equals sign as its third field. In the last line the dot ends the word ID,
  // so the line matches and its third field is y. The lines with IDs, with an underscore and with
  // a leading X fail the word match.
  const std::string text =
      "0000:af:00.0\n   SubVendor ID:0x10de\n   SubVendor ID\n   SubVendor ID = 0x4\n   SubVendor IDs 0x1\n"
      "   SubVendor_ID 0x2\n   XSubVendor ID: 0x3\n   SubVendor ID: 0x10df extra\n   SubVendor ID.x y z\n\n";
  qexTest::writeFile(qexHardwareListPath(), text);
  std::string expected;
  for (const std::string& line : qexUtils::executeCliCommandAndFetchOutput(
           "cat " + qexHardwareListPath() + " | awk '/0000:af:00.0/,/^$/' | grep -w 'SubVendor ID' | awk '{print $3}'"))
    expected += line;
  std::remove(qexHardwareListPath().c_str());
  // The pipeline is checked against a fixed text first. Otherwise a shell command that printed
  // nothing could agree with an equally empty in-process answer.
  EXPECT_EQ(expected, "\n\n=\n0x10df\ny\n") << "the pipeline as the list was written for it";
  EXPECT_EQ(qexPciIdentityList(text).identity("0000:af:00.0").subVendorColumn, expected);
}

std::string mainLog() { return qexTest::hostRoot() + "/var/log/ozrqex/qex.log"; }

// Searches on from one character after each hit, so hits that overlap would count separately.
size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// What stands at the list's path but a regular file of at most 8 MiB gives
// no identities, at once and without taking memory for it, and is logged
// once with its reason however often it is asked; a link to a list is read.
// Each case looks up twice in a child bounded in time and memory.
TEST(PciIdentityList, OnlyABoundedRegularListIsRead) {
  // This style starts the program again for each child and runs the test up to the EXPECT_EXIT in
  // question. The preparation of a case therefore happens in the child as well and has to be
  // repeatable, which the clearing at the start of each round makes possible.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string list = qexHardwareListPath(), real = list + ".real";
  const std::string block = "0000:3b:00.0\n   Vendor ID: 0x1000\n   Device ID: 0x0097\n\n";
  // Padded with one long line: the parse of the list stays cheap.
  auto padded = [&block](size_t size) { return block + std::string(size - block.size() - 1, 'x') + "\n"; };
  // The number is 8 shifted left by 20 bits, the size that the last permitted case below has
  // exactly. One byte more has to be refused.
  const std::string notRegular = "not a regular file", tooLarge = "larger than 8388608 bytes";
  struct Case {
    const char* name;
    std::function<void()> plant;
    std::string reason;  // empty: the list is read
  };
  // A look-up that merely opened the path would wait for a writer on the FIFO and never reach an
  // end on /dev/zero. The two sizes sit on either side of the limit, and the last case shows that
  // a link as such is no reason to refuse.
  const Case cases[] = {
      {"a FIFO", [&] { ::mkfifo(list.c_str(), 0644); }, notRegular},
      {"a link to /dev/zero", [&] { ::symlink("/dev/zero", list.c_str()); }, notRegular},
      {"a folder", [&] { ::mkdir(list.c_str(), 0755); }, notRegular},
      {"one byte past 8 MiB", [&] { qexTest::writeFile(list, padded((8u << 20) + 1)); }, tooLarge},
      {"exactly 8 MiB", [&] { qexTest::writeFile(list, padded(8u << 20)); }, ""},
      {"a link to a list",
       [&] {
         qexTest::writeFile(real, block);
         ::symlink(real.c_str(), list.c_str());
       },
       ""},
  };
  for (const Case& c : cases) {
    // What the case before left is cleared away first: unlink takes files, FIFOs and links,
    // leaving a link's target alone, and rmdir takes the folder. The call that does not fit simply
    // fails.
    SCOPED_TRACE(c.name);
    ::unlink(list.c_str());
    ::rmdir(list.c_str());
    c.plant();
    // The log only grows here, so its size before the child runs marks where the child's own lines
    // begin.
    const size_t mark = qexTest::readFile(mainLog()).size();
    auto lookUpInChild = [&c] {
      // The limits, with 512 MiB for memory, are set before the first look-up. A read that never
      // ends then stops the child and not the whole test run.
      qexTest::boundChild(5, 512u << 20);
      const Ids want = c.reason.empty() ? Ids("0x0097", "0x1000") : Ids("", "");
      int wrong = 0;
      // The second look-up is there for the log: it has to give the same answer without adding a
      // second line.
      for (int i = 0; i < 2; ++i) {
        const Ids got = qexUtils::get_vendor_device("0000:3b:00.0");
        if (got == want) continue;
        std::fprintf(stderr, "look-up %d: (\"%s\", \"%s\")\n", i, got.first.c_str(), got.second.c_str());
        ++wrong;
      }
      std::fflush(stderr);
      // The number of wrong answers becomes the exit status, so zero is a pass. _Exit runs no
      // destructors and flushes no streams, hence the flush before it.
      std::_Exit(wrong);
    };
    EXPECT_EXIT(lookUpInChild(), ::testing::ExitedWithCode(0), "");
    const std::string logged = qexTest::readFile(mainLog()).substr(mark);
    // When the list is read, the reason is empty and the text searched for ends after the colon,
    // so it would match a refusal for whatever reason. None may appear then.
    EXPECT_EQ(occurrences(logged, "Hardware list " + list + " not read: " + c.reason), c.reason.empty() ? 0u : 1u)
        << logged;
  }
  ::unlink(list.c_str());
  ::unlink(real.c_str());
}

// Answers form factors from a table, as a platform interface would.
class TableFormFactors : public qexPhysLocInterface {
 public:
  std::map<std::string, PCIDeviceFormFactor> answers;

  PCIDeviceFormFactor getPCIDeviceFormFactor(std::string a) override {
    auto found = answers.find(a);
    // An address that is not in the table gets a form factor of -1, which the resolver treats as
    // neither on-board nor add-in.
    return found == answers.end() ? PCIDeviceFormFactor{-1, -1} : found->second;
  }
  int32_t getPCIeSlotForIOSlot(std::string, std::string&) override { return -1; }
  std::string getPhysLocForPCIDevice(std::string) override { return ""; }
  std::string getPhysLocForNetworkAdapter(std::string) override { return ""; }
  std::string getPhysLocForChassisDriveSlot(std::string, int32_t, int32_t) override { return ""; }
  std::string getPhysLocForExternalDrive(std::string) override { return ""; }
  std::string getPhysLocForChassisStorageBackplane(std::string, int32_t) override { return ""; }
  int32_t checkIfPCIDevicesAreLocatedInSameChassis(std::string, std::string) override { return -1; }
  int32_t getChassisLocationForIOSlot(std::string, std::string&) override { return -1; }
  bool Initialize() override { return true; }
  void UnInitialize() override {}
};

TEST_F(HardwareList, ManufacturerOnBoardVersusAddIn) {
  // By the results expected below, form factor 0 is on-board, 1 and 2 are add-in cards, and 3 is
  // neither. 0000:99:00.0 has a form factor but no list entry, and 0000:77:00.0 is left out of the
  // table.
  TableFormFactors table;
  table.answers = {{"0000:1a:00.0", {0, 0}}, {"0000:00:17.0", {0, 0}}, {"0000:3b:00.0", {1, 0}},
                   {"0000:5e:00.1", {1, 0}}, {"0000:86:00.0", {2, 0}}, {"0000:af:00.0", {1, 0}},
                   {"0000:d8:00.0", {3, 0}}, {"0000:99:00.0", {1, 0}}};
  // The present interface is fetched before it is replaced and put back further down. The table
  // lives on this function's stack, so the pointer must not keep pointing at it after the test.
  qexPhysLocInterface* real = qexPhysLocFactory::getPhysLocInterface();
  qexPhysLocFactory::pllInterface = &table;

  // The subsystem vendor ID goes both ways: a given one is used as the key, and an empty one is
  // filled from the list.
  struct Case {
    const char* address;
    const char* subVendorIn;
    const char* subVendorOut;
    std::string manufacturer;
  };
  const std::string server = platformCheck::getCardManufacturer();
  const std::string kept = "kept";
  // Traced for 0000:3b:00.0: it is an add-in card and comes without an ID, so 0x1734 is read from
  // the list, loses its prefix and becomes the key 1734. A given 0x10df keeps its prefix, is no
  // key of the table and therefore gives an empty name, where the untouched cases give the kept
  // one.
  const Case cases[] = {
      {"0000:1a:00.0", "", "", server},
      {"0000:00:17.0", "10de", "10de", server},  // on-board ignores the given ID
      {"0000:3b:00.0", "", "1734", qexPCIVendorsMap.at("1734")},
      {"0000:5e:00.1", "", "8086", "Intel Corporation"},
      {"0000:86:00.0", "", "10df", qexPCIVendorsMap.at("10df")},
      {"0000:af:00.0", "", "10de", "NVIDIA Corporation"},
      {"0000:af:00.0", "10df", "10df", qexPCIVendorsMap.at("10df")},  // given ID is the key
      {"0000:af:00.0", "0x10df", "0x10df", ""},                        // used unchanged
      {"0000:d8:00.0", "", "", kept},                                  // neither on-board nor add-in
      {"0000:99:00.0", "", "", kept},                                  // not in the list
      {"0000:77:00.0", "", "", kept},                                  // no form factor
  };
  for (const auto& c : cases) {
    std::string subVendor = c.subVendorIn, manufacturer = kept;
    PCIeManufacturerResolver().fetchManufacturer(c.address, subVendor, manufacturer);
    EXPECT_EQ(manufacturer, c.manufacturer) << c.address << " " << c.subVendorIn;
    EXPECT_EQ(subVendor, c.subVendorOut) << c.address << " " << c.subVendorIn;
  }
  EXPECT_EQ(server, "Quanta Cloud Technology Inc.");

  // The original interface returns before the last check, which needs it: it reports no form
  // factor, so even an add-in card that is in the list keeps its old manufacturer.
  qexPhysLocFactory::pllInterface = real;
  std::string subVendor, manufacturer = kept;
  PCIeManufacturerResolver().fetchManufacturer("0000:3b:00.0", subVendor, manufacturer);
  EXPECT_EQ(manufacturer, kept) << "the mock knows no form factor";
}

// A failing "localcli hardware pci list" is a failure of the list, not an
// empty success (the stand-in's index files are read in name order).
TEST(HardwareListCommand, FailingListCommandIsAFailure) {
  // The leading zeros sort this file ahead of other index names, so its entry for the command is
  // read before the usual one.
  const std::string index = qexTest::simDir() + "/commands/00-failing-pci-list.index";
  qexTest::writeFile(index, "localcli hardware pci list\t-\t1\n");
  const int failed = qexSystemInterfaceFactory::getSystemInterface()->populateHardwarePCIDetails();
  // The entry is removed before the results are checked, so the command can work again for the
  // call below and for later tests.
  unlink(index.c_str());
  EXPECT_EQ(failed, -1);
  // One failure must not stick: the next call builds the list as usual.
  EXPECT_EQ(qexSystemInterfaceFactory::getSystemInterface()->populateHardwarePCIDetails(), 0);
}

TEST(PhysLocFactory, MockUntilThePlatformLibrariesArrive) {
  qexPhysLocInterface* pl = qexPhysLocFactory::getPhysLocInterface();
  ASSERT_NE(pl, nullptr);
  EXPECT_EQ(pl, qexPhysLocFactory::getPhysLocInterface());
  PCIDeviceFormFactor f = pl->getPCIDeviceFormFactor("0000:3b:00.0");
  EXPECT_EQ(f.formFactor, -1);
  EXPECT_EQ(f.status, -4);
  // This is the same sixteen-character text that a Fibre Channel port without an SMBIOS slot
  // reports as its location.
  EXPECT_EQ(pl->getPhysLocForPCIDevice("0000:3b:00.0"), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(pl->getPhysLocForChassisDriveSlot("0000:3b:00.0", 1, 1), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(pl->checkIfPCIDevicesAreLocatedInSameChassis("0000:3b:00.0", "0000:5e:00.0"), -3);
  // Both calls fail with -4 but treat their output differently: the slot is overwritten with 0,
  // while the chassis text stays. The start values are chosen so that each effect can be seen.
  std::string slot = "17", chassis = "kept";
  EXPECT_EQ(pl->getPCIeSlotForIOSlot("0000:3b:00.0", slot), -4);
  EXPECT_EQ(slot, "0");
  EXPECT_EQ(pl->getChassisLocationForIOSlot("0000:3b:00.0", chassis), -4);
  EXPECT_EQ(chassis, "kept");
}

TEST(PhysLocInterface, PciAddressForm) {
  qexPhysLocInterface* pl = qexPhysLocFactory::getPhysLocInterface();
  // Hex digits may be in upper case. The third address is one character too long, the fourth one
  // too short, and the fifth has the right length but dashes where colons belong.
  const std::pair<std::string, bool> cases[] = {
      {"0000:3b:00.0", true},   {"0000:3B:00.0", true},  {"0000:3b:00.00", false},
      {"000:3b:00.0", false},   {"0000-3b-00.0", false}, {"", false},
  };
  for (auto c : cases) EXPECT_EQ(pl->isPCIAddressFormatValid(c.first), c.second) << c.first;
}

TEST(PCIVendors, TableMatchesTheIdDatabase) {
  std::ifstream in(QEX_PCI_IDS_FILE);
  // Without the database file the expected map would be empty, so the test stops here instead of
  // blaming the table.
  ASSERT_TRUE(in);
  std::map<std::string, std::string> expected;
  std::string line;
  while (std::getline(in, line)) {
    // A vendor line has exactly four lower-case hex digits, two blanks and at least one more
    // character. Lines that start with a tab, a comment sign or a capital letter stop the digit
    // search at position 0 and are passed over.
    bool vendorLine = line.size() > 6 && line.find_first_not_of("0123456789abcdef") == 4 && line.compare(4, 2, "  ") == 0;
    if (!vendorLine) continue;
    // In a line such as 8086, two blanks, Intel Corporation, the ID is the first four characters
    // and the name starts at the seventh. Blanks, tabs and carriage returns at its end are then
    // cut off.
    std::string id = line.substr(0, 4), name = line.substr(6);
    name.erase(name.find_last_not_of(" \t\r") + 1);
    // The two extreme IDs are left out of the expected map because the table must not contain
    // them, which the counts below check again by name.
    if (id != "0000" && id != "ffff") expected[id] = name;
  }
  EXPECT_EQ(qexPCIVendorsMap, expected);
  // The checks on the first and last key read through iterators, which an empty map does not
  // allow.
  ASSERT_FALSE(qexPCIVendorsMap.empty());
  EXPECT_EQ(qexPCIVendorsMap.begin()->first, "0001");
  EXPECT_EQ(qexPCIVendorsMap.rbegin()->first, "fffe");
  EXPECT_EQ(qexPCIVendorsMap.count("0000"), 0u);
  EXPECT_EQ(qexPCIVendorsMap.count("ffff"), 0u);
  // Keys are stored in lower case and compared exactly, so an ID in capitals finds nothing and has
  // to be converted before the look-up.
  EXPECT_EQ(qexPCIVendorsMap.count("10DE"), 0u);
  EXPECT_EQ(qexPCIVendorsMap.at("8086"), "Intel Corporation");
}

}  // namespace
