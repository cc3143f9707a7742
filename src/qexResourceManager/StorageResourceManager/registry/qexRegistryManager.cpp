/*
 * Holds the process's registry lists and enters controller classes into theirs. The class list is
 * a function-local static, built on first use, so static objects in other units can register
 * during load whatever their order.
 */
#include "qexRegistryManager.h"

#include <algorithm>

template class qexRegistryManager<IqexStorageControllerFactory*>;

std::vector<_QEX_STORAGE_CONTROLLER_CLASS_METADATA>&
qexRegistryManager<_QEX_STORAGE_CONTROLLER_CLASS_METADATA>::_registryList() {
  static std::vector<_QEX_STORAGE_CONTROLLER_CLASS_METADATA> __registryList;
  return __registryList;
}

qexRegistryManager<_QEX_STORAGE_CONTROLLER_CLASS_METADATA>::qexRegistryManager(
    _QEX_STORAGE_CONTROLLER_CLASS_METADATA record) {
  std::vector<_QEX_STORAGE_CONTROLLER_CLASS_METADATA>& list = _registryList();
  // The old record goes first, so registering A again in A, B, C gives B, C, A. The new record is
  // moved from only after its name has been compared.
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const _QEX_STORAGE_CONTROLLER_CLASS_METADATA& r) {
                              return r.className == record.className;
                            }),
             list.end());
  list.push_back(std::move(record));
}
