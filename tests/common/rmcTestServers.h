// Two RMCs for the tests, both on the simulated host's /dev/ipmi0 socket:
// an in-process one that records every raw request and answers as the test
// says, and the qexSimRmc program, started and stopped by a fixture.
#ifndef RMC_TEST_SERVERS_H
#define RMC_TEST_SERVERS_H

#include "qexTestHost.h"

#include <json/json.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace rmcTest {

inline std::string devicePath() { return qexTest::hostRoot() + "/dev/ipmi0"; }

inline int listenAt(const std::string& path) {
  ::mkdir((qexTest::hostRoot() + "/dev").c_str(), 0755);
  ::unlink(path.c_str());
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0) return -1;
  return fd;
}

// In-process RMC. answer(request) gives the reply packet; an empty reply
// means silence.
class FakeRmc {
 public:
  using Packet = std::vector<uint8_t>;
  explicit FakeRmc(std::function<Packet(const Packet&, size_t)> answer) : m_answer(std::move(answer)) {
    m_listener = listenAt(devicePath());
    m_thread = std::thread([this] { serve(); });
  }
  ~FakeRmc() {
    m_stop = true;
    m_thread.join();
    ::close(m_listener);
    ::unlink(devicePath().c_str());
  }
  std::vector<Packet> requests() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_requests;
  }

 private:
  void serve() {
    std::vector<int> clients;
    while (!m_stop) {
      std::vector<pollfd> fds{{m_listener, POLLIN, 0}};
      for (int c : clients) fds.push_back({c, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        int c = ::accept(m_listener, nullptr, nullptr);
        if (c >= 0) clients.push_back(c);
      }
      for (size_t i = 1; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        uint8_t buf[512];
        ssize_t n = ::recv(fds[i].fd, buf, sizeof buf, 0);
        if (n <= 0) continue;
        Packet req(buf, buf + n);
        size_t index;
        {
          std::lock_guard<std::mutex> g(m_mutex);
          m_requests.push_back(req);
          index = m_requests.size() - 1;
        }
        Packet reply = m_answer(req, index);
        if (!reply.empty()) ::send(fds[i].fd, reply.data(), reply.size(), MSG_NOSIGNAL);
      }
    }
    for (int c : clients) ::close(c);
  }

  std::function<Packet(const Packet&, size_t)> m_answer;
  int m_listener = -1;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
  std::mutex m_mutex;
  std::vector<Packet> m_requests;
};

// The qexSimRmc program serving the host's socket, its log in the scenario.
class SimRmc {
 public:
  explicit SimRmc(std::vector<std::string> extra = {}) {
    logPath = qexTest::simDir() + "/rmc.log";
    scenarioPath = qexTest::simDir() + "/rmc.json";
    ::unlink(logPath.c_str());
    ::mkdir((qexTest::hostRoot() + "/dev").c_str(), 0755);
    ::unlink(devicePath().c_str());
    std::vector<std::string> args = {qexTest::buildDir() + "/bin/qexSimRmc", "--socket", devicePath(), "--log",
                                     logPath, "--scenario", scenarioPath};
    args.insert(args.end(), extra.begin(), extra.end());
    m_pid = ::fork();
    if (m_pid == 0) {
      // A test process that ends without its destructors (a hang cut
      // short) takes its RMC with it.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    struct stat st;
    for (int i = 0; i < 200; ++i) {
      if (::stat(devicePath().c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~SimRmc() {
    ::kill(m_pid, SIGTERM);
    int status;
    ::waitpid(m_pid, &status, 0);
  }
  // The log's entries, in order.
  std::vector<Json::Value> entries() const {
    std::vector<Json::Value> out;
    std::istringstream in(qexTest::readFile(logPath));
    std::string line;
    Json::CharReaderBuilder b;
    while (std::getline(in, line)) {
      Json::Value v;
      std::string errs;
      std::istringstream ls(line);
      if (Json::parseFromStream(b, ls, &v, &errs)) out.push_back(v);
    }
    return out;
  }
  // The commands (entries with a name and a payload) of the log.
  std::vector<Json::Value> commands() const {
    std::vector<Json::Value> out;
    for (auto& e : entries())
      if (e.isMember("payload")) out.push_back(e);
    return out;
  }
  void setScenario(const std::string& json) const { qexTest::writeFile(scenarioPath, json); }

  std::string logPath, scenarioPath;

 private:
  pid_t m_pid = -1;
};

using qexTest::waitFor;

}  // namespace rmcTest

#endif
