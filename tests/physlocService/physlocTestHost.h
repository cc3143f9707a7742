// Shared by the physical-location service tests: the simulated host's GeoID
// map built as the daemon builds it at start-up, and a view of the log files
// written since a mark.
#ifndef QEX_PHYSLOC_TEST_HOST_H
#define QEX_PHYSLOC_TEST_HOST_H

#include <gtest/gtest.h>

#include <string>

#include "qexTestHost.h"
#include "qexUtils.h"

namespace qexTest {

// SMBIOS opened, system information read and the GeoID map filled before the
// first test, in the daemon's order.
class geoIDMapEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    qexUtils::initializeSMBIOS();
    qexUtils::getPlatformFamily();
    qexUtils::initGeoIDMap();
  }
};

// Lines written to one of the host's log files since construction.
class logSince {
 public:
  explicit logSince(std::string file) : m_path(hostRoot() + "/var/log/ozrqex/" + file), m_mark(text().size()) {}
  std::string since() const {
    const std::string all = text();
    return all.size() > m_mark ? all.substr(m_mark) : std::string();
  }
  bool has(const std::string& piece) const { return since().find(piece) != std::string::npos; }

 private:
  std::string text() const { return readFile(m_path); }
  std::string m_path;
  std::string::size_type m_mark;
};

inline logSince mainLog() { return logSince("qex.log"); }
inline logSince debugLog() { return logSince("qexdebug.log"); }

}  // namespace qexTest

#endif
