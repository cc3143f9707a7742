#include "qexFactory.h"

#include "FCResourceManager.h"
#include "GPUResourceManager.h"
#include "HostResourceManager.h"
#include "NICResourceManager.h"
#include "NVMeResourceManager.h"
#include "SASResourceManager.h"
#include "qexModuleNameMap.h"

#include <array>

namespace {

using Managers = std::array<qexResourceManager*, kLastResourceManagerId + 1>;

// Fetched once, in the order host, SAS, Ethernet, Fibre Channel, NVMe, GPU.
// Asked for through a function so that a call made during another unit's
// load-time initialisation finds them ready.
const Managers& managers() {
  static const Managers table = [] {
    Managers m{};
    m[MODULE_HOST_OS_INFO] = HostResourceManager::getInstance();
    m[MODULE_STORAGE_CONTROLLERS] = SASResourceManager::getInstance();
    m[MODULE_ETHERNET_DEVICES] = NICResourceManager::getInstance();
    m[MODULE_FIBRE_CHANNEL_DEVICES] = FCResourceManager::getInstance();
    m[MODULE_NVME_CONTROLLERS] = NVMeResourceManager::getInstance();
    m[MODULE_GPU_DEVICES] = GPUResourceManager::getInstance();
    return m;
  }();
  return table;
}

// Every manager object exists from library load on, enabled or not.
const Managers& loadTimeManagers = managers();

}  // namespace

qexResourceManager* qexFactory::createInstance(int id) {
  if (id < 0 || id > kLastResourceManagerId) return nullptr;
  return managers()[static_cast<size_t>(id)];
}
