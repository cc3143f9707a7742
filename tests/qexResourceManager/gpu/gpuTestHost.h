// Helpers of the GPU tests: the simulated host's NVML scenario file, the
// stand-in library's call log, its variants and the product's log files.
#ifndef GPU_TEST_HOST_H
#define GPU_TEST_HOST_H

#include <string>

#include "ioCardsData.h"
#include "qexLogger.h"
#include "qexSystemInterfaceFactory.h"
#include "qexTestHost.h"
#include "qexUtils.h"

namespace gputest {

inline void setNvml(const std::string& json) { qexTest::writeFile(qexTest::simDir() + "/nvml.json", json); }

// One GPU entry of nvml.json with extra members appended.
inline std::string gpu(const std::string& busId, const std::string& extra = "") {
  return "{\"busId\": \"" + busId + "\", \"name\": \"Tesla T4\", \"serial\": \"1324520013847\", \"maxClock\": 1590" +
         (extra.empty() ? "" : ", " + extra) + "}";
}

inline std::string gpus(const std::string& list, const std::string& top = "") {
  return "{" + (top.empty() ? "" : top + ", ") + "\"gpus\": [" + list + "]}";
}

inline size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// Calls of one entry point in the stand-in's call log.
inline size_t calls(const std::string& entry) {
  return occurrences(qexTest::readFile(qexTest::simDir() + "/nvml.log"), "\"call\":\"" + entry + "\"");
}
inline size_t allCalls() { return occurrences(qexTest::readFile(qexTest::simDir() + "/nvml.log"), "\"call\""); }

// Lines of the product's logs (main and debug) that hold the text.
inline size_t logged(const std::string& what) {
  CoreLogging::Logger::getInstance();
  const std::string dir = qexTest::hostRoot() + "/var/log/ozrqex/";
  return occurrences(qexTest::readFile(dir + "qex.log") + qexTest::readFile(dir + "qexdebug.log"), what);
}

inline std::string variant(const std::string& name) {
  return qexTest::buildDir() + "/sim/lib/" + name + "/libnvidia-ml.so";
}

// What the daemon does at start-up before its managers run: SMBIOS, the
// saved PCI list, the GeoID map and the I/O matrix.
inline void prepareHost() {
  static const bool prepared = [] {
    CoreLogging::Logger::getInstance();
    qexUtils::initializeSMBIOS();
    qexOSInterface* os = qexSystemInterfaceFactory::getSystemInterface();
    os->Initialize();
    os->populateHardwarePCIDetails();
    qexUtils::initGeoIDMap();
    return ioCardsData::getInstance()->loadAndPopulateIOMatrixFromCSV() == 0;
  }();
  (void)prepared;
}

}  // namespace gputest

#endif
