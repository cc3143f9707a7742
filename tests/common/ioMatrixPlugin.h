// Test helper: the I/O-matrix plug-in opened by its bare name (found through
// the loader's search path, as the product opens it), and rows for it.
#ifndef QEX_TEST_IO_MATRIX_PLUGIN_H
#define QEX_TEST_IO_MATRIX_PLUGIN_H

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IioMatrixLoader.h"

namespace qexTest {

class ioMatrixPlugin {
 public:
  ioMatrixPlugin() {
    handle = dlopen("libiocatalog.so", RTLD_NOW | RTLD_GLOBAL);
    if (handle == nullptr) return;
    create = reinterpret_cast<qexCreateIOMatrixLoaderFn>(dlsym(handle, "createObject"));
    destroy = reinterpret_cast<qexDestroyIOMatrixLoaderFn>(dlsym(handle, "destroyObject"));
  }
  ~ioMatrixPlugin() {
    clear();
    if (handle != nullptr) dlclose(handle);
  }
  bool ready() const { return handle != nullptr && create != nullptr && destroy != nullptr; }

  // Runs the plug-in's loader on the text; the objects are freed by clear().
  int load(const std::string& text) {
    clear();
    IioMatrixLoader* loader = create();
    const int rc = loader->loadIOMatrixMapfromCSV(text, map);
    destroy(loader);
    return rc;
  }
  void clear() {
    for (auto it = map.begin(); it != map.end(); ++it) {
      bool seen = false;
      for (auto e = map.begin(); e != it; ++e) seen = seen || e->second == it->second;
      if (!seen) delete it->second;
    }
    map.clear();
  }
  qexIODevice* find(const std::string& key) const {
    auto it = map.find(key);
    return it == map.end() ? nullptr : it->second;
  }

  void* handle = nullptr;
  qexCreateIOMatrixLoaderFn create = nullptr;
  qexDestroyIOMatrixLoaderFn destroy = nullptr;
  qexIODeviceMap map;
};

// A row of 14 columns; `changes` replaces columns by number.
inline std::string ioRow(std::vector<std::pair<int, std::string>> changes = {}) {
  std::vector<std::string> c = {"8086", "1572", "8086", "0007", "", "", "PN-1", "Model X", "1",
                                "PART-1", "SPARE-1", "NIC", "", "Code"};
  for (const auto& ch : changes) c[ch.first] = ch.second;
  std::string row;
  for (size_t i = 0; i < c.size(); ++i) row += (i ? "\t" : "") + c[i];
  return row;
}

}  // namespace qexTest

#endif
