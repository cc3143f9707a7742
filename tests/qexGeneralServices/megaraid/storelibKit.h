// Drives the storelib binding in-process against the simulated controllers
// of the storelib stand-in: the binding's entry point is bound to a
// trampoline that hands every command to one qexSimStorelib. Commands come
// from the test and from the binding's event callbacks on other threads, so
// the simulated controllers and the call log are locked.
#ifndef QEX_STORELIB_KIT_H
#define QEX_STORELIB_KIT_H

#include "qexSimStorelib.h"
#include "qexStoreLibInterface.h"
#include "qexTestHost.h"

#include <json/json.h>

#include <mutex>
#include <string>
#include <vector>

namespace storelibKit {

struct Bench {
  mutable std::mutex lock;
  qexSimStorelib sim{qexTest::simDir()};
  std::vector<Json::Value> calls;
};

inline Bench*& bench() {
  static Bench* current = nullptr;
  return current;
}

extern "C" inline uint32_t entry(_SL_LIB_CMD_PARAM_T* param) {
  Json::Value note;
  Bench* b = bench();
  std::lock_guard<std::mutex> hold(b->lock);
  uint32_t status = b->sim.process(param, note);
  b->calls.push_back(note);
  return status;
}

inline Json::Value parse(const std::string& text) {
  Json::Value root;
  Json::CharReaderBuilder reader;
  reader["allowComments"] = true;
  std::string errors;
  std::istringstream in(text);
  Json::parseFromStream(reader, in, &root, &errors);
  return root;
}

// Binds the entry point to a fresh bench with the given scenario and loads
// the controller list as the initialise command would.
class Scope {
 public:
  explicit Scope(const Json::Value& scenario) {
    bench() = &own;
    own.sim.setScenario(scenario);
    qexStoreLibInterface::pfnProcessLibCommandMR = entry;
    qexStoreLibInterface::pfnProcessLibCommand = entry;
    qexStoreLibInterface::initializeMRsuccessful = 1;
  }
  ~Scope() {
    qexStoreLibInterface::pfnProcessLibCommandMR = nullptr;
    qexStoreLibInterface::pfnProcessLibCommand = nullptr;
    bench() = nullptr;
  }
  void setScenario(const Json::Value& scenario) {
    std::lock_guard<std::mutex> hold(own.lock);
    own.sim.setScenario(scenario);
  }
  // The call log as it stands.
  std::vector<Json::Value> calls() const {
    std::lock_guard<std::mutex> hold(own.lock);
    return own.calls;
  }
  // Calls whose command matched type and cmd.
  size_t count(int type, int cmd) const {
    size_t n = 0;
    for (const Json::Value& c : calls())
      if (c["type"].asInt() == type && c["cmd"].asInt() == cmd) ++n;
    return n;
  }
  // The registration the stand-in holds.
  qexSimStorelib::Registration registration() const {
    std::lock_guard<std::mutex> hold(own.lock);
    return own.sim.registration();
  }
  // Raises an event on its controller's event log.
  void raise(const _SL_EVENT_DETAIL_T& event) {
    std::lock_guard<std::mutex> hold(own.lock);
    own.sim.raise(event);
  }
  // Hands the events due to the registration in force to its callback, on
  // the calling thread as storelib's own would, with the bench unlocked (the
  // callback issues commands); the number handed.
  size_t deliverDue() {
    std::vector<_SL_EVENT_DETAIL_T> events;
    qexAENCallbackFn callback = nullptr;
    {
      std::lock_guard<std::mutex> hold(own.lock);
      events = own.sim.takeDue();
      callback = own.sim.registration().callback;
    }
    for (_SL_EVENT_DETAIL_T& e : events) callback(&e);
    return events.size();
  }
  size_t mismatches() const {
    size_t n = 0;
    for (const Json::Value& c : calls())
      if (c.isMember("mismatch")) ++n;
    return n;
  }

 private:
  Bench own;
};

// Drive model files written into the assembled host's folder.
inline std::string writeModel(const std::string& name, const std::string& json) {
  qexTest::writeFile(qexTest::simDir() + "/drives/" + name, json);
  return "drives/" + name;
}

inline std::string debugLog() { return qexTest::readFile(qexTest::hostRoot() + "/var/log/ozrqex/qexdebug.log"); }
inline std::string mainLog() { return qexTest::readFile(qexTest::hostRoot() + "/var/log/ozrqex/qex.log"); }

inline size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace storelibKit

#endif
