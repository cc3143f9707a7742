// Factory of the MegaRAID controller objects: one per controller serial
// number that storelib reports; objects whose controller is no longer
// reported are removed.
#ifndef QEX_MEGARAID_CONTROLLER_FACTORY_H
#define QEX_MEGARAID_CONTROLLER_FACTORY_H

#include "qexStorageControllerFactory.h"

#include <atomic>

class qexMegaRAIDControllerFactory : public qexStorageControllerFactory {
 public:
  static qexMegaRAIDControllerFactory& getInstance();
  qexMegaRAIDControllerFactory();

  int32_t discoverControllers(std::vector<IqexStorageController*>& out) override;
  void shutdownFactory() override;
  void poll() override;
  std::vector<std::pair<uint32_t, uint32_t>>& getSupportedControllerModels() override;
  using qexStorageControllerFactory::getControllers;
  void getControllers(std::vector<IqexStorageController*>& out);
  void resetControllerDetection();

  static std::atomic<bool> isLSILibLoaded;
  static std::atomic<bool> isScrutinyInitialized;

 private:
  void refreshScrutiny();
  // Adds a new object for a storelib record, marked detected.
  void addController(uint32_t controllerId, const std::string& serial);
};

#endif
