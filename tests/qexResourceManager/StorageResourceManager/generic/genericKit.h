// Helpers of the generic controller tests: a notifier sink that records
// what the controller code asks of the SAS resource manager, and edits of
// the simulated host's files.
#ifndef QEX_GENERIC_KIT_H
#define QEX_GENERIC_KIT_H

#include <json/json.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "qexInventoryBase.h"
#include "qexStorageNotifier.h"
#include "qexTestHost.h"

namespace qexTest {

struct RecordedEvent {
  int id;
  std::string location;
  bool service;
  Json::Value data;
};

// The events recorded so far. The controllers' event threads append while
// the test waits for them, so every access is locked and elements come out
// as copies; iterate (begin/end) only once no event thread runs.
class RecordedEvents {
 public:
  void push_back(RecordedEvent e) {
    std::lock_guard<std::mutex> hold(lock);
    items.push_back(std::move(e));
  }
  size_t size() const {
    std::lock_guard<std::mutex> hold(lock);
    return items.size();
  }
  bool empty() const { return size() == 0; }
  void clear() {
    std::lock_guard<std::mutex> hold(lock);
    items.clear();
  }
  RecordedEvent operator[](size_t i) const {
    std::lock_guard<std::mutex> hold(lock);
    return items.at(i);
  }
  std::vector<RecordedEvent> snapshot() const {
    std::lock_guard<std::mutex> hold(lock);
    return items;
  }
  std::vector<RecordedEvent>::const_iterator begin() const { return items.begin(); }
  std::vector<RecordedEvent>::const_iterator end() const { return items.end(); }

 private:
  mutable std::mutex lock;
  std::vector<RecordedEvent> items;
};

class NotifierRecorder {
 public:
  NotifierRecorder() {
    qexStorageNotifierSink s;
    s.event = [this](int id, const std::string& loc, bool service, qexInventoryBase& item) {
      events.push_back({id, loc, service, item.getVariableData()});
    };
    s.eventWithoutLocation = [this](int id, bool service, qexInventoryBase& item) {
      events.push_back({id, "", service, item.getVariableData()});
    };
    s.invalidate = [this] { invalidations++; };
    s.pushOnBuild = [this] { pushes++; };
    s.modelSupported = [this](uint32_t chipset, uint32_t board) {
      for (const auto& m : otherModels)
        if (m.first == chipset && (m.second == 0 || m.second == board)) return true;
      return false;
    };
    saved = qexStorageNotifier::setSink(s);
  }
  ~NotifierRecorder() { qexStorageNotifier::setSink(saved); }
  NotifierRecorder(const NotifierRecorder&) = delete;
  NotifierRecorder& operator=(const NotifierRecorder&) = delete;

  std::vector<int> ids() const {
    std::vector<int> out;
    for (const auto& e : events.snapshot()) out.push_back(e.id);
    return out;
  }
  void clear() {
    events.clear();
    invalidations = pushes = 0;
  }

  RecordedEvents events;
  std::atomic<int> invalidations{0}, pushes{0};
  std::vector<std::pair<uint32_t, uint32_t>> otherModels;

 private:
  qexStorageNotifierSink saved;
};

// A file of the simulated host, put back as it was when the edit ends.
class HostFileEdit {
 public:
  HostFileEdit(const std::string& rootedPath, const std::string& text)
      : path(hostRoot() + rootedPath), before(readFile(path)) {
    writeFile(path, text);
  }
  ~HostFileEdit() { writeFile(path, before); }
  HostFileEdit(const HostFileEdit&) = delete;
  HostFileEdit& operator=(const HostFileEdit&) = delete;

 private:
  std::string path, before;
};

// A drive model of the scenario with one text replaced, put back afterwards.
class DriveModelEdit {
 public:
  DriveModelEdit(const std::string& model, const std::string& from, const std::string& to)
      : path(simDir() + "/drives/" + model), before(readFile(path)) {
    std::string text = before;
    size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    found = at != std::string::npos;
    writeFile(path, text);
  }
  ~DriveModelEdit() { writeFile(path, before); }
  DriveModelEdit(const DriveModelEdit&) = delete;
  DriveModelEdit& operator=(const DriveModelEdit&) = delete;
  bool found;

 private:
  std::string path, before;
};

}  // namespace qexTest

#endif
