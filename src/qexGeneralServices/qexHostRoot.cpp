/*
 * Maps paths to and from a host root that is read from the environment once, on first use. path
 * adds the root and unroot takes it off; both rely on isUnderRoot, so mapping a path twice adds
 * the root once.
 */
#include "qexHostRoot.h"

#include <cstdlib>
#include <cstring>

namespace qexHostRoot {

namespace {

// The prefix must end at a slash or at the end of the path: with root /sim, /sim/a is under it but
// /simple is not.
bool isUnderRoot(const std::string& p, const std::string& r) {
  return p.size() >= r.size() && p.compare(0, r.size(), r) == 0 &&
         (p.size() == r.size() || p[r.size()] == '/');
}

}  // namespace

const std::string& root() {
  static const std::string value = [] {
    const char* env = std::getenv("QEX_HOST_ROOT");
    std::string r = env ? env : "";
    while (r.size() > 1 && r.back() == '/') r.pop_back();
    if (r == "/") r.clear();
    return r;
  }();
  return value;
}

std::string path(const std::string& absolutePath) {
  const std::string& r = root();
  if (r.empty() || absolutePath.empty() || absolutePath[0] != '/') return absolutePath;
  if (absolutePath == "/dev/null" || isUnderRoot(absolutePath, r)) return absolutePath;
  return r + absolutePath;
}

std::string unroot(const std::string& hostPath) {
  const std::string& r = root();
  if (r.empty() || !isUnderRoot(hostPath, r)) return hostPath;
  std::string rest = hostPath.substr(r.size());
  return rest.empty() ? "/" : rest;
}

}  // namespace qexHostRoot

extern "C" char* qex_host_path(const char* absolutePath, char* out, size_t outSize) {
  if (absolutePath == nullptr || out == nullptr || outSize == 0) return nullptr;
  std::string p = qexHostRoot::path(absolutePath);
  // An equal size is refused too, as the terminating NUL needs a byte.
  if (p.size() >= outSize) return nullptr;
  std::memcpy(out, p.c_str(), p.size() + 1);
  return out;
}
