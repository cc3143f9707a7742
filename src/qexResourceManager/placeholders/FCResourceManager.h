// Placeholder of the Fibre Channel resource manager until its device class is
// built (see qexPlaceholderManager.h).
#ifndef QEX_FCRESOURCEMANAGER_H
#define QEX_FCRESOURCEMANAGER_H

#include "qexPlaceholderLoop.h"
#include "qexPlaceholderManager.h"

#include <string>
#include <vector>

class FCResourceManager : public qexPlaceholderManager {
 public:
  static FCResourceManager* getInstance();

  bool isInventoryReady(int iteration) override;
  void generateTestEvent(int eventId, std::string phyLoc);

  FCResourceManager();
  ~FCResourceManager() = default;

 private:
  static qexPlaceholderLoop loop;
};

#endif
