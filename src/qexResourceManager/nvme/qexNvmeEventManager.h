// Turns a health change of an NVMe adapter into one controller event and
// one drive event. Keeps no state; called from the NVMe manager's poll.
#ifndef QEX_NVME_EVENT_MANAGER_H
#define QEX_NVME_EVENT_MANAGER_H

#include <string>

#include "qexNVMeDiskInfo.h"
#include "qexNvmeSmartInfo.h"
#include "qexStorageControllerInfo.h"

class qexNvmeEventManager {
 public:
  static qexNvmeEventManager* getInstance();

  // True when the reading's health differs from the controller's; raises
  // the events of a qualifying transition.
  bool trackStatusChange(qexStorageControllerInfo controller, qexNVMeDiskInfo drive, qexNvmeSmartInfo reading);
  void analyzeAndGenerateEvent(qexStorageControllerInfo controller, qexNVMeDiskInfo drive, qexNvmeSmartInfo reading);
  // The event numbers and service flag of the transition; false (outputs
  // untouched) when it raises nothing.
  bool fetchPropertiesToGenerateEvent(const qexStorageControllerInfo& controller, const qexNvmeSmartInfo& reading,
                                      int& controllerEvent, int& driveEvent, bool& serviceEvent);
  // Describes the highest-priority critical-warning flag; leaves the text
  // as it was when no flag is set.
  void getEventInfoDescription(qexNvmeSmartInfo reading, std::string& description);

  qexNvmeEventManager() = default;
};

#endif
