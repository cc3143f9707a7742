// Test helper: what the product wrote to the main log of the simulated host
// since a mark.
#ifndef QEX_TEST_IO_MATRIX_LOG_H
#define QEX_TEST_IO_MATRIX_LOG_H

#include <string>

#include "qexTestHost.h"

namespace qexTest {

class logWatch {
 public:
  logWatch() : m_mark(text().size()) {}
  std::string since() const {
    const std::string all = text();
    return all.size() > m_mark ? all.substr(m_mark) : std::string();
  }
  bool has(const std::string& chunk) const { return since().find(chunk) != std::string::npos; }

 private:
  static std::string text() { return readFile(hostRoot() + "/var/log/ozrqex/qex.log"); }
  std::string::size_type m_mark;
};

}  // namespace qexTest

#endif
