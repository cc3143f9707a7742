// A resource manager that hands out canned lists, for tests and benchmarks
// of the aggregator.
#ifndef QEX_CANNED_MANAGER_H
#define QEX_CANNED_MANAGER_H

#include <map>
#include <vector>

#include "qexResourceManager.h"

namespace qexTest {

class CannedManager : public qexResourceManager {
 public:
  void cacheBuild() override {}
  void stopResourceManagerJob() override {}
  void init() override {}
  void startInventory() override {}
  int getInventoryJsonObject(std::vector<Json::Value>& out) override {
    out.insert(out.end(), plain.begin(), plain.end());
    return 0;
  }
  int getInventoryJsonObject2(int kind, std::vector<Json::Value>& out) override {
    auto it = byKind.find(kind);
    if (it != byKind.end()) out.insert(out.end(), it->second.begin(), it->second.end());
    return kindResult;
  }
  bool isRunning() override { return true; }
  bool isInventoryReady(int iteration) override { return markReadiness(iteration); }

  std::vector<Json::Value> plain;
  std::map<int, std::vector<Json::Value>> byKind;
  // What getInventoryJsonObject2 answers: 0 current lists, 1 the previous copy.
  int kindResult = 0;
};

}  // namespace qexTest

#endif
