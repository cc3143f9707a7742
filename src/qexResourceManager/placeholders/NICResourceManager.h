// Placeholder of the Ethernet resource manager until its device class is
// built (see qexPlaceholderManager.h).
#ifndef QEX_NICRESOURCEMANAGER_H
#define QEX_NICRESOURCEMANAGER_H

#include "qexPlaceholderLoop.h"
#include "qexPlaceholderManager.h"

#include <string>
#include <vector>

class NICResourceManager : public qexPlaceholderManager {
 public:
  static NICResourceManager* getInstance();

  bool isInventoryReady(int iteration) override;
  void generateTestEvent(int eventId, std::string phyLoc);

  NICResourceManager();
  ~NICResourceManager() = default;

 private:
  static qexPlaceholderLoop loop;
};

#endif
