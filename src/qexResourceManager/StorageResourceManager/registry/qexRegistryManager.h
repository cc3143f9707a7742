// Process-wide registries of the storage code: the controller classes that
// may claim a controller before the generic class does, and the controller
// factories that the SAS resource manager drives. One list per element type
// for the whole process: the lists are defined in the core library, so a
// loaded module that names them reaches the same object.
#ifndef QEX_REGISTRY_MANAGER_H
#define QEX_REGISTRY_MANAGER_H

#include "IqexStorageControllerFactory.h"
#include "qexStorageController.h"

#include <string>
#include <vector>

// Registration record of a controller class.
struct _QEX_STORAGE_CONTROLLER_CLASS_METADATA {
  std::string className;
  bool (*claimDevice)(uint32_t chipsetID, uint32_t boardID, std::string& pciLocation, bool firstPass,
                      qexStorageController** out);
  void (*refreshVendorInterfaceCache)(ISubject* subject);
};

template <typename T>
class qexRegistryManager {
 public:
  static std::vector<T>& _registryList() {
    static std::vector<T> __registryList;
    return __registryList;
  }
};

// Constructing one registers a controller class: a record of the same name
// (case matters) is replaced and the new one goes to the end. Define one as a
// static object in the class's own unit.
template <>
class qexRegistryManager<_QEX_STORAGE_CONTROLLER_CLASS_METADATA> {
 public:
  explicit qexRegistryManager(_QEX_STORAGE_CONTROLLER_CLASS_METADATA record);
  static std::vector<_QEX_STORAGE_CONTROLLER_CLASS_METADATA>& _registryList();
};

extern template class qexRegistryManager<IqexStorageControllerFactory*>;

#endif
