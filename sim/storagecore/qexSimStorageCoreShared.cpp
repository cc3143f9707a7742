/*
 * Keeps one parsed copy of storagecore.json for the whole process and shares it with callers
 * through reference-counted pointers, so a reload never pulls the data from under a call in
 * progress. Log lines go through the same cached scenario, because its logCalls flag decides
 * whether ordinary lines are written. The remaining helpers find a block's header from its data
 * pointer and hold a call back, either for a set time or while a file exists.
 */
#include <sys/stat.h>

#include <chrono>
#include <ctime>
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

// The variable is read on each call, and the current directory serves when it is unset.
std::string simDir() {
  const char* dir = std::getenv("QEX_SIM_DIR");
  return dir ? dir : ".";
}

namespace {

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// A file's time stamp comes from a clock that may lag by a tick: a file last
// changed this close before it was read may change again with the same stamp.
bool settledBefore(const struct stat& st, const struct timespec& read) {
  // Both times are compared in nanoseconds with a 50 ms margin: a file changed at 10.000 s and
  // read at 10.040 s is unsettled, while one read at 10.051 s is settled.
  int64_t changed = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
  return changed + 50000000LL < read.tv_sec * 1000000000LL + read.tv_nsec;
}

// Unreadable, malformed or non-object input yields an empty scenario, not a null pointer. byPci
// points into root, so both live in the same shared object; for a repeated PCI text the first
// controller wins.
std::shared_ptr<const Scenario> parse(const std::string& text, bool readable) {
  auto loaded = std::make_shared<Scenario>();
  Json::CharReaderBuilder reader;
  std::string errors;
  std::istringstream stream(text);
  if (!readable || !Json::parseFromStream(reader, stream, &loaded->root, &errors) || !loaded->root.isObject())
    loaded->root = Json::Value(Json::objectValue);
  const Json::Value& list = loaded->root["controllers"];
  for (Json::ArrayIndex i = 0; list.isArray() && i < list.size(); i++)
    if (list[i].isObject()) loaded->byPci.emplace(list[i]["pci"].asString(), &list[i]);
  loaded->logCalls = loaded->root.get("logCalls", false).asBool();
  return loaded;
}

}  // namespace

const Json::Value* Scenario::controller(const std::string& pci) const {
  auto found = byPci.find(pci);
  return found == byPci.end() ? nullptr : found->second;
}

// Stats the file first and reads it only when the stamp differs or is too fresh to rely on. The
// lock is not held during the read, so two threads may both read the file.
std::shared_ptr<const Scenario> loadedScenario() {
  static std::mutex cacheLock;
  static std::string cachedText;
  static std::shared_ptr<const Scenario> cached;
  static struct stat cachedStat {};
  static struct timespec cachedAt {};
  struct stat now {};
  bool stated = ::stat(simPath("storagecore.json").c_str(), &now) == 0;
  {
    std::lock_guard<std::mutex> hold(cacheLock);
    if (cached && stated && sameFile(now, cachedStat) && settledBefore(now, cachedAt)) return cached;
  }
  struct timespec readAt {};
  // Taken before the read, so a change made while reading counts as unsettled and forces another
  // read next time.
  clock_gettime(CLOCK_REALTIME, &readAt);
  std::ifstream in(simPath("storagecore.json"), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::lock_guard<std::mutex> hold(cacheLock);
  cachedStat = now;
  cachedAt = readAt;
  // Unchanged text keeps the existing object, which saves a parse after a mere touch of the file.
  if (cached && text == cachedText) return cached;
  cachedText = text;
  cached = parse(text, static_cast<bool>(in));
  return cached;
}

std::shared_ptr<const Json::Value> sharedScenario() {
  std::shared_ptr<const Scenario> loaded = loadedScenario();
  // The aliasing constructor points at root but shares ownership of the whole Scenario.
  return std::shared_ptr<const Json::Value>(loaded, &loaded->root);
}

// Returns a deep copy that stays independent of the cache.
Json::Value scenario() { return *sharedScenario(); }

void logLine(const std::string& line) {
  // Lines that begin with "ERROR" are written even when logCalls is off.
  if (line.compare(0, 5, "ERROR") != 0 && !loadedScenario()->logCalls) return;
  std::lock_guard<std::mutex> hold(logLock);
  std::ofstream out(simPath("storagecore.log"), std::ios::app);
  out << line << "\n";
}

const Json::Value* controllerAt(const Json::Value& root, uint32_t index) {
  const Json::Value& list = root["controllers"];
  if (!list.isArray() || index >= list.size() || !list[index].isObject()) return nullptr;
  return &list[index];
}

// The header lies directly before the data, so the pointer must have readable memory in front of
// it. A freed block still passes, and callers must check its state themselves.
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
  // Polls every 100 ms for at most 600 rounds, so a file that is never removed holds the call for
  // about 60 seconds.
  for (int i = 0; i < 600 && std::ifstream(path).good(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

}  // namespace qexSimStorageCore
