// The factory of SmartRAID controllers: asks the storage-core library which
// controllers exist at every discovery pass, keeps one controller object per
// controller while it is seen (matched by library PCI location and serial
// number), claims new ones and performs removal processing on vanished ones.
#ifndef QEX_SMARTRAID_CONTROLLER_FACTORY_H
#define QEX_SMARTRAID_CONTROLLER_FACTORY_H

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "IqexStorageControllerFactory.h"
#include "qexSmartRAIDController.h"
#include "qexSubjectShutdownObserver.h"

class qexSmartRAIDControllerFactory : public IqexStorageControllerFactory {
 public:
  static qexSmartRAIDControllerFactory* getInstance();

  bool initialize(ISubject* subject) override;
  int32_t discoverControllers(std::vector<IqexStorageController*>& controllers) override;
  void getControllers(uint8_t familyMask, std::vector<IqexStorageController*>& controllers) override;
  void shutdownFactory() override;
  void poll() override {}
  void deleteControllers(uint8_t familyMask) override;
  std::vector<std::pair<uint32_t, uint32_t>>& getSupportedControllerModels() override;

  // Every SmartRAID controller, each with a reference for the caller.
  virtual void getControllers(std::vector<IqexStorageController*>& controllers);
  // Clears the detected mark of every listed controller; the caller holds the lock.
  void resetControllerDetection();

 protected:
  qexSmartRAIDControllerFactory() = default;
  virtual ~qexSmartRAIDControllerFactory() = default;

  std::vector<IqexStorageController*> controllerList;
  std::recursive_mutex factoryMutex;
  std::unique_ptr<qexSubjectShutdownObserver> shutdownObserver;
  bool initialized = false;
  bool libraryInitialized = false;

 private:
  // True when the record belongs to a listed controller (now marked detected).
  bool markExisting(SCI_CONTROLLER_METADATA* record);
  // True when a new controller was claimed for the record and listed.
  bool claim(SCI_CONTROLLER_METADATA* record);
  // True when a controller was removed.
  bool removeUndetected();
};

#endif
