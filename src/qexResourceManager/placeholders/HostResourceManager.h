// Placeholder of the host resource manager until its device class is
// built: it does the least its contract needs. It is ready at once with an
// empty inventory, answers isRunning true without waiting, its loop only
// waits for the stop request, and a stop returns at once when the loop
// never started.
#ifndef QEX_HOSTRESOURCEMANAGER_H
#define QEX_HOSTRESOURCEMANAGER_H

#include "qexPlaceholderLoop.h"
#include "qexResourceManager.h"

#include <string>
#include <vector>

class HostResourceManager : public qexResourceManager {
 public:
  static HostResourceManager* getInstance();

  void cacheBuild() override;
  void stopResourceManagerJob() override;
  void init() override;
  void startInventory() override;
  int getInventoryJsonObject(std::vector<Json::Value>& inventory) override;
  bool isRunning() override;
  bool isInventoryReady(int iteration) override;
  void generateTestEvent(int eventId);

  HostResourceManager();
  ~HostResourceManager() = default;

 private:
  static qexPlaceholderLoop loop;
};

#endif
