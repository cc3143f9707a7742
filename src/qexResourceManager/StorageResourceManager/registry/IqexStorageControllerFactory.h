// The interface through which the SAS resource manager drives every
// storage-controller factory. Factories are process-lifetime singletons and
// are never deleted through it.
#ifndef IQEX_STORAGE_CONTROLLER_FACTORY_H
#define IQEX_STORAGE_CONTROLLER_FACTORY_H

#include "IqexStorageController.h"
#include "ISubject.h"

#include <cstdint>
#include <utility>
#include <vector>

class IqexStorageControllerFactory {
 public:
  // Attaches to the manager's shutdown subject (may be null) and prepares.
  virtual bool initialize(ISubject* subject) = 0;
  // Finds the controllers; each handed out carries a reference for the caller.
  // 0 on success, negative on failure.
  virtual int32_t discoverControllers(std::vector<IqexStorageController*>& controllers) = 0;
  // The controllers whose family flags meet the mask (0xFF: all), each with a reference.
  virtual void getControllers(uint8_t familyMask, std::vector<IqexStorageController*>& controllers) = 0;
  virtual void shutdownFactory() = 0;
  virtual void poll() = 0;
  virtual void deleteControllers(uint8_t familyMask) = 0;
  // (chipset ID, board ID) pairs this factory handles; board 0: any board.
  virtual std::vector<std::pair<uint32_t, uint32_t>>& getSupportedControllerModels() = 0;

 protected:
  ~IqexStorageControllerFactory() = default;
};

#endif
