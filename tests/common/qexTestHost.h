// Helpers for tests that run on the simulated host assembled by the test
// runner (QEX_SIM_DIR is the assembled scenario, QEX_HOST_ROOT its root).
#ifndef QEX_TEST_HOST_H
#define QEX_TEST_HOST_H

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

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

}  // namespace qexTest

#endif
