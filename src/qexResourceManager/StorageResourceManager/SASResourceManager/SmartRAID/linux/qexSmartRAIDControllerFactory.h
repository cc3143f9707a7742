// The factory of SmartRAID controllers: asks the storage-core library which
// controllers exist at every discovery pass, keeps one controller object per
// controller while it is seen (matched by library PCI location and serial
// number), claims new ones and performs removal processing on vanished ones.
#ifndef QEX_SMARTRAID_CONTROLLER_FACTORY_H
#define QEX_SMARTRAID_CONTROLLER_FACTORY_H

#include <set>
#include <string>
#include <vector>

#include "qexSmartRAIDController.h"
#include "qexStorageControllerFactory.h"

class qexSmartRAIDControllerFactory : public qexStorageControllerFactory {
 public:
  static qexSmartRAIDControllerFactory* getInstance();

  int32_t discoverControllers(std::vector<IqexStorageController*>& controllers) override;
  using qexStorageControllerFactory::getControllers;
  void poll() override {}
  std::vector<std::pair<uint32_t, uint32_t>>& getSupportedControllerModels() override;

  // Every SmartRAID controller, each with a reference for the caller.
  virtual void getControllers(std::vector<IqexStorageController*>& controllers);
  // Clears the detected mark of every listed controller; the caller holds the lock.
  void resetControllerDetection();

 protected:
  qexSmartRAIDControllerFactory() : qexStorageControllerFactory("SR_FACTORY") {}
  ~qexSmartRAIDControllerFactory() override = default;

  bool libraryInitialized = false;

 private:
  // True when the record belongs to a listed controller (now marked detected).
  bool markExisting(SCI_CONTROLLER_METADATA* record);
  // True when a new controller was claimed for the record and listed.
  bool claim(SCI_CONTROLLER_METADATA* record);
  // Takes the controllers that this pass did not find out of the list, with
  // the list's reference, into gone; true when there are any. A controller
  // that the library listed but could not read in this pass (unread: PCI
  // locations, "" for one not known) is not gone: it stays, with nothing
  // raised.
  bool removeUndetected(const std::vector<std::string>& unread, std::vector<IqexStorageController*>& gone);
  // Removal processing of controllers taken out of the list; without the
  // factory's lock.
  void processRemovals(const std::vector<IqexStorageController*>& gone);
  // Whether an undetected controller is kept for this pass; logged once per
  // run of passes in which it cannot be read.
  bool keptUnread(qexSmartRAIDController* sr, const std::vector<std::string>& unread,
                  const std::set<const void*>& keptBefore);

  // Controllers kept unread in the last pass, all still listed (only
  // compared, never used).
  std::set<const void*> unreadKept;
};

#endif
