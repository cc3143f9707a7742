// Helpers shared by the fuzz targets: each target runs on its own simulated
// host (scripts/fuzz.sh), so files it writes go below the host root.
#ifndef QEX_FUZZ_HOST_H
#define QEX_FUZZ_HOST_H

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "qexHostRoot.h"

namespace qexFuzz {

// Replaces the file at the product path (under the host root) by the bytes;
// false when it cannot be written.
inline bool writeFile(const std::string& productPath, const uint8_t* data, size_t size) {
  const std::string path = qexHostRoot::path(productPath);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return done == size;
}

inline std::string text(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace qexFuzz

#endif
