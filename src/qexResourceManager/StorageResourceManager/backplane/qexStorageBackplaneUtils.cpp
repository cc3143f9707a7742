/*
 * Passes the check to one validator tree, built on the first call and reused afterwards, and logs
 * a refusal before passing it on.
 */
#include "qexStorageBackplaneUtils.h"

#include "qexLog.h"
#include "qexUBMFirmwareSupportValidators.h"

namespace qexStorageBackplane {

void verifyUBMBackplaneFirmwareVersionSupported(uint16_t vendorID, uint32_t deviceCode, std::string firmwareVersion) {
  static PrincipalUBMFirmwareSupportValidator principal;
  try {
    principal(vendorID, deviceCode, firmwareVersion);
  } catch (const Exception& e) {
    QEX_LOG_DEBUG("SBP_UTILS", "UBM backplane [%04x, %08x, %s]: Exception reported: [%s]", vendorID, deviceCode,
                  firmwareVersion.c_str(), e.what());
    // A bare throw keeps the exception's derived type.
    throw;
  }
}

}  // namespace qexStorageBackplane
