// Hands out the process's one physical-location interface, chosen by
// platform family on the first call and kept for the life of the process.
#ifndef QEX_PHYS_LOC_FACTORY_H
#define QEX_PHYS_LOC_FACTORY_H

#include <atomic>
#include <mutex>
#include <string>

#include "qexPhysLocInterface.h"

class qexPhysLocFactory {
 public:
  using GetInstanceFunction = qexPhysLocInterface* (*)(std::string libraryPath);

  qexPhysLocFactory() = delete;

  // Never null; callers keep the pointer and never delete it.
  static qexPhysLocInterface* getPhysLocInterface();

  // Makes an interface with getInstance(libraryPath); the mock, with two
  // warnings, when that throws a qexPhysLocInterfaceException.
  static qexPhysLocInterface* initializePhysLocInterface(GetInstanceFunction getInstance, std::string libraryPath,
                                                         std::string label);

  // Written once, under factoryLock; read without it.
  static std::atomic<qexPhysLocInterface*> pllInterface;
  static std::mutex factoryLock;
};

#endif
