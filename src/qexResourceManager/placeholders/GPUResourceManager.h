// Placeholder of the GPU resource manager until its device class is
// built (see qexPlaceholderManager.h). A stop does not wait for its loop.
#ifndef QEX_GPURESOURCEMANAGER_H
#define QEX_GPURESOURCEMANAGER_H

#include "qexPlaceholderLoop.h"
#include "qexPlaceholderManager.h"

#include <string>
#include <vector>

class GPUResourceManager : public qexPlaceholderManager {
 public:
  static GPUResourceManager* getInstance();

  bool isInventoryReady(int iteration) override;

  GPUResourceManager();
  ~GPUResourceManager() = default;

 private:
  static qexPlaceholderLoop loop;
};

#endif
