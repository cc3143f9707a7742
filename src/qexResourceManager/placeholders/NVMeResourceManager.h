// Placeholder of the NVMe resource manager until its device class is
// built (see qexPlaceholderManager.h).
#ifndef QEX_NVMERESOURCEMANAGER_H
#define QEX_NVMERESOURCEMANAGER_H

#include "qexPlaceholderLoop.h"
#include "qexPlaceholderManager.h"

#include <string>
#include <vector>

class NVMeResourceManager : public qexPlaceholderManager {
 public:
  static NVMeResourceManager* getInstance();

  int getInventoryJsonObject2(int kind, std::vector<Json::Value>& inventory) override;
  bool isInventoryReady(int iteration) override;
  static void generateTestEvent(int eventId, std::string phyLoc, bool flag);

  NVMeResourceManager();
  ~NVMeResourceManager() = default;

 private:
  static qexPlaceholderLoop loop;
};

#endif
