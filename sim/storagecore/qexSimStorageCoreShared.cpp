#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include "qexSimStorageCore.h"

namespace qexSimStorageCore {

namespace {
std::string simPath(const char* file) {
  const char* dir = std::getenv("QEX_SIM_DIR");
  return std::string(dir ? dir : ".") + "/" + file;
}
std::mutex logLock;
}  // namespace

std::string simDir() {
  const char* dir = std::getenv("QEX_SIM_DIR");
  return dir ? dir : ".";
}

Json::Value scenario() {
  std::ifstream in(simPath("storagecore.json"));
  Json::Value root;
  Json::CharReaderBuilder reader;
  std::string errors;
  if (!in || !Json::parseFromStream(reader, in, &root, &errors) || !root.isObject())
    return Json::Value(Json::objectValue);
  return root;
}

void logLine(const std::string& line) {
  std::lock_guard<std::mutex> hold(logLock);
  std::ofstream out(simPath("storagecore.log"), std::ios::app);
  out << line << "\n";
}

const Json::Value* controllerAt(const Json::Value& root, uint32_t index) {
  const Json::Value& list = root["controllers"];
  if (!list.isArray() || index >= list.size() || !list[index].isObject()) return nullptr;
  return &list[index];
}

Block* headerOf(void* data) {
  if (data == nullptr) return nullptr;
  Block* block = static_cast<Block*>(data) - 1;
  return block->magic == kBlockMagic ? block : nullptr;
}

void delayFor(const Json::Value& knobs, const char* call) {
  if (!knobs.isObject()) return;
  const Json::Value& ms = knobs[call];
  if (ms.isUInt()) std::this_thread::sleep_for(std::chrono::milliseconds(ms.asUInt()));
}

void holdWhile(const std::string& file) {
  if (file.empty() || file.find('/') != std::string::npos) return;
  std::string path = simPath(file.c_str());
  for (int i = 0; i < 600 && std::ifstream(path).good(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

}  // namespace qexSimStorageCore
