// A resource manager that records what the job manager asks of it: its init
// waits for its stop request, as a real manager's loop does.
#ifndef HOSTSIDE_COUNTING_MANAGER_H
#define HOSTSIDE_COUNTING_MANAGER_H

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "qexResourceManager.h"

namespace hostside {

// Gives job manager tests a resource manager whose lifecycle leaves a trace in one shared list of
// strings. For id 3, init writes "init 3" and blocks its thread until a stop from another thread
// writes "stop 3" and sets the flag; init then writes "exit 3" and returns. The test waits for a
// number of entries, then picks them out by prefix. Managers hold the journal by reference, so it
// must outlive them.
class Journal {
 public:
  void add(const std::string& entry) {
    std::lock_guard<std::mutex> g(m);
    entries.push_back(entry);
    cv.notify_all();
  }
  std::vector<std::string> take() {
    std::lock_guard<std::mutex> g(m);
    return entries;
  }
  bool waitFor(size_t count) {
    std::unique_lock<std::mutex> l(m);
    // Gives up after ten seconds and returns false, so a manager that does not start fails the
    // test instead of hanging it.
    return cv.wait_for(l, std::chrono::seconds(10), [&] { return entries.size() >= count; });
  }
  // The entries that start with the prefix, without it.
  std::vector<std::string> with(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& e : take()) {
      if (e.compare(0, prefix.size(), prefix) == 0) out.push_back(e.substr(prefix.size()));
    }
    return out;
  }

 private:
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> entries;
};

class CountingManager : public qexResourceManager {
 public:
  CountingManager(int id, Journal& journal) : id(std::to_string(id)), journal(journal) {}
  void cacheBuild() override {}
  void stopResourceManagerJob() override {
    journal.add("stop " + id);
    std::lock_guard<std::mutex> g(m);
    stopped = true;
    cv.notify_all();
  }
  void init() override {
    journal.add("init " + id);
    std::unique_lock<std::mutex> l(m);
    // The flag is not cleared again, so a stop that arrives before this wait still ends init.
    cv.wait(l, [this] { return stopped; });
    journal.add("exit " + id);
  }
  void startInventory() override {}
  int getInventoryJsonObject(std::vector<Json::Value>&) override { return 0; }
  bool isRunning() override { return true; }
  bool isInventoryReady(int) override { return true; }

 private:
  std::string id;
  Journal& journal;
  std::mutex m;
  std::condition_variable cv;
  bool stopped = false;
};

}  // namespace hostside

#endif
