// Base of the resource managers whose device class is not built yet: it does
// the least their contract needs. A placeholder is ready at once with an
// empty inventory, answers isRunning true without waiting, its loop only
// waits for the stop request, and a stop returns at once when the loop
// never started.
#ifndef QEX_PLACEHOLDER_MANAGER_H
#define QEX_PLACEHOLDER_MANAGER_H

#include "qexPlaceholderLoop.h"
#include "qexResourceManager.h"

#include <vector>

class qexPlaceholderManager : public qexResourceManager {
 public:
  void cacheBuild() override;
  void stopResourceManagerJob() override;
  void init() override;
  void startInventory() override;
  int getInventoryJsonObject(std::vector<Json::Value>& inventory) override;
  bool isRunning() override;

 protected:
  // `loop` is the manager class's own; waitOnStop: a stop also waits until
  // a running loop has ended.
  qexPlaceholderManager(qexPlaceholderLoop& loop, bool waitOnStop);
  ~qexPlaceholderManager() = default;

 private:
  qexPlaceholderLoop& m_loop;
  const bool m_waitOnStop;
};

#endif
