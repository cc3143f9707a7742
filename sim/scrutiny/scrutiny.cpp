// Stand-in for Broadcom's Scrutiny library on the simulated host. It exports
// only the nine entries the product binds; its devices come from the
// scenario's megaraid.json (read again whenever the file changes) and every
// call is appended to scrutiny.log as a JSON line. The variant built with
// QEX_SCRUTINY_NO_ISTWI lacks the I2C entry.
#include "qexSimScrutiny.h"

#include "qexSimScenarioFile.h"

#include <cstdlib>
#include <fstream>
#include <mutex>

namespace {
std::mutex lock;

// Destroyed when the product unloads the library.
qexSimScrutiny& sim() {
  static qexSimScrutiny instance;
  return instance;
}

// Reloads the scenario when the file's modification time or size changed.
void refresh() {
  static qexSimScenarioFile file("megaraid.json");
  Json::Value root;
  if (file.reloadIfChanged(root)) sim().setScenario(root);
}

template <typename Call>
_SCRUTINY_STATUS handle(Call call) {
  std::unique_lock<std::mutex> held(lock);
  refresh();
  Json::Value note(Json::objectValue);
  _SCRUTINY_STATUS status = call(note);
  note["status"] = status;
  if (!sim().knobs().get("quiet", false).asBool()) {
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    std::ofstream out(simPath("scrutiny.log"), std::ios::app);
    out << Json::writeString(writer, note) << "\n";
  }
  return status;
}
}  // namespace

#define QEX_EXPORT extern "C" __attribute__((visibility("default")))

QEX_EXPORT _SCRUTINY_STATUS ScrutinyInitialize() {
  return handle([](Json::Value& n) { return sim().initialize(n); });
}
QEX_EXPORT _SCRUTINY_STATUS ScrutinyGetLibraryVersion(uint32_t* version) {
  return handle([&](Json::Value& n) { return sim().libraryVersion(version, n); });
}
QEX_EXPORT _SCRUTINY_STATUS ScrutinyInitializeLogging(__SCRUTINY_DEBUG_LOGGER*) {
  return handle([](Json::Value& n) {
    n["call"] = "ScrutinyInitializeLogging";
    return _SCRUTINY_STATUS(0);
  });
}
QEX_EXPORT _SCRUTINY_STATUS ScrutinyDiscoverDevices(uint32_t mode, __SCRUTINY_DISCOVERY_PARAMS* params) {
  return handle([&](Json::Value& n) { return sim().discover(mode, params, n); });
}
QEX_EXPORT _SCRUTINY_STATUS ScrutinyGetDeviceCount(uint32_t* count) {
  return handle([&](Json::Value& n) { return sim().deviceCount(count, n); });
}
QEX_EXPORT _SCRUTINY_STATUS ScrutinyGetDeviceInfo(uint32_t index, uint32_t size, _SCRUTINY_DEVICE_INFO* record) {
  return handle([&](Json::Value& n) { return sim().deviceInfo(index, size, record, n); });
}
QEX_EXPORT _SCRUTINY_STATUS ScrutinyExit() {
  return handle([](Json::Value& n) { return sim().exit(n); });
}
QEX_EXPORT _SCRUTINY_STATUS ScrutinyControllerDcmdPassthrough(uint32_t* device, _SCRUTINY_DCMD_PASSTHROUGH* p) {
  return handle([&](Json::Value& n) { return sim().dcmd(device, p, n); });
}
#ifndef QEX_SCRUTINY_NO_ISTWI
QEX_EXPORT _SCRUTINY_STATUS ScrutinyControllerToolboxIstwiReadWrite(uint32_t* device, _SCRUTINY_ISTWI_REQUEST* r,
                                                                    __SCRUTINY_IOC_STATUS* ioc) {
  return handle([&](Json::Value& n) { return sim().istwi(device, r, ioc, n); });
}
#endif
