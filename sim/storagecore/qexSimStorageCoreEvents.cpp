// Stand-in event machinery of libstoragecore.so: firmware event queues,
// sink registration, the controller clock and the event thread.
//
// storagecore.json, per controller: "clockOffset": seconds the controller's
// clock runs ahead of the host's; "results": {"SA_StartEventQueue": 1, ...}
// for failures (0 is success for the four calls here).
//
// Events: a file NAME.json dropped into the scenario's storagecore-events/
// folder is delivered once to the sink registered for the controller it
// names, on the event thread, then renamed NAME.json.done:
//   {"pci": "0:194:0.0",               controller (default: the first registered)
//    "class": 4, "subclass": 0, "detail": 0,
//    "data": [0, 0, ...],              event-specific bytes (at most 64)
//    "message": "text",                80 bytes at most, no NUL when 80
//    "tag": 7,                         default: one more than the last
//    "stamp": "absent" | EPOCH | {"year":, "month":, "day":, "seconds":},
//    "stampRelative": SECONDS}         controller clock at registration + SECONDS
// Without a stamp the event carries the controller's clock of now. Events
// reach a controller only while its queue runs. Each delivery is logged as
// "event NAME delivered cda=ID" (or "event NAME dropped: reason").
#include <dirent.h>
#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qexSimFolderWatch.h"
#include "qexSimScenarioFile.h"
#include "qexSimStorageCore.h"
#include "qexStorageCoreTypes.h"

using namespace qexSimStorageCore;

namespace {

struct Registration {
  qexScEventCallback sink = nullptr;
  void* parameter = nullptr;
  bool queueRunning = false;
  int queueIndex = -1;
  int64_t registeredAt = 0;  // controller clock at registration
  uint32_t lastTag = 0;
};

std::mutex registryLock;
std::map<void*, Registration>& registry() {
  static std::map<void*, Registration>* all = new std::map<void*, Registration>();
  return *all;
}

std::string idOf(void* cda) {
  Block* header = headerOf(cda);
  return header ? std::to_string(header->id) : "?";
}

bool liveCda(void* cda) {
  Block* header = headerOf(cda);
  return header && header->state == BLOCK_LIVE && static_cast<Cda*>(cda)->magic == kCdaMagic &&
         static_cast<Cda*>(cda)->initialized;
}

// The scenario's entry of a controller, kept alive while held.
struct Held {
  std::shared_ptr<const Scenario> scenario;
  const Json::Value* controller = nullptr;
  // The entry, or a null value when not listed.
  const Json::Value& value() const {
    static const Json::Value none;
    return controller ? *controller : none;
  }
};

// The entry of the CDA's controller.
Held controllerOf(void* cda) {
  Held held;
  if (!liveCda(cda)) return held;
  held.scenario = loadedScenario();
  held.controller = held.scenario->controller(static_cast<Cda*>(cda)->pci);
  return held;
}

unsigned char resultOf(const Json::Value& controller, const char* call) {
  if (!controller.isObject()) return 1;
  const Json::Value& v = controller["results"][call];
  return v.isUInt() ? static_cast<unsigned char>(v.asUInt()) : 0;
}

int64_t clockOf(const Json::Value& controller) {
  int64_t offset = controller.isObject() && controller["clockOffset"].isInt64() ? controller["clockOffset"].asInt64() : 0;
  return static_cast<int64_t>(std::time(nullptr)) + offset;
}

void put16(_ControllerEvent& e, size_t at, uint32_t v) {
  e.bytes[at] = static_cast<unsigned char>(v);
  e.bytes[at + 1] = static_cast<unsigned char>(v >> 8);
}

void put32(_ControllerEvent& e, size_t at, uint32_t v) {
  put16(e, at, v & 0xFFFF);
  put16(e, at + 2, v >> 16);
}

void stampAt(_ControllerEvent& e, int64_t epoch) {
  std::time_t t = static_cast<std::time_t>(epoch);
  std::tm local{};
  localtime_r(&t, &local);
  e.bytes[158] = static_cast<unsigned char>(local.tm_mday);
  e.bytes[159] = static_cast<unsigned char>(local.tm_mon + 1);
  put16(e, 160, static_cast<uint32_t>(local.tm_year + 1900));
  put32(e, 162, static_cast<uint32_t>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec));
}

void fillStamp(_ControllerEvent& e, const Json::Value& order, const Registration& r, int64_t now) {
  const Json::Value& stamp = order["stamp"];
  if (order["stampRelative"].isInt64()) return stampAt(e, r.registeredAt + order["stampRelative"].asInt64());
  if (stamp.isString() && stamp.asString() == "absent") return;
  if (stamp.isInt64()) return stampAt(e, stamp.asInt64());
  if (stamp.isObject()) {
    e.bytes[158] = static_cast<unsigned char>(stamp["day"].asUInt());
    e.bytes[159] = static_cast<unsigned char>(stamp["month"].asUInt());
    put16(e, 160, stamp["year"].asUInt());
    put32(e, 162, stamp["seconds"].asUInt());
    return;
  }
  stampAt(e, now);
}

_ControllerEvent buildEvent(const Json::Value& order, const Registration& r, int64_t now) {
  _ControllerEvent e;
  std::memset(&e, 0, sizeof e);
  put32(e, 0, static_cast<uint32_t>(now - r.registeredAt));
  put16(e, 4, order["class"].asUInt());
  put16(e, 6, order["subclass"].asUInt());
  put16(e, 8, order["detail"].asUInt());
  const Json::Value& data = order["data"];
  for (Json::ArrayIndex i = 0; data.isArray() && i < data.size() && i < 64; i++)
    e.bytes[10 + i] = static_cast<unsigned char>(data[i].asUInt());
  std::string message = order["message"].asString();
  std::memcpy(e.bytes + 74, message.data(), message.size() < 80 ? message.size() : 80);
  put32(e, 154, r.lastTag);
  fillStamp(e, order, r, now);
  return e;
}

// The registration the event names, copied out under the lock.
bool findTarget(const Json::Value& order, void*& cda, Registration& out, std::string& reason) {
  std::lock_guard<std::mutex> hold(registryLock);
  std::string pci = order["pci"].asString();
  for (auto& entry : registry()) {
    if (!liveCda(entry.first)) continue;
    if (!pci.empty() && pci != static_cast<Cda*>(entry.first)->pci) continue;
    if (!entry.second.queueRunning) {
      reason = "queue stopped";
      return false;
    }
    Registration& r = entry.second;
    r.lastTag = order["tag"].isUInt() ? order["tag"].asUInt() : r.lastTag + 1;
    cda = entry.first;
    out = r;
    return true;
  }
  reason = "no registered controller";
  return false;
}

void deliverFile(const std::string& folder, const std::string& name) {
  std::string path = folder + "/" + name;
  std::ifstream in(path);
  Json::Value order;
  Json::CharReaderBuilder reader;
  std::string errors;
  bool parsed = in && Json::parseFromStream(reader, in, &order, &errors) && order.isObject();
  in.close();
  std::rename(path.c_str(), (path + ".done").c_str());
  if (!parsed) return logLine("event " + name + " dropped: unreadable");
  void* cda = nullptr;
  Registration r;
  std::string reason;
  if (!findTarget(order, cda, r, reason)) return logLine("event " + name + " dropped: " + reason);
  _ControllerEvent e = buildEvent(order, r, clockOf(controllerOf(cda).value()));
  r.sink(cda, &e, r.parameter);
  // Logged once the sink has returned: a reader of the log that sees the line
  // sees everything the sink did.
  logLine("event " + name + " delivered cda=" + idOf(cda) + " tag=" + std::to_string(r.lastTag));
}

// Started by the first sink registration; sleeps until storagecore-events/
// changes (it need not exist yet) or the library is unloaded.
class EventThread {
 public:
  void start() {
    std::lock_guard<std::mutex> hold(lock);
    if (worker.joinable()) return;
    // Watching before the first look: a file dropped in between is not missed.
    watch = std::make_unique<qexSimFolderWatch>(simPath("storagecore-events"));
    worker = std::thread([this] { run(); });
  }
  ~EventThread() {
    {
      std::lock_guard<std::mutex> hold(lock);
      if (watch) watch->wake();
    }
    if (worker.joinable()) worker.join();
  }

 private:
  void run() {
    pthread_setname_np(pthread_self(), "sim-storagecore");  // the simulated host's, not the product's
    std::string folder = simPath("storagecore-events");
    do {
      for (const std::string& name : pending(folder)) deliverFile(folder, name);
    } while (watch->wait());
  }
  static std::vector<std::string> pending(const std::string& folder) {
    std::vector<std::string> names;
    DIR* d = opendir(folder.c_str());
    if (d == nullptr) return names;
    while (dirent* entry = readdir(d)) {
      std::string name = entry->d_name;
      if (name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0) names.push_back(name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
  }

  std::mutex lock;
  std::unique_ptr<qexSimFolderWatch> watch;
  std::thread worker;
};

EventThread eventThread;

}  // namespace

QEX_SC_EXPORT unsigned char SA_RegisterEventSink(void* cda, qexScEventCallback sink, void* parameter) {
  logLine("call SA_RegisterEventSink cda=" + idOf(cda) + (parameter ? " param=set" : " param=null"));
  Held held = controllerOf(cda);
  const Json::Value& controller = held.value();
  if (!controller.isObject() || sink == nullptr) return 1;
  unsigned char result = resultOf(controller, "SA_RegisterEventSink");
  if (result != 0) return result;
  {
    std::lock_guard<std::mutex> hold(registryLock);
    Registration& r = registry()[cda];
    r.sink = sink;
    r.parameter = parameter;
    r.registeredAt = clockOf(controller);
  }
  eventThread.start();
  return 0;
}

QEX_SC_EXPORT unsigned char SA_RegisterSerialLogSink(void* cda, qexScEventCallback, void*) {
  logLine("call SA_RegisterSerialLogSink cda=" + idOf(cda));
  return controllerOf(cda).value().isObject() ? 0 : 1;
}

QEX_SC_EXPORT unsigned char SA_StartEventQueue(void* cda, unsigned char index) {
  logLine("call SA_StartEventQueue cda=" + idOf(cda) + " index=" + std::to_string(index));
  Held held = controllerOf(cda);
  const Json::Value& controller = held.value();
  if (!controller.isObject()) return 1;
  unsigned char result = resultOf(controller, "SA_StartEventQueue");
  logLine("result SA_StartEventQueue cda=" + idOf(cda) + " ret=" + std::to_string(result));
  if (result != 0) return result;
  std::lock_guard<std::mutex> hold(registryLock);
  Registration& r = registry()[cda];
  r.queueRunning = true;
  r.queueIndex = index;
  return 0;
}

QEX_SC_EXPORT unsigned char SA_StopEventQueue(void* cda) {
  logLine("call SA_StopEventQueue cda=" + idOf(cda));
  Held held = controllerOf(cda);
  const Json::Value& controller = held.value();
  unsigned char result = controller.isObject() ? resultOf(controller, "SA_StopEventQueue") : 0;
  logLine("result SA_StopEventQueue cda=" + idOf(cda) + " ret=" + std::to_string(result));
  if (result != 0) return result;
  std::lock_guard<std::mutex> hold(registryLock);
  auto it = registry().find(cda);
  if (it != registry().end()) it->second.queueRunning = false;
  return 0;
}

QEX_SC_EXPORT unsigned long SA_GetControllerTime(void* cda) {
  logLine("call SA_GetControllerTime cda=" + idOf(cda));
  Held held = controllerOf(cda);
  const Json::Value& controller = held.value();
  return static_cast<unsigned long>(clockOf(controller));
}
