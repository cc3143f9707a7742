// Readers of the ESXi NVMe tools' output, as tables of fixture texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qexNvmeToolOutput.h"
#include "qexUtils.h"

namespace {

using Lines = std::vector<std::string>;
using namespace qexNvmeToolOutput;

// Names come back with the line end they arrived with, and a last line without one is kept as it
// is. A refused name drops only its own line: vmhba4 is still returned after two lines with shell
// text.
TEST(NvmeToolOutput, AdapterNamesKeepTheirLineEndsAndRefuseOddNames) {
  // header: whether the listing's header line is there, which tells a
  // listing without adapters from one that did not work.
  struct Case {
    const char* what;
    Lines chunks;
    Lines names;
    bool header;
  } cases[] = {
      {"header, dashes and two adapters", {"HBA\n", "--------\n", "vmhba2\n", "vmhba8\n"}, {"vmhba2\n", "vmhba8\n"},
       true},
      {"header and no adapter", {"HBA\n", "--------\n"}, {}, true},
      {"empty listing", {}, {}, false},
      {"only an error line", {"Error:\n"}, {}, false},
      {"an error naming the tool's header word in a sentence", {"HBAs\n", "Unable\n"}, {}, false},
      {"last line without line end", {"vmhba7"}, {"vmhba7"}, false},
      {"shell text in a name", {"vmhba2;reboot\n", "$(vmhba8)\n", "vmhba4\n"}, {"vmhba4\n"}, false},
      {"a long line arrives in chunks", {std::string(2047, 'v') + "vmhba", "x\n"}, {}, false},
      {"blank inside a name", {"vmhba 2\n"}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(adapterNames(c.chunks), c.names);
    // The header is judged apart from the names: vmhba7 is found in a listing without a header,
    // and a header alone gives true with no names.
    EXPECT_EQ(listingHasHeader(c.chunks), c.header);
  }
}

// Two ways of reading the same lines. valueOfKey wants the whole key and gives the value up to the
// line's end, without the blanks around it; the pattern \S+ stops at the first blank, so "S64F
// NE0" gives only "S64F".
TEST(NvmeToolOutput, DeviceFactsTakeTheWholeModelAndFourDigitVendor) {
  const Lines lines = {"   PCIVID: 0x144d\n", "   PCISSVID: 0x1a2b\n", "   Serial Number: S64F NE0\n",
                       "   Model Number:   ACME SSD 970  \n", "   Firmware Revision: GDC5602Q\n"};
  // The lines are joined with commas, and the patterns below start with one, which ties them to
  // the beginning of a key.
  const std::string joined = qexUtils::parseEsxiCommandOutputAsCsv(lines);
  EXPECT_EQ(valueOfKey(lines, "Model Number"), "ACME SSD 970");
  // "Serial" is only the start of the key "Serial Number", so it finds nothing.
  EXPECT_EQ(valueOfKey(lines, "Serial"), "");
  EXPECT_EQ(qexUtils::getValueByRegexFromLocalcli(joined, ",Serial Number: \\S+"), "S64F");
  EXPECT_EQ(qexUtils::getValueByRegexFromLocalcli(joined, ",Firmware Revision: \\S+"), "GDC5602Q");
  struct Case {
    const char* line;
    const char* ssvid;
  } vendors[] = {
      {"PCISSVID: 0x1a2b", "1a2b"}, {"PCISSVID: 0x1a2b3", "1a2b"}, {"PCISSVID: 0x1a", ""},
      {"PCISSVID: 1a2b", ""},       {"Other: 0x1a2b", ""},
  };
  for (const Case& c : vendors) {
    SCOPED_TRACE(c.line);
    // Needs 0x and at least four digits after it, and takes the first four: 0x1a2b3 gives 1a2b,
    // 0x1a gives nothing.
    EXPECT_EQ(subsystemVendorId(qexUtils::parseEsxiCommandOutputAsCsv({c.line})), c.ssvid);
  }
}

// The first line must hold "Alias" for the answer to count, and the search begins at the third
// line. A 12-character word is an address only with its colons, hexadecimal digits and dot in
// place: 0000:zz:00.0 has the length and the colon at 4 but is refused.
TEST(NvmeToolOutput, AliasListingGivesTheLastPciAddress) {
  struct Case {
    const char* what;
    Lines lines;
    bool header;
    const char* address;
  } cases[] = {
      {"one address", {"Bus type Bus address Alias", "---", "pci 0000:3b:00.0 vmhba2"}, true, "0000:3b:00.0"},
      {"12 characters without a colon at 4", {"Alias", "---", "logical s00000002.00 vmhba2"}, true, ""},
      {"colon at 4 but not an address", {"Alias", "---", "pci 0000:zz:00.0 pci 0000:3b:0x.0"}, true, ""},
      {"two addresses, the later wins", {"Alias", "---", "pci 0000:3b:00.0", "pci 0000:5e:00.0"}, true,
       "0000:5e:00.0"},
      {"address on line 2 is skipped", {"Alias", "pci 0000:3b:00.0"}, true, ""},
      {"first line without Alias", {"stale output", "---", "pci 0000:3b:00.0"}, false, ""},
      {"empty file", {}, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts as the opposite of the expected value, so the check passes only if the function sets
    // it.
    bool header = !c.header;
    EXPECT_EQ(pciAddressFromAlias(c.lines, header), c.address);
    EXPECT_EQ(header, c.header);
  }
}

// The result counts the lines other than headers and dashes, not the names. In the first case five
// lines less two give 3, the empty last line included, while only two names are found.
TEST(NvmeToolOutput, NamespaceListingCountsLinesAndChecksNames) {
  const std::string longName(255, 'n');
  struct Case {
    const char* what;
    Lines lines;
    int count;
    Lines names;
  } cases[] = {
      {"two namespaces and a trailing empty line",
       {"Namespace ID Status Device Name\n", "------ ----\n", "1 Active t10.NVMe_A\n", "2 Active t10.NVMe_B\n", "\n"},
       3,
       {"t10.NVMe_A", "t10.NVMe_B"}},
      {"too few tokens", {"1 Active\n"}, 1, {}},
      {"shell text as a name", {"1 Active t10;rm\n", "2 Active -x\n", "3 A ok\n"}, 3, {"ok"}},
      {"255 characters pass, 256 do not", {"1 A " + longName + "\n", "2 A " + longName + "n\n"}, 2, {longName}},
      {"headers only", {"Namespace ID\n", "-----\n"}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Lines names;
    // A line counts even when its name is missing or refused, so the count can be higher than
    // names.size().
    EXPECT_EQ(namespaceNames(c.lines, "vmhba2\n", names), c.count);
    EXPECT_EQ(names, c.names);
  }
}

// The line is chosen by its whole first word. t10.NVMe_A_extra stands earlier in the listing and
// must not be taken for t10.NVMe_A, and t10.NVMe, the start of both, matches neither.
TEST(NvmeToolOutput, CapacityComesFromTheNamedLineOnly) {
  const Lines listing = {"Device Physical Logical Count\n", "t10.NVMe_A_extra 512 512 99\n",
                         "t10.NVMe_A 4096 512 1875385008 915715 MiB\n"};
  EXPECT_EQ(capacityTokens(listing, "t10.NVMe_A"),
            (Lines{"t10.NVMe_A", "4096", "512", "1875385008", "915715", "MiB"}));
  EXPECT_TRUE(capacityTokens(listing, "t10.NVMe").empty());

  // Bytes are the third token times the fourth: 512 * 1875385008 = 960197124096. The second token,
  // the physical block size 4096, takes no part. The size must fit 32 bits, so 2147483647 passes
  // and is refused only for its product, while 4294967296 is refused itself.
  struct Case {
    const char* what;
    Lines tokens;
    bool ok;
    int64_t bytes;
  } cases[] = {
      {"512-byte blocks", {"n", "4096", "512", "1875385008"}, true, 960197124096},
      {"not numbers count 0", {"n", "x", "abc", "12"}, true, 0},
      {"too few tokens", {"n", "4096", "512"}, false, -1},
      {"negative size", {"n", "1", "-512", "10"}, false, -1},
      {"negative count", {"n", "1", "512", "-10"}, false, -1},
      {"size beyond 32 bits", {"n", "1", "4294967296", "1"}, false, -1},
      {"product beyond 64 bits", {"n", "1", "2147483647", "9223372036854775807"}, false, -1},
      {"count beyond 64 bits reads 0", {"n", "1", "512", "99999999999999999999"}, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A refused line leaves the caller's value alone, so -1 must still be there afterwards.
    int64_t bytes = -1;
    EXPECT_EQ(namespaceBytes(c.tokens, bytes), c.ok);
    EXPECT_EQ(bytes, c.bytes);
  }
  int64_t total = 960197124096;
  EXPECT_TRUE(addCapacity(total, 960197124096));
  EXPECT_EQ(total, 1920394248192);
  // One below the limit, so adding 2 would overflow by one. The sum is refused and the total keeps
  // its old value.
  int64_t full = INT64_MAX - 1;
  EXPECT_FALSE(addCapacity(full, 2));
  EXPECT_EQ(full, INT64_MAX - 1);
}

// A log with the five warning flags, two of them adjustable, and the two counters. The heading and
// "Available Spare: 100" are there as lines to pass over; the latter begins like the label of the
// spare threshold flag.
Lines smartLog(const char* readOnly, const char* temperature, const char* used, const char* hours) {
  return {"Health Information:\n",
          "Available Spare Space Below Threshold: false\n",
          std::string("Temperature Warning: ") + temperature + "\n",
          "NVM Subsystem Reliability Degradation: false\n",
          std::string("Read Only Mode: ") + readOnly + "\n",
          "Volatile Memory Backup Device Failure: false\n",
          "Available Spare: 100\n",
          std::string("Percentage Used: ") + used + "\n",
          std::string("Power On Hours: ") + hours + "\n"};
}

// Read only outranks temperature: with both set the status is FAILED and Critical, not DEGRADED.
// Only the word true, in either case, sets a flag, so "yes" leaves it off. A decimal counter is
// read as far as its digits go: "-5h" gives -5 and "n/a" gives 0.
TEST(NvmeToolOutput, SmartLogGivesFlagsCountersAndStatus) {
  struct Case {
    const char* what;
    Lines lines;
    QEX_RESOURCE_STATE state;
    QEX_RESOURCE_HEALTH health;
    bool readOnly;
    int64_t used, hours;
  } cases[] = {
      {"read only in capitals", smartLog("TRUE", "false", "3", "12345"), QEX_STATE_FAILED, QEX_HEALTH_CRITICAL,
       true, 3, 12345},
      {"temperature only", smartLog("false", "true", "0", "0"), QEX_STATE_DEGRADED, QEX_HEALTH_WARNING, false, 0, 0},
      {"all false", smartLog("false", "false", "100", "7"), QEX_STATE_RUNNING, QEX_HEALTH_OK, false, 100, 7},
      {"read only and temperature", smartLog("true", "true", "1", "1"), QEX_STATE_FAILED, QEX_HEALTH_CRITICAL, true,
       1, 1},
      {"counters not numbers", smartLog("false", "false", "n/a", "-5h"), QEX_STATE_RUNNING, QEX_HEALTH_OK, false, 0,
       -5},
      {"only one label", {"Read Only Mode: yes\n"}, QEX_STATE_RUNNING, QEX_HEALTH_OK, false, 0, 0},
      // ESXi prints the 128-bit counters in hexadecimal.
      {"hexadecimal counters", smartLog("false", "false", "0x3", "0x4e91"), QEX_STATE_RUNNING, QEX_HEALTH_OK, false,
       3, 0x4e91},
      {"128-bit hexadecimal with leading zeros", smartLog("false", "false", "0X0a", "0x000000000000000000000000e1c78d"),
       QEX_STATE_RUNNING, QEX_HEALTH_OK, false, 10, 0xe1c78d},
      {"hexadecimal beyond 63 bits is not read", smartLog("false", "false", "1", "0x10000000000000000"),
       QEX_STATE_RUNNING, QEX_HEALTH_OK, false, 1, 0},
      {"0x without digits is not read", smartLog("false", "false", "0x", "0xg1"), QEX_STATE_RUNNING, QEX_HEALTH_OK,
       false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Lines values;
    ASSERT_TRUE(smartValues(qexUtils::parseEsxiCommandOutputAsCsv(c.lines), values));
    qexNvmeSmartInfo reading;
    // A value from before, to show that a counter that is missing or can't be read is set to 0 and
    // not left at 99.
    reading.powerOnHours = 99;
    setSmartReading("SN1", values, reading);
    EXPECT_EQ(reading.status.state, c.state);
    EXPECT_EQ(reading.status.health, c.health);
    EXPECT_EQ(reading.readOnlyMode, c.readOnly);
    EXPECT_EQ(reading.percentageUsed, c.used);
    EXPECT_EQ(reading.powerOnHours, c.hours);
    EXPECT_EQ(reading.serialNumber, "SN1");
    EXPECT_EQ(reading.status.serialNumber, "SN1");
  }
}

// One flag at a time, so each label is tied to its own field and status. Read only and the failed
// memory backup give FAILED; the other three give DEGRADED.
TEST(NvmeToolOutput, EachCriticalWarningFlagGivesItsStatus) {
  const char* const flagLabels[] = {"Available Spare Space Below Threshold:", "Temperature Warning:",
                                    "NVM Subsystem Reliability Degradation:", "Read Only Mode:",
                                    "Volatile Memory Backup Device Failure:"};
  struct Case {
    int flag;  // index into flagLabels: the one label that reads true
    int mask;
    QEX_RESOURCE_STATE state;
    QEX_RESOURCE_HEALTH health;
  } cases[] = {
      {0, 0x1, QEX_STATE_DEGRADED, QEX_HEALTH_WARNING}, {1, 0x2, QEX_STATE_DEGRADED, QEX_HEALTH_WARNING},
      {2, 0x4, QEX_STATE_DEGRADED, QEX_HEALTH_WARNING}, {3, 0x8, QEX_STATE_FAILED, QEX_HEALTH_CRITICAL},
      {4, 0x10, QEX_STATE_FAILED, QEX_HEALTH_CRITICAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(flagLabels[c.flag]);
    Lines lines;
    for (int i = 0; i < 5; ++i) lines.push_back(std::string(flagLabels[i]) + (i == c.flag ? " true\n" : " false\n"));
    Lines values;
    ASSERT_TRUE(smartValues(qexUtils::parseEsxiCommandOutputAsCsv(lines), values));
    qexNvmeSmartInfo reading;
    setSmartReading("SN1", values, reading);
    // All five fields are gathered in one number, so a label that sets the wrong field shows as
    // well as one that sets a second field besides its own. For Read Only Mode the result must be
    // exactly 0x8.
    const int seen = (reading.availableSpareBelowThreshold ? 0x1 : 0) | (reading.temperatureWarning ? 0x2 : 0) |
                     (reading.reliabilityDegraded ? 0x4 : 0) | (reading.readOnlyMode ? 0x8 : 0) |
                     (reading.volatileMemoryBackupFailed ? 0x10 : 0);
    EXPECT_EQ(seen, c.mask);
    EXPECT_EQ(reading.status.state, c.state);
    EXPECT_EQ(reading.status.health, c.health);
  }
}

// A log is readable if at least one known label is found; otherwise an error text would pass for a
// healthy adapter with every flag off. "Available Spare" and "Media Errors" are not among those
// labels.
TEST(NvmeToolOutput, SmartLogWithoutLabelsIsUnreadable) {
  const Lines outputs[] = {{}, {"Error: adapter not found\n"}, {"Available Spare: 100\n", "Media Errors: 0\n"}};
  for (const Lines& lines : outputs) {
    Lines values;
    EXPECT_FALSE(smartValues(qexUtils::parseEsxiCommandOutputAsCsv(lines), values));
    // The list has its seven places even when nothing was found.
    EXPECT_EQ(values.size(), 7u);
  }
}

}  // namespace
