// The generic storage-controller factory: walks the SCSI hosts, groups them
// into controllers by PCI identity and address, lets the registered
// controller classes and then the generic class claim new controllers, and
// removes controllers whose hosts are gone. The MegaRAID and SmartRAID
// factories derive from it.
#ifndef QEX_STORAGE_CONTROLLER_FACTORY_H
#define QEX_STORAGE_CONTROLLER_FACTORY_H

#include <sys/stat.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "IqexStorageControllerFactory.h"
#include "qexSubjectShutdownObserver.h"

class qexStorageControllerFactory : public IqexStorageControllerFactory {
 public:
  explicit qexStorageControllerFactory(std::string name);
  virtual ~qexStorageControllerFactory();
  qexStorageControllerFactory(const qexStorageControllerFactory&) = delete;
  qexStorageControllerFactory& operator=(const qexStorageControllerFactory&) = delete;

  static qexStorageControllerFactory* getInstance();

  bool initialize(ISubject* subject) override;
  int32_t discoverControllers(std::vector<IqexStorageController*>& controllers) override;
  void getControllers(uint8_t familyMask, std::vector<IqexStorageController*>& controllers) override;
  void shutdownFactory() override;
  void poll() override;
  void deleteControllers(uint8_t familyMask) override;
  std::vector<std::pair<uint32_t, uint32_t>>& getSupportedControllerModels() override;

  IqexStorageController* FindExistingController(uint32_t chipsetID, uint32_t boardID, const char* pciLocation,
                                                const char* hostPath);

 protected:
  std::vector<IqexStorageController*> controllerList;
  std::recursive_mutex factoryMutex;
  struct stat scsiHostDirStatus {};
  struct stat scsiDeviceDirStatus {};
  // Made by initialize: the factory is built while the library loads, when
  // nothing may log yet. Until then no subject is attached.
  std::unique_ptr<qexSubjectShutdownObserver> shutdownObserver;
  std::string factoryName;
  bool initialized = false;
  bool hostListFailing = false;  // the last listing of the SCSI hosts failed

  bool shutdownInitiated() const;

 private:
  // One SCSI host: to a listed controller, or to a newly claimed one.
  // True when a controller was created for a device no listed controller matched.
  bool processHost(const std::string& entry);
  // The SCSI host entries; false (logged once per episode) when they cannot be listed.
  bool listHosts(std::vector<std::string>& hosts);
  bool removeVanished();
  static bool directoryChanged(const char* path, struct stat& stored);
};

#endif
