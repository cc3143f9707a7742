/*
 * Turns JSON files dropped into a folder into controller events and hands them to a callback on a
 * worker thread. start() sets the callback and launches run(), which alternates between
 * deliverPending() and sleeping on the folder watch; build() converts each parsed file. Progress
 * is kept in the file names: a handled file gains a suffix that later passes skip. The delivery
 * mutex covers the target and is held through the callback, which is how stop() waits for one in
 * progress.
 */
#include "qexSimStorelibEvents.h"

#include "qexSimFolderWatch.h"

#include <dirent.h>
#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

bool endsWith(const std::string& s, const char* tail) {
  size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

std::vector<std::string> pendingFiles(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    // Skipping .done and .bad keeps handled files from being delivered again; .tmp lets a writer
    // finish a file before renaming it into view.
    if (name.empty() || name[0] == '.' || endsWith(name, ".tmp") || endsWith(name, ".done") || endsWith(name, ".bad"))
      continue;
    names.push_back(name);
  }
  closedir(d);
  // readdir gives no useful order. The sort compares characters, so "10.json" comes before
  // "2.json"; pad the numbers when order matters.
  std::sort(names.begin(), names.end());
  return names;
}

bool integer(const Json::Value& v, int64_t low, int64_t high, int64_t& out) {
  if (v.isString()) {
    char* end = nullptr;
    // Base 0 takes hex as well as decimal: "0x10" gives 16. Trailing characters, as in "12a", are
    // refused.
    long long parsed = std::strtoll(v.asCString(), &end, 0);
    if (!end || *end) return false;
    out = parsed;
  } else if (v.isIntegral()) {
    out = v.asInt64();
  } else {
    return false;
  }
  return out >= low && out <= high;
}

// Reads an optional numeric key into field.
template <typename T>
bool field(const Json::Value& file, const char* key, int64_t low, int64_t high, T& target, std::string& why) {
  // An absent key succeeds and leaves the target as it was, which is zero after the memset in
  // build().
  if (!file.isMember(key)) return true;
  int64_t value = 0;
  if (!integer(file[key], low, high, value)) {
    why = std::string("\"") + key + "\" is not a number in range";
    return false;
  }
  target = static_cast<T>(value);
  return true;
}

bool arguments(const Json::Value& args, uint8_t (&bytes)[QEX_MR_EVT_ARGS], std::string& why) {
  if (args.isNull()) return true;
  if (!args.isArray()) {
    why = "\"args\" is not a list";
    return false;
  }
  for (const Json::Value& a : args) {
    int64_t at = 0, width = 0, value = 0;
    // The end is checked as well as the offset: [92, 4, v] just fits in 96 bytes, while [94, 4, v]
    // would end at 98 and is refused.
    if (!a.isArray() || a.size() != 3 || !integer(a[0], 0, QEX_MR_EVT_ARGS - 1, at) || !integer(a[1], 1, 4, width) ||
        width == 3 || at + width > static_cast<int64_t>(QEX_MR_EVT_ARGS) ||
        !integer(a[2], 0, 0xFFFFFFFFLL, value)) {
      why = "an argument is not [offset, width 1/2/4, value] inside the 96 bytes";
      return false;
    }
    // Lowest byte first, whatever the host's byte order: [0, 2, 258] stores 2 at offset 0 and 1 at
    // offset 1.
    for (int64_t i = 0; i < width; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
  }
  return true;
}

}  // namespace

bool qexSimStorelibEvents::build(const Json::Value& file, _SL_EVENT_DETAIL_T& event, std::string& why) {
  std::memset(&event, 0, sizeof event);
  if (!file.isObject()) {
    why = "not a JSON object";
    return false;
  }
  if (!file.isMember("code")) {
    why = "no \"code\"";
    return false;
  }
  _MR_EVT_DETAIL& d = event.evtDetail;
  // The chain stops at the first bad key, so why names that one.
  if (!field(file, "status", 0, 0xFFFF, event.status, why) || !field(file, "controller", 0, 0xFFFFFFFFLL, event.ctrlId, why) ||
      !field(file, "seq", 0, 0xFFFFFFFFLL, d.seqNum, why) || !field(file, "time", 0, 0xFFFFFFFFLL, d.timeStamp, why) ||
      !field(file, "code", 0, 0xFFFFFFFFLL, d.code, why) || !field(file, "locale", 0, 0xFFFF, d.locale, why) ||
      !field(file, "class", -128, 127, d.eventClass, why) || !field(file, "argType", 0, 255, d.argType, why) ||
      !arguments(file["args"], d.args, why))
    return false;
  const Json::Value& text = file["description"];
  if (!text.isNull() && !text.isString()) {
    why = "\"description\" is not a text";
    return false;
  }
  std::string description = text.asString();
  bool unterminated = file["unterminated"].asBool();
  if (description.size() > QEX_MR_EVT_DESCRIPTION - (unterminated ? 0 : 1)) {
    why = "\"description\" does not fit the 128-byte field";
    return false;
  }
  // Filling with X leaves no zero byte after an unterminated text, which may use all 128 bytes;
  // otherwise the limit is 127 and the zero fill terminates it.
  std::memset(d.description, unterminated ? 'X' : 0, sizeof d.description);
  std::memcpy(d.description, description.data(), description.size());
  return true;
}

struct qexSimStorelibEvents::Watch : qexSimFolderWatch {
  using qexSimFolderWatch::qexSimFolderWatch;
};

qexSimStorelibEvents::qexSimStorelibEvents(std::string folder, Log log)
    : dir(std::move(folder)), logLine(std::move(log)) {}

qexSimStorelibEvents::~qexSimStorelibEvents() { stop(); }

void qexSimStorelibEvents::start(qexAENCallbackFn callback) {
  {
    std::lock_guard<std::mutex> held(delivery);
    target = callback;
  }
  if (running.exchange(true)) return;
  // The old thread must be gone before watch is replaced, since run() holds a reference to it;
  // assigning over a joinable std::thread would also terminate the program.
  if (worker.joinable()) worker.join();
  // Watching before the first look: a file dropped in between is not missed.
  watch = std::make_unique<Watch>(dir);
  worker = std::thread([this] { run(); });
}

void qexSimStorelibEvents::stop() {
  {
    std::lock_guard<std::mutex> held(delivery);
    running = false;
    target = nullptr;
    if (watch) watch->wake();
  }
  if (worker.joinable() && worker.get_id() != std::this_thread::get_id()) worker.join();
}

void qexSimStorelibEvents::run() {
  pthread_setname_np(pthread_self(), "sim-storelib");  // the simulated host's, not the product's
  Watch& folder = *watch;
  while (running) {
    deliverPending();
    if (!folder.wait()) break;
  }
}

void qexSimStorelibEvents::deliverPending() {
  for (const std::string& name : pendingFiles(dir)) {
    std::string path = dir + "/" + name;
    std::ifstream in(path);
    Json::Value file;
    Json::CharReaderBuilder reader;
    std::string errors, why;
    _SL_EVENT_DETAIL_T event;
    bool good = Json::parseFromStream(reader, in, &file, &errors) ? build(file, event, why) : (why = errors, false);
    in.close();
    Json::Value note(Json::objectValue);
    note["event"] = name;
    if (!good) {
      // Renamed first, so the reason is appended to the file under its new name.
      std::rename(path.c_str(), (path + ".bad").c_str());
      std::ofstream(path + ".bad", std::ios::app) << "\n// " << why << "\n";
      note["bad"] = why;
      logLine(note);
      continue;
    }
    std::lock_guard<std::mutex> held(delivery);
    // Checked again under the lock, because stop() may have run while the file was being parsed.
    // The file keeps its name, so a later start() can still deliver it.
    if (!running || !target) return;
    uint16_t status = target(&event);
    std::rename(path.c_str(), (path + ".done").c_str());
    note["code"] = event.evtDetail.code;
    note["returned"] = status;
    logLine(note);
  }
}
