// Stand-in for the NVIDIA management library on the simulated host. It
// exports the entry points the product's GPU binding calls; its GPUs and its
// failures come from the scenario's nvml.json, read afresh at every call:
//   {"init": 0, "shutdown": 0, "countResult": 0, "count": 2,
//    "gpus": [{"busId": "0000:AF:00.0", "name": "Tesla T4", "serial": "...",
//              "maxClock": 1590, "delayMs": 0, "holdWhile": "FILE",
//              "busIdUnterminated": false,
//              "handleResult": 0, "pciInfoResult": 0, "nameResult": 0,
//              "serialResult": 0, "clockResult": 0}]}
// ("count" defaults to the number of GPUs; a *Result other than 0 makes that
// call fail with it; the handle lookup sleeps delayMs and waits, for at most a
// minute, while the file holdWhile exists in the scenario folder). Every call is appended to nvml.log as a JSON line.
// It never writes past the buffer length or record it is given.
// Variants leave out an entry point: QEX_NVML_NO_INIT, QEX_NVML_NO_ERROR_STRING,
// QEX_NVML_NO_SERIAL.
#include <json/json.h>

#include "qexSimScenarioFile.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "qexNvmlTypes.h"

#define NVML_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::mutex logLock;

Json::Value scenario() {
  std::ifstream in(simPath("nvml.json"));
  Json::Value root;
  Json::CharReaderBuilder reader;
  std::string errors;
  if (!in || !Json::parseFromStream(reader, in, &root, &errors) || !root.isObject()) return Json::Value(Json::objectValue);
  return root;
}

// One line of the call log; a text call also records the length it was given.
nvmlReturn_t logged(const char* call, nvmlReturn_t result, int index = -1, long length = -1) {
  Json::Value line(Json::objectValue);
  line["call"] = call;
  line["result"] = static_cast<int>(result);
  if (index >= 0) line["index"] = index;
  if (length >= 0) line["length"] = static_cast<Json::Int64>(length);
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  std::lock_guard<std::mutex> hold(logLock);
  std::ofstream out(simPath("nvml.log"), std::ios::app);
  out << Json::writeString(writer, line) << "\n";
  return result;
}

nvmlReturn_t knob(const Json::Value& object, const char* name) {
  const Json::Value& v = object[name];
  return v.isInt() ? static_cast<nvmlReturn_t>(v.asInt()) : NVML_SUCCESS;
}

unsigned int deviceCount(const Json::Value& root) {
  const Json::Value& count = root["count"];
  if (count.isUInt()) return count.asUInt();
  return root["gpus"].isArray() ? root["gpus"].size() : 0;
}

nvmlDevice_t handleOf(unsigned int index) {
  return reinterpret_cast<nvmlDevice_t>(static_cast<uintptr_t>(index) + 1);
}

// The scenario's entry of a handle this library gave out; null when none.
const Json::Value* gpuOf(const Json::Value& root, nvmlDevice_t device) {
  uintptr_t raw = reinterpret_cast<uintptr_t>(device);
  const Json::Value& gpus = root["gpus"];
  if (raw == 0 || !gpus.isArray() || raw - 1 >= gpus.size()) return nullptr;
  return &gpus[static_cast<Json::ArrayIndex>(raw - 1)];
}

int indexOf(nvmlDevice_t device) { return static_cast<int>(reinterpret_cast<uintptr_t>(device)) - 1; }

// Copies text into length bytes: with a terminator when it fits, cut to
// exactly length bytes without one when it does not.
void copyText(const std::string& text, char* out, unsigned int length) {
  size_t n = std::min<size_t>(text.size(), length);
  std::memcpy(out, text.data(), n);
  if (n < length) out[n] = '\0';
}

nvmlReturn_t textCall(const char* call, nvmlDevice_t device, char* out, unsigned int length, const char* field,
                      const char* failKnob) {
  Json::Value root = scenario();
  const Json::Value* gpu = gpuOf(root, device);
  if (gpu == nullptr || out == nullptr) return logged(call, NVML_ERROR_INVALID_ARGUMENT, indexOf(device), length);
  nvmlReturn_t fail = knob(*gpu, failKnob);
  if (fail != NVML_SUCCESS) return logged(call, fail, indexOf(device), length);
  copyText((*gpu)[field].asString(), out, length);
  return logged(call, NVML_SUCCESS, indexOf(device), length);
}

}  // namespace

#ifndef QEX_NVML_NO_INIT
NVML_EXPORT nvmlReturn_t nvmlInit(void) { return logged("nvmlInit", knob(scenario(), "init")); }
#endif

NVML_EXPORT nvmlReturn_t nvmlShutdown(void) { return logged("nvmlShutdown", knob(scenario(), "shutdown")); }

#ifndef QEX_NVML_NO_ERROR_STRING
NVML_EXPORT const char* nvmlErrorString(nvmlReturn_t result) {
  switch (result) {
    case NVML_SUCCESS: return "Success";
    case NVML_ERROR_UNINITIALIZED: return "Uninitialized";
    case NVML_ERROR_INVALID_ARGUMENT: return "Invalid Argument";
    case NVML_ERROR_NOT_SUPPORTED: return "Not Supported";
    case NVML_ERROR_NO_PERMISSION: return "Insufficient Permissions";
    case NVML_ERROR_NOT_FOUND: return "Not Found";
    case NVML_ERROR_INSUFFICIENT_SIZE: return "Insufficient Size";
    case NVML_ERROR_DRIVER_NOT_LOADED: return "Driver Not Loaded";
    case NVML_ERROR_TIMEOUT: return "Timeout";
    case NVML_ERROR_GPU_IS_LOST: return "GPU is lost";
    default: return "Unknown Error";
  }
}
#endif

NVML_EXPORT nvmlReturn_t nvmlDeviceGetCount(unsigned int* deviceCount) {
  Json::Value root = scenario();
  if (deviceCount == nullptr) return logged("nvmlDeviceGetCount", NVML_ERROR_INVALID_ARGUMENT);
  nvmlReturn_t fail = knob(root, "countResult");
  if (fail != NVML_SUCCESS) return logged("nvmlDeviceGetCount", fail);
  *deviceCount = ::deviceCount(root);
  return logged("nvmlDeviceGetCount", NVML_SUCCESS);
}

NVML_EXPORT nvmlReturn_t nvmlDeviceGetHandleByIndex(unsigned int index, nvmlDevice_t* device) {
  Json::Value root = scenario();
  const char* call = "nvmlDeviceGetHandleByIndex";
  if (device == nullptr || index >= ::deviceCount(root) || !root["gpus"].isArray() || index >= root["gpus"].size()) {
    return logged(call, NVML_ERROR_INVALID_ARGUMENT, static_cast<int>(index));
  }
  const Json::Value& gpu = root["gpus"][index];
  int delay = gpu["delayMs"].isInt() ? gpu["delayMs"].asInt() : 0;
  if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  if (gpu["holdWhile"].isString()) {
    const std::string hold = simPath(gpu["holdWhile"].asCString());
    for (int i = 0; i < 6000 && std::ifstream(hold).good(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  nvmlReturn_t fail = knob(gpu, "handleResult");
  if (fail != NVML_SUCCESS) return logged(call, fail, static_cast<int>(index));
  *device = handleOf(index);
  return logged(call, NVML_SUCCESS, static_cast<int>(index));
}

NVML_EXPORT nvmlReturn_t nvmlDeviceGetPciInfo(nvmlDevice_t device, nvmlPciInfo_t* pci) {
  Json::Value root = scenario();
  const char* call = "nvmlDeviceGetPciInfo";
  const Json::Value* gpu = gpuOf(root, device);
  if (gpu == nullptr || pci == nullptr) return logged(call, NVML_ERROR_INVALID_ARGUMENT, indexOf(device));
  nvmlReturn_t fail = knob(*gpu, "pciInfoResult");
  if (fail != NVML_SUCCESS) return logged(call, fail, indexOf(device));
  std::memset(pci, 0, sizeof *pci);
  // Letters right behind the bus-id field show any read past it.
  pci->domain = 0x41414141u;
  pci->pciDeviceId = 0x41414141u;
  std::string busId = (*gpu)["busId"].asString();
  if ((*gpu)["busIdUnterminated"].asBool()) {
    busId.resize(sizeof pci->busId, 'F');
    std::memcpy(pci->busId, busId.data(), sizeof pci->busId);
  } else {
    copyText(busId.substr(0, sizeof pci->busId - 1), pci->busId, sizeof pci->busId);
  }
  return logged(call, NVML_SUCCESS, indexOf(device));
}

NVML_EXPORT nvmlReturn_t nvmlDeviceGetName(nvmlDevice_t device, char* name, unsigned int length) {
  return textCall("nvmlDeviceGetName", device, name, length, "name", "nameResult");
}

#ifndef QEX_NVML_NO_SERIAL
NVML_EXPORT nvmlReturn_t nvmlDeviceGetSerial(nvmlDevice_t device, char* serial, unsigned int length) {
  return textCall("nvmlDeviceGetSerial", device, serial, length, "serial", "serialResult");
}
#endif

NVML_EXPORT nvmlReturn_t nvmlDeviceGetMaxClockInfo(nvmlDevice_t device, nvmlClockType_t type, unsigned int* clock) {
  Json::Value root = scenario();
  const char* call = "nvmlDeviceGetMaxClockInfo";
  const Json::Value* gpu = gpuOf(root, device);
  if (gpu == nullptr || clock == nullptr || type != NVML_CLOCK_GRAPHICS) {
    return logged(call, NVML_ERROR_INVALID_ARGUMENT, indexOf(device));
  }
  nvmlReturn_t fail = knob(*gpu, "clockResult");
  if (fail != NVML_SUCCESS) return logged(call, fail, indexOf(device));
  *clock = (*gpu)["maxClock"].asUInt();
  return logged(call, NVML_SUCCESS, indexOf(device));
}
