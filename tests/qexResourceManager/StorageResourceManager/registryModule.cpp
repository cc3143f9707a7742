// A loadable module that registers a controller class and a factory at load
// time, as the vendor classes do, and tells where it found the lists.
#include "qexRegistryManager.h"
#include "qexStorageControllerFactoryRegistrar.h"

namespace {

bool claimNothing(uint32_t, uint32_t, std::string&, bool, qexStorageController** out) {
  *out = nullptr;
  return false;
}
void refreshNothing(ISubject*) {}

qexRegistryManager<_QEX_STORAGE_CONTROLLER_CLASS_METADATA> registration(
    {"moduleClass", claimNothing, refreshNothing});

}  // namespace

extern "C" void* registryModuleClassList() {
  return &qexRegistryManager<_QEX_STORAGE_CONTROLLER_CLASS_METADATA>::_registryList();
}

extern "C" void* registryModuleFactoryList() {
  return &qexRegistryManager<IqexStorageControllerFactory*>::_registryList();
}
