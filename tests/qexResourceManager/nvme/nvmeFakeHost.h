// A stand-in for the ESXi NVMe access: adapters as the test sets them up,
// and an optional hold on the device-facts query so that a test can look
// at a cache build while it runs.
#ifndef QEX_NVME_FAKE_HOST_H
#define QEX_NVME_FAKE_HOST_H

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ioCardsData.h"
#include "qexNvmeInterface.h"
#include "qexUtils.h"

namespace nvmeTest {

// What the daemon sets up at start and the NVMe code reads: SMBIOS, the
// platform family, the GeoID map and the I/O-matrix data.
inline void prepareHostFacts() {
  qexUtils::initializeSMBIOS();
  qexUtils::getPlatformFamily();
  qexUtils::initGeoIDMap();
  ioCardsData::getInstance()->loadAndPopulateIOMatrixFromCSV();
}

struct Adapter {
  std::string pciAddress;
  std::string serial;
  std::string model;
  bool smartReadable = true;
  bool readOnly = false;
  // The serial number the SMART reading's own device-facts run gives.
  bool smartSerialKnown = true;
};

class FakeNvmeHost : public qexNvmeInterface {
 public:
  void set(const std::string& name, Adapter adapter) {
    std::lock_guard<std::mutex> l(m);
    if (adapters.find(name) == adapters.end()) order.push_back(name);
    adapters[name] = adapter;
  }
  void setListing(std::vector<std::string> names, bool ran = true) {
    std::lock_guard<std::mutex> l(m);
    order = std::move(names);
    listingRuns = ran;
  }
  void setReadOnly(const std::string& name, bool on) {
    std::lock_guard<std::mutex> l(m);
    adapters[name].readOnly = on;
  }
  void setSmartSerialKnown(const std::string& name, bool on) {
    std::lock_guard<std::mutex> l(m);
    adapters[name].smartSerialKnown = on;
  }
  void setSmartReadable(const std::string& name, bool on) {
    std::lock_guard<std::mutex> l(m);
    adapters[name].smartReadable = on;
  }
  // Device-facts queries wait while held; waitHeld returns once one waits.
  void hold(bool on) {
    std::lock_guard<std::mutex> l(m);
    holding = on;
    cv.notify_all();
  }
  bool waitHeld() {
    std::unique_lock<std::mutex> l(m);
    return cv.wait_for(l, std::chrono::seconds(60), [this] { return waiting > 0; });
  }
  int factsQueries() {
    std::lock_guard<std::mutex> l(m);
    return facts;
  }
  int smartQueries() {
    std::lock_guard<std::mutex> l(m);
    return smart;
  }

  int listings() {
    std::lock_guard<std::mutex> l(m);
    return listed;
  }

  bool populateNvmeInstances(std::vector<std::string>& names) override {
    std::lock_guard<std::mutex> l(m);
    ++listed;
    for (const std::string& n : order) names.push_back(n);
    return listingRuns;
  }
  void fetchNvmeProperties(const std::string& name, NVMeControllerInfo& record) override {
    std::unique_lock<std::mutex> l(m);
    ++facts;
    ++waiting;
    cv.notify_all();
    cv.wait(l, [this] { return !holding; });
    --waiting;
    const Adapter& a = adapters[name];
    record.setBasicProperties(a.model, a.serial, "FW1", "Maker", 1024);
    record.pciAddress = a.pciAddress;
    record.description = "PCI " + a.pciAddress + " ";
    record.physicalLocation = "0006000101010005";
    record.pcieProperty = -1;
  }
  bool getNvmeSmartLogInfo(const std::string& name, qexNvmeSmartInfo& reading) override {
    std::lock_guard<std::mutex> l(m);
    ++smart;
    const Adapter& a = adapters[name];
    reading = qexNvmeSmartInfo();
    if (!a.smartReadable) return false;
    reading.serialNumber = a.smartSerialKnown ? a.serial : "";
    reading.status.serialNumber = reading.serialNumber;
    reading.readOnlyMode = a.readOnly;
    reading.status.state = a.readOnly ? QEX_STATE_FAILED : QEX_STATE_RUNNING;
    reading.status.health = a.readOnly ? QEX_HEALTH_CRITICAL : QEX_HEALTH_OK;
    return true;
  }
  void getNvmePCIAddress(const std::string& name, std::string& pciAddress) override {
    std::lock_guard<std::mutex> l(m);
    auto it = adapters.find(name);
    if (it != adapters.end() && !it->second.pciAddress.empty()) pciAddress = it->second.pciAddress;
  }

 private:
  std::mutex m;
  std::condition_variable cv;
  std::map<std::string, Adapter> adapters;
  std::vector<std::string> order;
  bool listingRuns = true;
  bool holding = false;
  int waiting = 0;
  int facts = 0;
  int smart = 0;
  int listed = 0;
};

}  // namespace nvmeTest

#endif
