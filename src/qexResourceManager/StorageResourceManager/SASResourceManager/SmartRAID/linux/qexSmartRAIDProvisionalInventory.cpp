// Provisional forms of the drive-inventory operations the event code uses,
// until the drive and volume discovery lands: a drive is not reread, volume
// members are found by serial number, and the status-change events compare
// states (drives) or healths (volumes).
#include "qexSmartRAIDController.h"
#include "qexStorageNotifier.h"

void qexSmartRAIDController::discoverPhysicalDiskAttributes(SCI_CONTROLLER_METADATA*, qexDiskInfo&, uint16_t,
                                                            std::vector<qexDiskInfo>*) {}

void qexSmartRAIDController::getPhyDiskListForLD(qexLogicalDiskInfo& volume, std::vector<qexDiskInfo>& drives) {
  for (const std::string& serial : volume.getPhysicalDiskVector())
    for (qexDiskInfo& drive : physicalDrives)
      if (drive.getSerialNumber() == serial) {
        drives.push_back(drive);
        break;
      }
}

bool qexSmartRAIDController::generateEventOnStatusChange(qexDiskInfo* current, qexDiskInfo* previous) {
  QEX_RESOURCE_STATE now = current->getState(), before = previous->getState();
  if (now == before) return false;
  std::string location = current->getPhysicalLocation();
  if (location.empty()) location = previous->getPhysicalLocation();
  int number = 0;
  if (now == QEX_STATE_RUNNING) number = 540;
  else if (now == QEX_STATE_PREDICTIVE_FAILURE) number = 539;
  else if (now == QEX_STATE_FAILED && before != QEX_STATE_OFFLINE) number = 538;
  else if (now == QEX_STATE_OFFLINE && (before == QEX_STATE_PREDICTIVE_FAILURE || before == QEX_STATE_RUNNING))
    number = 538;
  if (number == 0) return false;
  qexStorageNotifier::generateEvent(number, location, number != 540, *current);
  return true;
}

bool qexSmartRAIDController::generateEventOnStatusChange(qexLogicalDiskInfo* current, qexLogicalDiskInfo* previous) {
  QEX_RESOURCE_HEALTH now = current->getHealth();
  if (now == previous->getHealth()) return false;
  if (now != QEX_HEALTH_OK && now != QEX_HEALTH_CRITICAL) return false;
  qexStorageNotifier::generateEvent(now == QEX_HEALTH_OK ? 683 : 681, now == QEX_HEALTH_CRITICAL, *current);
  return true;
}
