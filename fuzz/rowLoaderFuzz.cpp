// The I/O-matrix plug-in's row loader: any text as the decoded data file.
// The plug-in is opened once by its bare name, as the product opens it.
#include <dlfcn.h>

#include <cstdlib>
#include <set>

#include "IioMatrixLoader.h"
#include "fuzzHost.h"

namespace {

struct Plugin {
  Plugin() {
    void* handle = dlopen("libiocatalog.so", RTLD_NOW | RTLD_GLOBAL);
    if (handle == nullptr) abort();  // a broken fuzz set-up, not a finding
    create = reinterpret_cast<qexCreateIOMatrixLoaderFn>(dlsym(handle, "createObject"));
    destroy = reinterpret_cast<qexDestroyIOMatrixLoaderFn>(dlsym(handle, "destroyObject"));
    if (create == nullptr || destroy == nullptr) abort();
  }
  qexCreateIOMatrixLoaderFn create = nullptr;
  qexDestroyIOMatrixLoaderFn destroy = nullptr;
};

// Row objects can sit under several keys: each is freed once.
void release(qexIODeviceMap& map) {
  std::set<qexIODevice*> objects;
  for (auto& entry : map) objects.insert(entry.second);
  for (qexIODevice* object : objects) delete object;
  map.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Plugin plugin;
  qexIODeviceMap map;
  IioMatrixLoader* loader = plugin.create();
  if (loader == nullptr) return 0;
  loader->loadIOMatrixMapfromCSV(qexFuzz::text(data, size), map);
  plugin.destroy(loader);
  release(map);
  return 0;
}
