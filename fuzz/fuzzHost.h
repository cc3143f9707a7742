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

// Replaces the file at the absolute path by the bytes; false when it cannot
// be written. The file is overwritten and then cut to its new length rather
// than opened with O_TRUNC: ext4 flushes a file truncated to zero when it is
// closed, which costs a millisecond or more per input.
inline bool writeHostFile(const std::string& path, const uint8_t* data, size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const bool whole = done == size && ::ftruncate(fd, static_cast<off_t>(size)) == 0;
  ::close(fd);
  return whole;
}

// The same for a product path (taken below the host root).
inline bool writeFile(const std::string& productPath, const uint8_t* data, size_t size) {
  return writeHostFile(qexHostRoot::path(productPath), data, size);
}

inline std::string text(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace qexFuzz

#endif
