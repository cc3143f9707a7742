#include "qexStorageControllerFactoryRegistrar.h"

#include "qexRegistryManager.h"

#include <algorithm>

namespace {
// Rank of each listed factory, index for index with the factory list.
std::vector<int>& ranks() {
  static std::vector<int> list;
  return list;
}
}  // namespace

qexStorageControllerFactoryRegistrar::qexStorageControllerFactoryRegistrar(int rank,
                                                                         IqexStorageControllerFactory* factory) {
  std::vector<IqexStorageControllerFactory*>& factories = qexRegistryManager<IqexStorageControllerFactory*>::_registryList();
  if (!factory || std::find(factories.begin(), factories.end(), factory) != factories.end()) return;
  std::vector<int>& order = ranks();
  // Entries made without a registrar count as rank 0.
  order.resize(factories.size(), 0);
  size_t at = static_cast<size_t>(std::upper_bound(order.begin(), order.end(), rank) - order.begin());
  factories.insert(factories.begin() + static_cast<long>(at), factory);
  order.insert(order.begin() + static_cast<long>(at), rank);
}
