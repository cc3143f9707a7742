// Helpers for tests that run on the simulated host assembled by the test
// runner (QEX_SIM_DIR is the assembled scenario, QEX_HOST_ROOT its root).
#ifndef QEX_TEST_HOST_H
#define QEX_TEST_HOST_H

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace qexTest {

inline std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}
inline std::string simDir() { return env("QEX_SIM_DIR"); }
inline std::string hostRoot() { return env("QEX_HOST_ROOT"); }
inline std::string sourceDir() { return env("QEX_SOURCE_DIR"); }
inline std::string buildDir() { return env("QEX_BUILD_DIR"); }

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Waits until cond holds, looking every 20 ms for up to seconds; whether it
// held.
inline bool waitFor(const std::function<bool()>& cond, double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return cond();
}

// The descriptors of this process open on path that a program it runs would
// inherit (no close-on-exec), as "fd N" each; "no descriptor" when none is
// open on it at all; "" when every one is close-on-exec.
inline std::string closeOnExecMisses(const std::string& path) {
  std::string misses;
  int found = 0;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return "no /proc/self/fd";
  while (struct dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    char target[4096] = {};
    ssize_t n = ::readlink(("/proc/self/fd/" + name).c_str(), target, sizeof target - 1);
    if (n <= 0 || std::string(target, static_cast<size_t>(n)) != path) continue;
    ++found;
    const int flags = ::fcntl(std::stoi(name), F_GETFD);
    if (flags < 0 || (flags & FD_CLOEXEC) == 0) misses += "fd " + name + " ";
  }
  ::closedir(dir);
  return found == 0 ? "no descriptor on " + path : misses;
}

}  // namespace qexTest

#endif
