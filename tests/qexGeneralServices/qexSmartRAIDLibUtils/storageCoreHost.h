// Test helpers for the storage-core binding on the simulated host: the
// stand-ins' scenario file and call log, and the product's log.
#ifndef QEX_TEST_STORAGE_CORE_HOST_H
#define QEX_TEST_STORAGE_CORE_HOST_H

#include <dlfcn.h>

#include <sstream>
#include <string>
#include <vector>

#include "qexTestHost.h"

namespace qexTest {

inline std::string scLogPath() { return simDir() + "/storagecore.log"; }
inline std::string scLog() { return readFile(scLogPath()); }
inline void setControllers(const std::string& controllersJson, const std::string& extra = "") {
  writeFile(simDir() + "/storagecore.json", "{\"logCalls\": true, " + extra + "\"controllers\": [" + controllersJson + "]}");
}
inline std::string productLog() { return readFile(hostRoot() + "/var/log/ozrqex/qex.log"); }

inline int countOf(const std::string& text, const std::string& chunk) {
  int n = 0;
  for (size_t at = text.find(chunk); at != std::string::npos; at = text.find(chunk, at + 1)) n++;
  return n;
}

// Live blocks of the stand-in's allocator after its last allocation or free.
inline int liveBlocks() {
  std::string log = scLog();
  size_t at = log.rfind("live=");
  return at == std::string::npos ? 0 : std::stoi(log.substr(at + 5));
}

// Whether the process has the library loaded now.
inline bool loaded(const char* library) {
  void* h = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

// A controller of the stand-in: a SmartRAID 3154-8i unless the fields say otherwise.
inline std::string controller(const std::string& pci, const std::string& serial, const std::string& more = "") {
  return "{\"pci\": \"" + pci + "\", \"serial\": \"" + serial +
         "\", \"pciValue1\": \"0x9005028F\", \"pciValue2\": \"0x90050807\", \"firmware\": \"3.21\", \"build\": 7" +
         (more.empty() ? "" : ", " + more) + "}";
}

}  // namespace qexTest

#endif
