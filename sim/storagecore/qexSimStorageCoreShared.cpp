#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <mutex>
#include <thread>

#include "qexSimScenarioFile.h"
#include "qexSimStorageCore.h"

namespace qexSimStorageCore {

namespace {
std::mutex logLock;
}  // namespace

std::string simDir() {
  const char* dir = std::getenv("QEX_SIM_DIR");
  return dir ? dir : ".";
}

std::shared_ptr<const Json::Value> sharedScenario() {
  static std::mutex cacheLock;
  static std::string cachedText;
  static std::shared_ptr<const Json::Value> cached;
  static struct stat cachedStat {};
  struct stat now {};
  bool stated = ::stat(simPath("storagecore.json").c_str(), &now) == 0;
  {
    std::lock_guard<std::mutex> hold(cacheLock);
    if (cached && stated && (*cached).get("static", false).asBool() && now.st_ino == cachedStat.st_ino &&
        now.st_size == cachedStat.st_size && now.st_mtim.tv_sec == cachedStat.st_mtim.tv_sec &&
        now.st_mtim.tv_nsec == cachedStat.st_mtim.tv_nsec)
      return cached;
  }
  std::ifstream in(simPath("storagecore.json"), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::lock_guard<std::mutex> hold(cacheLock);
  cachedStat = now;
  if (cached && text == cachedText) return cached;
  auto root = std::make_shared<Json::Value>(Json::objectValue);
  Json::CharReaderBuilder reader;
  std::string errors;
  std::istringstream stream(text);
  if (!in || !Json::parseFromStream(reader, stream, root.get(), &errors) || !root->isObject())
    *root = Json::Value(Json::objectValue);
  cachedText = text;
  cached = root;
  return cached;
}

Json::Value scenario() { return *sharedScenario(); }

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
