// Helpers for tests that run on the simulated host assembled by the test
// runner (QEX_SIM_DIR is the assembled scenario, QEX_HOST_ROOT its root).
#ifndef QEX_TEST_HOST_H
#define QEX_TEST_HOST_H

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

}  // namespace qexTest

#endif
