// Enters a controller factory into the factory list at load time. The rank
// fixes the factory's place whatever the order in which the units load:
// generic first, then MegaRAID, then SmartRAID. Define one as a static object
// in the factory's own unit, with the factory's singleton.
#ifndef QEX_STORAGE_CONTROLLER_FACTORY_REGISTRAR_H
#define QEX_STORAGE_CONTROLLER_FACTORY_REGISTRAR_H

#include "IqexStorageControllerFactory.h"

enum qexStorageFactoryRank : int {
  QEX_FACTORY_RANK_GENERIC = 10,
  QEX_FACTORY_RANK_MEGARAID = 20,
  QEX_FACTORY_RANK_SMARTRAID = 30,
};

class qexStorageControllerFactoryRegistrar {
 public:
  // A factory already in the list stays where it is.
  qexStorageControllerFactoryRegistrar(int rank, IqexStorageControllerFactory* factory);
};

#endif
