// Helpers of the host-side tests: the simulated host's files, the stand-in
// call log and the simulated RMC.
#ifndef HOSTSIDE_TEST_HELPERS_H
#define HOSTSIDE_TEST_HELPERS_H

#include <json/json.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qexTestHost.h"

namespace hostside {

inline std::string rooted(const std::string& path) { return qexTest::hostRoot() + path; }

inline std::string startStopPath() { return rooted("/opt/ozrqex/vital/ozrQEXStartStop.txt"); }

inline bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The host's boot time as the daemon computes it.
inline long bootTime() {
  struct sysinfo info {};
  sysinfo(&info);
  return static_cast<long>(time(nullptr)) - info.uptime;
}

// Lines of the stand-in call log that start with the tool name.
inline int countCalls(const std::string& tool) {
  std::istringstream in(qexTest::readFile(qexTest::simDir() + "/commands.log"));
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    if (line.compare(0, tool.size(), tool) == 0) ++n;
  }
  return n;
}

inline void setEsxtopFixture(const std::string& fixture, int status = 0) {
  qexTest::writeFile(qexTest::simDir() + "/commands/esxtop.index",
                     "esxtop -c /opt/ozrqex/data/esxtopconf -b -n 1\t" + fixture + "\t" + std::to_string(status) +
                         "\n");
}

// The simulated RMC on the host's IPMI device, for the test's lifetime.
class SimRmc {
 public:
  SimRmc() {
    logPath = qexTest::simDir() + "/rmc.log";
    ::unlink(logPath.c_str());
    ::mkdir(rooted("/dev").c_str(), 0755);
    const std::string device = rooted("/dev/ipmi0");
    ::unlink(device.c_str());
    const std::string program = qexTest::buildDir() + "/bin/qexSimRmc";
    const std::string scenario = qexTest::simDir() + "/rmc.json";
    pid = ::fork();
    if (pid == 0) {
      ::execl(program.c_str(), program.c_str(), "--socket", device.c_str(), "--log", logPath.c_str(), "--scenario",
              scenario.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    struct stat st {};
    for (int i = 0; i < 300; ++i) {
      if (::stat(device.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~SimRmc() {
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  SimRmc(const SimRmc&) = delete;
  SimRmc& operator=(const SimRmc&) = delete;

  // Whole commands the RMC received, in order.
  std::vector<Json::Value> commands() const {
    std::vector<Json::Value> out;
    std::istringstream in(qexTest::readFile(logPath));
    std::string line;
    Json::CharReaderBuilder builder;
    while (std::getline(in, line)) {
      Json::Value v;
      std::istringstream one(line);
      std::string errors;
      if (Json::parseFromStream(builder, one, &v, &errors) && v.isMember("name")) out.push_back(v);
    }
    return out;
  }

  // The event numbers of the "MPEventGen" commands, in order.
  std::vector<int> eventIds() const {
    std::vector<int> ids;
    for (const Json::Value& c : commands()) {
      if (c["name"].asString() != "MPEventGen") continue;
      Json::Value event;
      std::istringstream in(c["payload"].asString());
      std::string errors;
      Json::CharReaderBuilder builder;
      if (Json::parseFromStream(builder, in, &event, &errors) && event.isObject() && event.isMember("ID")) {
        ids.push_back(event["ID"].asInt());
      } else {
        ids.push_back(-1);
      }
    }
    return ids;
  }

 private:
  pid_t pid = -1;
  std::string logPath;
};

}  // namespace hostside

#endif
