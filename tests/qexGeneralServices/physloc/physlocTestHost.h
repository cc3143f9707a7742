// Shared by the physical-location service tests: the simulated host's GeoID
// map built as the daemon builds it at start-up, GeoIDs added to it for one
// test, and a view of the log files written since a mark.
#ifndef QEX_PHYSLOC_TEST_HOST_H
#define QEX_PHYSLOC_TEST_HOST_H

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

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

// A fixture that adds GeoIDs to the host's map for each of its tests (keys
// already in the map keep their GeoID) and restores the map afterwards.
class geoIDMapAdditions : public ::testing::Test {
 protected:
  explicit geoIDMapAdditions(std::map<std::string, std::string> added) : m_added(std::move(added)) {}
  void SetUp() override {
    m_saved = qexUtils::geoIDMap;
    qexUtils::geoIDMap.insert(m_added.begin(), m_added.end());
  }
  void TearDown() override { qexUtils::geoIDMap = m_saved; }

 private:
  std::map<std::string, std::string> m_added;
  std::map<std::string, std::string> m_saved;
};

// Lines written to one of the host's log files since construction.
class logSince {
 public:
  explicit logSince(std::string file) : m_path(hostRoot() + "/var/log/ozrqex/" + file), m_mark(text().size()) {}
  std::string since() const {
    const std::string all = text();
    return all.size() > m_mark ? all.substr(m_mark) : std::string();
  }
  bool has(const std::string& chunk) const { return since().find(chunk) != std::string::npos; }

 private:
  std::string text() const { return readFile(m_path); }
  std::string m_path;
  std::string::size_type m_mark;
};

inline logSince mainLog() { return logSince("qex.log"); }
inline logSince debugLog() { return logSince("qexdebug.log"); }

}  // namespace qexTest

#endif
