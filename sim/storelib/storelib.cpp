// Stand-in for Broadcom's storelib on the simulated host. It exports only
// ProcessLibCommand; its controllers come from the scenario's megaraid.json
// (read again whenever the file changes); when it asks ("logCalls": true)
// every call is appended to storelib.log as a JSON line (a request that does
// not match always is). A registration starts the event thread
// (qexSimStorelibEvents) that delivers the files dropped into
// megaraid-events/; a good unregistration ends it. The variant built with
// QEX_STORELIB_NO_ENTRY lacks the entry point.
#include "qexSimStorelib.h"
#include "qexSimStorelibEvents.h"

#include "qexSimScenarioFile.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>

namespace {
std::mutex lock;

qexSimStorelib& sim() {
  static qexSimStorelib* instance = new qexSimStorelib(simPath(""));
  return *instance;
}

std::atomic<bool> logWanted{false};

// Reloads the scenario when the file's modification time or size changed.
void refresh() {
  static qexSimScenarioFile file("megaraid.json");
  Json::Value root;
  if (!file.reloadIfChanged(root)) return;
  logWanted = root.get("logCalls", false).asBool();
  sim().setScenario(root);
}

std::mutex logLock;

void logCall(const Json::Value& note) {
  if (!logWanted && !note.isMember("mismatch")) return;
  std::lock_guard<std::mutex> held(logLock);
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  std::ofstream out(simPath("storelib.log"), std::ios::app);
  out << Json::writeString(writer, note) << "\n";
}
qexSimStorelibEvents& events() {
  static qexSimStorelibEvents* instance = new qexSimStorelibEvents(simPath("megaraid-events"), logCall);
  return *instance;
}

// Ends the event thread before the program's own objects go.
__attribute__((destructor)) void endEvents() { events().stop(); }
}  // namespace

// The event thread is started and stopped with the stand-in's lock
// released: a callback in progress may itself be waiting for that lock.
static uint32_t handle(_SL_LIB_CMD_PARAM_T* param) {
  if (!param) return qexSimStorelib::STATUS_MISMATCH;
  uint32_t status = 0;
  qexSimStorelib::Registration after;
  {
    std::lock_guard<std::mutex> held(lock);
    refresh();
    Json::Value note(Json::objectValue);
    status = sim().process(param, note);
    logCall(note);
    after = sim().registration();
  }
  bool eventCommand = param->cmdType == 0 && (param->cmd == 1 || param->cmd == 2);
  if (eventCommand && status == 0) {
    if (after.active)
      events().start(after.callback);
    else
      events().stop();
  }
  return status;
}

#ifdef QEX_STORELIB_NO_ENTRY
// The variant answers under another name only.
#define QEX_STORELIB_ENTRY ProcessLibCommandMissing
#else
#define QEX_STORELIB_ENTRY ProcessLibCommand
#endif

extern "C" __attribute__((visibility("default"))) uint32_t QEX_STORELIB_ENTRY(_SL_LIB_CMD_PARAM_T* param) {
  return handle(param);
}
