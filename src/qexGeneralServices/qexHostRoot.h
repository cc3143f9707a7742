// Where the product's absolute paths live.
//
// On an ESXi host every path is used as written. On the simulated host the
// environment variable QEX_HOST_ROOT names a folder that stands for "/", as
// in a chroot, and every absolute path the product opens or writes into a
// command line is taken below it. This is the only place that reads the
// variable.
#ifndef QEX_HOST_ROOT_H
#define QEX_HOST_ROOT_H

#include <stddef.h>

#ifdef __cplusplus
#include <string>

namespace qexHostRoot {

// The host root: "" on a real host, else the folder without a trailing "/".
const std::string& root();

// The path as this host sees it. Relative paths, "/dev/null" and paths that
// already lie under the host root come back unchanged.
std::string path(const std::string& absolutePath);

// The inverse: a path under the host root as the product names it.
std::string unroot(const std::string& hostPath);

}  // namespace qexHostRoot

extern "C" {
#endif

// C form of qexHostRoot::path: writes the host's path into out (size outSize)
// and returns out, or NULL when it does not fit.
char* qex_host_path(const char* absolutePath, char* out, size_t outSize);

#ifdef __cplusplus
}
#endif

#endif
