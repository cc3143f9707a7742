// Placeholder of the NVMe resource manager until its device class is
// built: it does the least its contract needs. It is ready at once with an
// empty inventory, answers isRunning true without waiting, its loop only
// waits for the stop request, and a stop returns at once when the loop
// never started.
#ifndef QEX_NVMERESOURCEMANAGER_H
#define QEX_NVMERESOURCEMANAGER_H

#include "qexPlaceholderLoop.h"
#include "qexResourceManager.h"

#include <string>
#include <vector>

class NVMeResourceManager : public qexResourceManager {
 public:
  static NVMeResourceManager* getInstance();

  void cacheBuild() override;
  void stopResourceManagerJob() override;
  void init() override;
  void startInventory() override;
  int getInventoryJsonObject(std::vector<Json::Value>& inventory) override;
  int getInventoryJsonObject2(int kind, std::vector<Json::Value>& inventory) override;
  bool isRunning() override;
  bool isInventoryReady(int iteration) override;
  static void generateTestEvent(int eventId, std::string phyLoc, bool flag);

  NVMeResourceManager();
  ~NVMeResourceManager() = default;

 private:
  static qexPlaceholderLoop loop;
};

#endif
