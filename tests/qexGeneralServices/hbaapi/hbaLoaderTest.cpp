// The loader against copies of the HBA stand-in; each copy serves its own
// section of the scenario's hba.json and logs every call.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hbaLoader.h"
#include "qexHostRoot.h"

namespace {

// One line of the list: lib("a") gives "a", a TAB and /usr/lib/qexsim/libhba-a.so.
std::string lib(const std::string& name) { return name + "\t/usr/lib/qexsim/libhba-" + name + ".so"; }

class HbaLoader : public ::testing::Test {
 protected:
  // The loader keeps its state outside the fixture, so libraries left loaded would reach the next
  // test. A test that has already released them is fine, as a further release returns
  // HBA_STATUS_OK.
  void TearDown() override { HBA_FreeLibrary(); }

  static std::string callLog() { return std::string(std::getenv("QEX_SIM_DIR")) + "/hba-calls.log"; }

  // Replaces the whole list, loads it and then empties the call log, so calls() reports nothing
  // from the loading itself. A failed ASSERT leaves this helper only; the test that called it goes
  // on.
  void load(const std::vector<std::string>& lines) {
    std::ofstream conf(qexHostRoot::path(QEX_HBA_CONF_PATH), std::ios::trunc);
    for (const std::string& line : lines) conf << line << "\n";
    // Closed before the load, so that the buffered lines are in the file when the loader reads it.
    conf.close();
    ASSERT_EQ(HBA_STATUS_OK, HBA_LoadLibrary());
    std::ofstream(callLog(), std::ios::trunc);  // from here on, the calls of the test
  }

  // The logged calls of one name, in order.
  static std::vector<Json::Value> calls(const std::string& name) {
    // The log holds one JSON object per line and is read anew on each call, so a result is a
    // snapshot. Lines that do not parse are passed over, and a log that cannot be opened gives an
    // empty vector.
    std::ifstream in(callLog());
    std::vector<Json::Value> found;
    for (std::string line; std::getline(in, line);) {
      Json::Value entry;
      std::istringstream text(line);
      Json::CharReaderBuilder builder;
      std::string errors;
      if (Json::parseFromStream(builder, text, &entry, &errors) && entry["call"].asString() == name)
        found.push_back(entry);
    }
    return found;
  }

  static std::vector<std::string> adapterNames() {
    std::vector<std::string> names;
    // Valid indexes run from 0 to count - 1. A failing index is reported without ending the loop,
    // so the later names are still collected.
    HBA_UINT32 count = HBA_GetNumberOfAdapters();
    for (HBA_UINT32 i = 0; i < count; ++i) {
      char name[256];
      EXPECT_EQ(HBA_STATUS_OK, HBA_GetAdapterName(i, name));
      names.push_back(name);
    }
    return names;
  }

  // Lists the adapters before it opens one by name. Tests that call HBA_OpenAdapter directly do so
  // after an open() on the same load. The C interface takes a non-const char*, hence the writable
  // copy.
  static HBA_HANDLE open(const char* name) {
    adapterNames();
    char buffer[256];
    std::strncpy(buffer, name, sizeof buffer);
    return HBA_OpenAdapter(buffer);
  }

  // The vendor handle the last OpenAdapter call returned.
  static HBA_UINT32 lastVendorHandle() { return calls("OpenAdapter").back()["handle"].asUInt(); }
};

TEST_F(HbaLoader, TwoLibrariesListTheirAdaptersInLibraryOrder) {
  load({lib("a"), "# comment\t/usr/lib/qexsim/libhba-v0.so", "", lib("b")});
  EXPECT_EQ((std::vector<std::string>{"a0", "a1", "b0", "b1", "b2"}), adapterNames());
  EXPECT_EQ(1u, HBA_GetVersion());
  char name[256] = "kept";
  // The five adapters have the indexes 0 to 4, so 5 is the first one outside, and the caller's
  // buffer must stay as it was.
  EXPECT_EQ(HBA_STATUS_ERROR_ILLEGAL_INDEX, HBA_GetAdapterName(5, name));
  EXPECT_STREQ("kept", name);
  char path[256];
  HBA_UINT32 vendor = 99;
  // Index 3 is b1, the second adapter of library b. The preset 99 proves that the vendor handle is
  // written, here as 0 with no adapter opened in this test.
  EXPECT_NE(nullptr, HBA_GetLibraryPath(3, path, &vendor));
  EXPECT_STREQ("/usr/lib/qexsim/libhba-b.so", path);
  EXPECT_EQ(0u, vendor);
}

TEST_F(HbaLoader, RefusedLibrariesListNoAdapters) {
  const char* const refused[] = {"v0", "reg1", "load1", "noreg", "missing"};
  for (const char* name : refused) {
    // Each library is alone in its list, so an adapter found could come from nowhere else. load()
    // still asserts HBA_STATUS_OK: a refused library does not fail the load.
    load({lib(name)});
    EXPECT_TRUE(adapterNames().empty()) << name;
  }
  // The third entry is "a", a TAB and two blanks, thus a name and a separator without a path. The
  // three adapters come from b, which shows that loading goes on after skipped lines.
  load({"a", "#" + lib("a"), lib("a").substr(0, 2) + "  ", lib("b")});
  EXPECT_EQ(3u, adapterNames().size()) << "name-only, comment and path-less lines are skipped";
}

TEST_F(HbaLoader, OverlongLinesAreSkippedWhole) {
  // Read in 511-character chunks, the tail of this comment would be a line of its own.
  std::string comment = "#" + std::string(510, 'y') + lib("b");
  std::string tooLongName = std::string(64, 'n') + "\t/usr/lib/qexsim/libhba-b.so";
  // The path has 16 + 250 + 12 = 278 characters, over the limit of 255.
  std::string tooLongPath = "b\t/usr/lib/qexsim/" + std::string(250, 'p') + "/libhba-b.so";
  load({comment, tooLongName, tooLongPath, lib("a")});
  EXPECT_EQ((std::vector<std::string>{"a0", "a1"}), adapterNames());
  // An ordinary line whose first 511 characters alone would load library a.
  load({lib("a") + std::string(600, ' ') + "x", lib("b")});
  EXPECT_EQ((std::vector<std::string>{"b0", "b1", "b2"}), adapterNames());
}

TEST_F(HbaLoader, OnlyThirtyTwoLibrariesAreLoaded) {
  // Repeated entries are not merged: the same library listed 40 times takes a place each time
  // until 32 are loaded.
  load(std::vector<std::string>(40, lib("a")));
  EXPECT_EQ(64u, HBA_GetNumberOfAdapters()) << "32 libraries of 2 adapters fill the table";
  // 64 adapters would also fill the adapter table if more libraries were loaded, so the count
  // alone does not prove the library limit. The 32 logged releases do.
  HBA_FreeLibrary();
  EXPECT_EQ(32u, calls("FreeLibrary").size());
}

TEST_F(HbaLoader, TheAdapterTableHoldsSixtyFour) {
  // 22 libraries of 3 adapters: the 65th and the 66th are not listed.
  load(std::vector<std::string>(22, lib("b")));
  std::vector<std::string> names = adapterNames();
  ASSERT_EQ(64u, names.size());
  EXPECT_EQ("b0", names.back()) << "the first adapter of the 22nd library is the 64th";
  char name[256] = "kept";
  EXPECT_EQ(HBA_STATUS_ERROR_ILLEGAL_INDEX, HBA_GetAdapterName(64, name));
  EXPECT_STREQ("kept", name);
}

TEST_F(HbaLoader, HandlesCarryTheLibraryIndexAndTheirOwnVendorHandle) {
  load({lib("a"), lib("b")});
  HBA_HANDLE handle = open("b1");
  ASSERT_NE(0u, handle);
  HBA_UINT32 vendor = lastVendorHandle();
  // The upper 16 bits of a handle are the library's index, 1 for b, and the lower 16 bits are
  // those of the vendor handle.
  EXPECT_EQ(1u, handle >> 16);
  EXPECT_EQ(vendor & 0xFFFF, handle & 0xFFFF);
  HBA_UINT32 index = 99, checked = 0;
  EXPECT_EQ(HBA_STATUS_OK, HBA_CheckLibrary(handle, &index, &checked));
  EXPECT_EQ(1u, index);
  EXPECT_EQ(vendor, checked);
  // Library indexes end at 31, so this handle names one past the last. The index is written even
  // though the handle is refused.
  EXPECT_EQ(HBA_STATUS_ERROR_INVALID_HANDLE, HBA_CheckLibrary(32u << 16 | 1, &index, &checked));
  EXPECT_EQ(32u, index);
  EXPECT_EQ(HBA_STATUS_ERROR_INVALID_HANDLE, HBA_CheckLibrary(handle + 1, &index, &checked)) << "never opened";
  HBA_ADAPTERATTRIBUTES attributes{};
  EXPECT_EQ(HBA_STATUS_OK, HBA_GetAdapterAttributes(handle, &attributes));
  EXPECT_STREQ("SN-b1", attributes.SerialNumber);
  HBA_FreeLibrary();
  // After the release the answer is the general error, not the invalid-handle one that an unknown
  // handle gets while libraries are loaded.
  EXPECT_EQ(HBA_STATUS_ERROR, HBA_CheckLibrary(handle, &index, &checked)) << "library released";
  EXPECT_EQ(HBA_STATUS_ERROR, HBA_GetAdapterAttributes(handle, &attributes));
  EXPECT_EQ(0u, open("b1")) << "no adapter is listed after the release";
}

TEST_F(HbaLoader, TwoAdaptersOfOneLibraryAreClosedThroughTheirOwnHandles) {
  load({lib("a")});
  HBA_HANDLE first = open("a0");
  HBA_UINT32 firstVendor = lastVendorHandle();
  HBA_HANDLE second = HBA_OpenAdapter(const_cast<char*>("a1"));
  HBA_UINT32 secondVendor = lastVendorHandle();
  ASSERT_NE(0u, first);
  ASSERT_NE(0u, second);
  ASSERT_NE(first, second);
  HBA_ADAPTERATTRIBUTES attributes{};
  // Asked after the second open, to catch a loader that keeps just one vendor handle per library.
  ASSERT_EQ(HBA_STATUS_OK, HBA_GetAdapterAttributes(first, &attributes));
  EXPECT_STREQ("SN-a0", attributes.SerialNumber) << "the first handle still reaches the first adapter";
  HBA_CloseAdapter(first);
  // The second close must not reach the library: the log is expected to hold two CloseAdapter
  // calls in all, one for each adapter.
  HBA_CloseAdapter(first);
  EXPECT_EQ(HBA_STATUS_ERROR_INVALID_HANDLE, HBA_GetAdapterAttributes(first, &attributes));
  ASSERT_EQ(HBA_STATUS_OK, HBA_GetAdapterAttributes(second, &attributes));
  EXPECT_STREQ("SN-a1", attributes.SerialNumber);
  HBA_PORTSTATISTICS statistics{};
  EXPECT_EQ(HBA_STATUS_ERROR_NOT_SUPPORTED, HBA_GetPortStatistics(second, 0, &statistics));
  HBA_RefreshInformation(second);
  EXPECT_EQ(secondVendor, calls("GetPortStatistics").back()["handle"].asUInt()) << "the wrappers pass the vendor handle";
  EXPECT_EQ(secondVendor, calls("RefreshInformation").back()["handle"].asUInt());
  HBA_FreeLibrary();  // closes the second, still open
  std::vector<Json::Value> closes = calls("CloseAdapter");
  ASSERT_EQ(2u, closes.size());
  EXPECT_EQ(firstVendor, closes[0]["handle"].asUInt());
  EXPECT_EQ(secondVendor, closes[1]["handle"].asUInt());
  for (const Json::Value& c : closes) EXPECT_TRUE(c["known"].asBool());
}

TEST_F(HbaLoader, AnOpenRepeatingALiveHandleIsRefused) {
  // This library's vendor handles are multiples of 65536: all give one handle.
  load({lib("a"), lib("step")});
  HBA_HANDLE first = open("s0");
  // The vendor handle 65536 has zero in its lower 16 bits, so only the library index is left: 1 <<
  // 16. Library a comes first in the list because at index 0 the handle would be 0, which is also
  // the answer of a refused open.
  ASSERT_EQ(1u << 16, first);
  EXPECT_EQ(0u, HBA_OpenAdapter(const_cast<char*>("s1")));
  std::vector<Json::Value> closes = calls("CloseAdapter");
  ASSERT_EQ(1u, closes.size()) << "the refused vendor handle is closed, the live one is not";
  // The second vendor handle, 131072, also has zero in its lower half and would give 65536 again.
  // The first mapping must survive the refusal.
  EXPECT_EQ(2u * 65536, closes[0]["handle"].asUInt());
  HBA_UINT32 index = 0, vendor = 0;
  EXPECT_EQ(HBA_STATUS_OK, HBA_CheckLibrary(first, &index, &vendor));
  EXPECT_EQ(65536u, vendor);
}

TEST_F(HbaLoader, AMissingEntryAnswersOkAndLeavesTheRecord) {
  load({lib("sparse")});
  HBA_HANDLE handle = open("p0");
  ASSERT_NE(0u, handle);
  HBA_ADAPTERATTRIBUTES attributes;
  // The fill patterns show that HBA_STATUS_OK alone does not mean a filled record: the bytes must
  // still be there after the call.
  std::memset(&attributes, 0xAB, sizeof attributes);
  EXPECT_EQ(HBA_STATUS_OK, HBA_GetAdapterAttributes(handle, &attributes));
  EXPECT_EQ(0xAB, static_cast<unsigned char>(attributes.SerialNumber[0]));
  HBA_PORTSTATISTICS statistics;
  std::memset(&statistics, 0xCD, sizeof statistics);
  EXPECT_EQ(HBA_STATUS_OK, HBA_GetPortStatistics(handle, 0, &statistics));
  EXPECT_EQ(0xCDCDCDCDCDCDCDCDull, static_cast<unsigned long long>(statistics.TxFrames));
  HBA_PORTATTRIBUTES port{};
  EXPECT_EQ(HBA_STATUS_OK, HBA_GetAdapterPortAttributes(handle, 0, &port));
  EXPECT_EQ(2u, port.PortState);
}

TEST_F(HbaLoader, AdapterNamesThatFailOrOverrunAreHandled) {
  load({lib("odd")});
  std::vector<std::string> names = adapterNames();
  ASSERT_EQ(2u, names.size()) << "the adapter without a name is skipped, not listed under the previous name";
  // 255 characters and the terminator fill the caller's 256 bytes exactly.
  EXPECT_EQ(255u, names[0].size());
  EXPECT_EQ(0u, names[0].find("odd1"));
  EXPECT_EQ("odd2", names[1]);
}

TEST_F(HbaLoader, ARepeatedLoadFirstReleasesWhatWasLoaded) {
  load({lib("a"), lib("b")});
  HBA_HANDLE handle = open("a1");
  ASSERT_NE(0u, handle);
  load({lib("b")});
  EXPECT_EQ((std::vector<std::string>{"b0", "b1", "b2"}), adapterNames());
  HBA_UINT32 index = 0, vendor = 0;
  // The old handle carries library index 0, which now belongs to b. It must not be accepted for
  // the library that took the place.
  EXPECT_NE(HBA_STATUS_OK, HBA_CheckLibrary(handle, &index, &vendor));
}

TEST_F(HbaLoader, FreeLibraryGivesTheLastVendorResult) {
  load({lib("free1"), lib("a")});
  // Libraries are released in list order and each result replaces the one before, so the 7 of
  // free1 shows only when free1 is last.
  EXPECT_EQ(HBA_STATUS_OK, HBA_FreeLibrary()) << "the last library's result";
  load({lib("a"), lib("free1")});
  EXPECT_EQ(7u, HBA_FreeLibrary());
  EXPECT_EQ(HBA_STATUS_OK, HBA_FreeLibrary()) << "nothing left to release";
}

TEST_F(HbaLoader, AMissingListFileFails) {
  // load() cannot be used here, as it would write the list file again.
  std::remove(qexHostRoot::path(QEX_HBA_CONF_PATH).c_str());
  EXPECT_EQ(HBA_STATUS_ERROR, HBA_LoadLibrary());
  EXPECT_EQ(0u, HBA_GetNumberOfAdapters());
}

}  // namespace
