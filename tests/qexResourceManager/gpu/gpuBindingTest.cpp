// The NVIDIA binding against the simulated host's stand-in library and its
// variants; GPUs and failures come from the host's nvml.json.
#include <gtest/gtest.h>

#include <memory>

#include "GPUInfo.h"
#include "gpuTestHost.h"
#include "qexGPUNVidiaInterface.h"
#include "qexGPUText.h"
#include "qexUtils.h"

using gputest::calls;
using gputest::gpu;
using gputest::gpus;
using gputest::logged;

namespace {

// The bus id is in upper case, as the simulated library reports it. The binding's results are
// expected in lower case.
const char* const kT4 = "0000:AF:00.0";

class GPUBinding : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { gputest::prepareHost(); }
  // Every test starts with one healthy GPU, whatever failures the test before has written to
  // nvml.json.
  void SetUp() override { gputest::setNvml(gpus(gpu(kT4))); }
};

// A ready binding on the host's own library.
std::unique_ptr<qexGPUNVidiaInterface> ready() {
  auto binding = std::make_unique<qexGPUNVidiaInterface>();
  EXPECT_TRUE(binding->initVendorLibrary());
  return binding;
}

struct StateCase {
  const char* what;
  std::string library;  // empty: the host's own
  std::string nvml;
  bool result;          // of both initVendorLibrary calls
  std::string message;  // logged ...
  size_t times;         // ... this often over the two calls
  size_t inits;         // nvmlInit calls over the two
};

TEST_F(GPUBinding, LibraryStates) {
  // The two calls show what is tried again. A library that cannot be opened warns once. A failing
  // nvmlInit is called again, giving two messages and two inits. A missing nvmlInit or
  // nvmlErrorString is found before any init, so that count is 0, while the missing
  // nvmlDeviceGetSerial is noticed only after nvmlInit has run, hence 2.
  const StateCase cases[] = {
      {"absent: one warning", "libnvidia-ml-absent.so", gpus(gpu(kT4)), false,
       "Cannot open Dynamic Library: [libnvidia-ml-absent.so], Error = [", 1, 0},
      {"nvmlInit fails each time", "", gpus(gpu(kT4), "\"init\": 9"), false,
       "NVIDIA library not initialized properly. Error: [Driver Not Loaded].", 2, 2},
      {"no nvmlInit", gputest::variant("no-init"), gpus(gpu(kT4)), false, "NVML API 'nvmlInit' not found.", 2, 0},
      {"no nvmlErrorString", gputest::variant("no-error-string"), gpus(gpu(kT4)), false,
       "NVML API 'nvmlErrorStringPtr' not found.", 2, 0},
      {"no nvmlDeviceGetSerial", gputest::variant("no-serial"), gpus(gpu(kT4)), false,
       "NVML API 'nvmlDeviceGetSerial' not found.", 2, 2},
      {"ready", "", gpus(gpu(kT4)), true, "Vendor Library has already been Initialized!", 1, 1},
  };
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.what);
    gputest::setNvml(c.nvml);
    // The log keeps growing over the cases, so only the difference to the count taken here belongs
    // to this row.
    const size_t before = logged(c.message), initsBefore = calls("nvmlInit");
    qexGPUNVidiaInterface binding(c.library.empty() ? std::string("libnvidia-ml.so") : c.library);
    EXPECT_EQ(binding.initVendorLibrary(), c.result);
    const size_t callsAfterFirst = gputest::allCalls();
    // After a success the second call only logs that the library is ready. After a failure it has
    // to fail again and not report a half-started library as usable.
    EXPECT_EQ(binding.initVendorLibrary(), c.result);
    EXPECT_EQ(logged(c.message) - before, c.times);
    EXPECT_EQ(calls("nvmlInit") - initsBefore, c.inits);
    if (c.result) {
      EXPECT_EQ(gputest::allCalls(), callsAfterFirst) << "a ready binding calls nothing";
    }
  }
}

TEST_F(GPUBinding, ShutdownOnlyOfAnOpenedLibrary) {
  // The destructor runs even for a binding that was never started. It has no nvmlShutdown to call
  // then and logs that instead.
  const size_t notFound = logged("NVML function 'nvmlShutdown' not found.");
  { qexGPUNVidiaInterface never; }
  EXPECT_EQ(logged("NVML function 'nvmlShutdown' not found."), notFound + 1);

  // The temporary binding is destroyed at the end of its statement, which gives exactly one
  // shutdown call.
  const size_t shutdowns = calls("nvmlShutdown");
  { ready(); }
  EXPECT_EQ(calls("nvmlShutdown"), shutdowns + 1);

  // Without nvmlErrorString a failure's text is "Unknown error", and the
  // library is shut down also after a failed start.
  gputest::setNvml(gpus(gpu(kT4), "\"shutdown\": 3"));
  {
    qexGPUNVidiaInterface binding(gputest::variant("no-error-string"));
    EXPECT_FALSE(binding.initVendorLibrary());
  }
  EXPECT_EQ(logged("Unable to shutdown the NVML library. Error: [Unknown error]."), 1u);
}

// The names are the indexes as text, counted up from the library's device count. In the last row
// the count is 1000 although one GPU is configured: the list gets "0" to "63", so it has 65
// entries with the one already there.
TEST_F(GPUBinding, InstancesAreAppendedAndBounded) {
  auto binding = ready();
  struct Case {
    const char* what;
    std::string nvml;
    size_t appended;
  } cases[] = {
      {"two GPUs", gpus(gpu(kT4) + "," + gpu("0000:3b:00.0")), 2},
      {"none", gpus(""), 0},
      {"count query fails", gpus(gpu(kT4), "\"countResult\": 3"), 0},
      {"count above 64: the first 64", gpus(gpu(kT4), "\"count\": 1000"), 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gputest::setNvml(c.nvml);
    // The entry put in beforehand shows that the binding appends and does not clear the caller's
    // list, also when the count query fails.
    std::vector<std::string> list{"kept"};
    binding->populateGPUInstances(list);
    ASSERT_EQ(list.size(), 1 + c.appended);
    EXPECT_EQ(list[0], "kept");
    for (size_t i = 0; i < c.appended; ++i) EXPECT_EQ(list[1 + i], std::to_string(i));
  }
  EXPECT_EQ(logged("The library reports 1000 GPUs, more than 64; listing the first 64."), 1u);
}

TEST_F(GPUBinding, FillsTheRecordOfAGpu) {
  auto binding = ready();
  GPUInfo r;
  ASSERT_TRUE(binding->fetchGPUProperties("0", r));
  // The instance name has no influence on the status: an unknown one gives Online and OK as well.
  ASSERT_TRUE(binding->discoverGPUStatusInfo("ignored", r));
  EXPECT_EQ(r.pciAddress, "0000:af:00.0") << "bus-id lower-cased";
  EXPECT_EQ(r.description, "PCI 0000:af:00.0 r001u01p1i04");
  EXPECT_EQ(r.physicalLocation.size(), 16u);
  // Sixteen F's would pass the length check above too, so that value is ruled out separately.
  EXPECT_NE(r.physicalLocation, "FFFFFFFFFFFFFFFF");
  // The form factor is not filled in by the binding. An untouched record has the same -1.
  EXPECT_EQ(r.formFactor, -1);
  EXPECT_EQ(r.serialNumber, "1324520013847");
  EXPECT_EQ(r.maxSpeedMHZ, 1590u);
  EXPECT_EQ(r.manufacturer, "NVIDIA Corporation");
  // Joining the four ids checks them in one go: 10de, 1eb8, 10de and 12a2.
  EXPECT_EQ(r.vendorID + r.deviceID + r.subVendorID + r.subDeviceID, "10de1eb810de12a2");
  EXPECT_EQ(r.interfaceName, "Graphics Processing Unit");
  // The lengths handed to the library leave room for a terminator.
  const std::string log = qexTest::readFile(qexTest::simDir() + "/nvml.log");
  EXPECT_NE(log.find("{\"call\":\"nvmlDeviceGetName\",\"index\":0,\"length\":63,\"result\":0}"), std::string::npos);
  EXPECT_NE(log.find("{\"call\":\"nvmlDeviceGetSerial\",\"index\":0,\"length\":29,\"result\":0}"), std::string::npos);
  EXPECT_EQ(r.processorType, "GPU");
  EXPECT_EQ(r.instructionSet, "OEM");
  EXPECT_EQ(r.processorArchitecture, "OEM");
  EXPECT_EQ(r.totalCores, 0);
  Json::Value j = r.getGPUInstanceInfoJson();
  EXPECT_EQ(j["Status"]["State"].asString(), "Online");
  EXPECT_EQ(j["Status"]["Health"].asString(), "OK");
}

TEST_F(GPUBinding, NoHandleLeavesTheRecordUntouched) {
  auto binding = ready();
  // The second GPU exists but refuses its handle, so index 1 is a well-formed name that fails only
  // in the library.
  gputest::setNvml(gpus(gpu(kT4) + "," + gpu(kT4, "\"handleResult\": 6")));
  const size_t warned = logged("Unable to get the Device handle for GPU Index : [1]. Error: [Not Found].");
  // The other names fail as text before a handle is asked for. 2147483648 is one above the largest
  // index accepted, and "1x" must not be read as 1.
  for (const char* instance : {"1", "abc", "-1", "", "2147483648", "1x"}) {
    SCOPED_TRACE(instance);
    GPUInfo r;
    // A value set beforehand shows that a failed fetch does not even clear a field.
    r.serialNumber = "as before";
    EXPECT_FALSE(binding->fetchGPUProperties(instance, r));
    EXPECT_EQ(r.serialNumber, "as before");
    EXPECT_TRUE(r.pciAddress.empty());
    EXPECT_EQ(r.formFactor, -1);
    EXPECT_TRUE(r.interfaceName.empty());
  }
  // Just one more warning for index 1: it comes from "1", and "1x" has not reached the library
  // under that number.
  EXPECT_EQ(logged("Unable to get the Device handle for GPU Index : [1]. Error: [Not Found]."), warned + 1);
  GPUInfo r;
  EXPECT_TRUE(binding->fetchGPUProperties(" 0", r)) << "leading blanks are skipped";
}

// A row gives the GPU's JSON entry and the fields expected from it. When pciIds is false, all four
// ids must be empty and a message about them is logged as well.
struct QueryCase {
  const char* what;
  std::string gpuEntry;
  std::string pciAddress, description, serial;
  unsigned maxSpeed;
  bool pciIds;
  std::string message;  // logged once
};

TEST_F(GPUBinding, FailingOrOddQueriesLeaveTheirFieldEmpty) {
  // One binding serves all rows. The GPU's entry in nvml.json is replaced between the fetches,
  // with no new start of the library.
  auto binding = ready();
  // Both texts are longer than the lengths handed to the library, 40 against 29 and 80 against 63,
  // so the field comes back full and without a terminator.
  const std::string longSerial(40, 'S'), longName(80, 'N');
  const QueryCase cases[] = {
      {"clock fails", gpu(kT4, "\"clockResult\": 3"), "0000:af:00.0", "PCI 0000:af:00.0 r001u01p1i04",
       "1324520013847", 0, true, "Unable to fetch the Max clock speed. Error: [Not Supported]."},
      {"serial fails", gpu(kT4, "\"serialResult\": 3"), "0000:af:00.0", "PCI 0000:af:00.0 r001u01p1i04", "", 1590,
       true, "Unable to fetch the Serial Number. Error: [Not Supported]."},
      {"name fails", gpu(kT4, "\"nameResult\": 15"), "0000:af:00.0", "PCI 0000:af:00.0 r001u01p1i04",
       "1324520013847", 1590, true, "Unable to fetch Device Name. Error: [GPU is lost]."},
      {"PCI info fails", gpu(kT4, "\"pciInfoResult\": 999"), "", "PCI ", "1324520013847", 1590, false,
       "Unable to fetch PCI Bus ID of GPU device. Error: [Unknown Error]."},
      {"no GeoID, not in the PCI list", gpu("0000:E7:00.0"), "0000:e7:00.0", "PCI 0000:e7:00.0", "1324520013847",
       1590, false, "GeoID not available. Description not populated completely: [PCI 0000:e7:00.0]."},
      {"a slot whose GeoID is empty", gpu("0000:E8:00.0"), "0000:e8:00.0", "PCI 0000:e8:00.0", "1324520013847",
       1590, false, "GeoID not available. Description not populated completely: [PCI 0000:e8:00.0]."},
      {"bus-id without terminator: read within its 16 bytes", gpu("0000:AF:00.0ABCDEFGH", "\"busIdUnterminated\": true"),
       "0000:af:00.0abcd", "PCI 0000:af:00.0abcd", "1324520013847", 1590, false,
       "PCI bus id is not terminated within its 16 bytes; read within them."},
      {"serial fills its length", "{\"busId\": \"0000:AF:00.0\", \"serial\": \"" + longSerial + "\", \"maxClock\": 1}",
       "0000:af:00.0", "PCI 0000:af:00.0 r001u01p1i04", longSerial.substr(0, 29), 1, true,
       "Serial number fills its 29 bytes unterminated; cut there."},
      {"name fills its length", "{\"busId\": \"0000:AF:00.0\", \"name\": \"" + longName + "\", \"serial\": \"s\"}",
       "0000:af:00.0", "PCI 0000:af:00.0 r001u01p1i04", "s", 0, true,
       "Device name fills its 63 bytes unterminated; cut there."},
  };
  // The map is shared by the whole process. The destructor takes the entry out even when a failed
  // ASSERT leaves the test early.
  struct EmptyGeoID {  // a slot whose designation gives no GeoID
    EmptyGeoID() { qexUtils::geoIDMap["0000:e8:00.0"] = ""; }
    ~EmptyGeoID() { qexUtils::geoIDMap.erase("0000:e8:00.0"); }
  } emptyGeoID;
  for (const QueryCase& c : cases) {
    SCOPED_TRACE(c.what);
    gputest::setNvml(gpus(c.gpuEntry));
    const size_t before = logged(c.message), noIds = logged("PCI ID's not populated.");
    GPUInfo r;
    // A single failing query does not fail the fetch. It logs its message and leaves its own field
    // empty, and the remaining fields are still filled.
    ASSERT_TRUE(binding->fetchGPUProperties("0", r));
    EXPECT_EQ(r.pciAddress, c.pciAddress);
    EXPECT_EQ(r.description, c.description);
    EXPECT_EQ(r.serialNumber, c.serial);
    EXPECT_EQ(r.maxSpeedMHZ, c.maxSpeed);
    // The location has its full length in every row, also in those where the PCI address is
    // missing or has no GeoID.
    EXPECT_EQ(r.physicalLocation.size(), 16u);
    EXPECT_EQ(r.interfaceName, "Graphics Processing Unit");
    EXPECT_EQ(logged(c.message), before + 1);
    if (c.pciIds) {
      EXPECT_EQ(r.vendorID, "10de");
    } else {
      // The ids come as a group, found by the PCI address. With the bus id cut after 16 bytes the
      // address is 0000:af:00.0abcd, which matches no device, so all four stay empty.
      EXPECT_TRUE(r.vendorID.empty() && r.deviceID.empty() && r.subVendorID.empty() && r.subDeviceID.empty());
      EXPECT_EQ(logged("PCI ID's not populated."), noIds + 1);
    }
  }
}

TEST(GPUText, FieldsAreReadWithinTheirSize) {
  // Starting with true shows that the first call resets the flag and does not merely leave it
  // alone.
  bool unterminated = true;
  // The text ends at the zero byte, so the two letters behind it are not read although the field
  // is 5 bytes long.
  EXPECT_EQ(qexGPUText::fromField("ab\0cd", 5, unterminated), "ab");
  EXPECT_FALSE(unterminated);
  // No zero byte lies within the 4 bytes, so reading stops at the size and the flag reports it.
  EXPECT_EQ(qexGPUText::fromField("abcdef", 4, unterminated), "abcd");
  EXPECT_TRUE(unterminated);
  EXPECT_EQ(qexGPUText::lowerCase("0000:AF:0B.1"), "0000:af:0b.1");
  uint32_t index = 7;
  // The largest index accepted is 2147483647, the maximum of a signed 32-bit int. Blanks without a
  // digit and a leading sign are refused.
  EXPECT_TRUE(qexGPUText::parseIndex("2147483647", index));
  EXPECT_EQ(index, 2147483647u);
  EXPECT_FALSE(qexGPUText::parseIndex("   ", index));
  EXPECT_FALSE(qexGPUText::parseIndex("+1", index));
}

}  // namespace
