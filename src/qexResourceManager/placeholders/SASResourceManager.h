// Placeholder of the SAS/SATA storage resource manager until its device class is
// built (see qexPlaceholderManager.h).
#ifndef QEX_SASRESOURCEMANAGER_H
#define QEX_SASRESOURCEMANAGER_H

#include "qexPlaceholderLoop.h"
#include "qexPlaceholderManager.h"

#include <string>
#include <vector>

class SASResourceManager : public qexPlaceholderManager {
 public:
  static SASResourceManager* getInstance();

  int getInventoryJsonObject2(int kind, std::vector<Json::Value>& inventory) override;
  bool isInventoryReady(int iteration) override;
  static void generateTestEvent(int eventId, std::string phyLoc, bool flag);

  SASResourceManager();
  ~SASResourceManager() = default;

 private:
  static qexPlaceholderLoop loop;
};

#endif
