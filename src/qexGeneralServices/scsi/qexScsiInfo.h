// Constants of the drive query library shared with the storage classes.
#ifndef QEX_SCSI_INFO_CONSTANTS_H
#define QEX_SCSI_INFO_CONSTANTS_H

#include <cstdint>

namespace qexScsiInfo {
constexpr uint8_t VPD_PAGE_UNIT_SERIAL_NUMBER = 0x80;
constexpr uint16_t VPD_PAGE_LENGTH_UNIT_SERIAL_NUMBER = 64;
constexpr uint8_t SCSI_STATUS_SUCCESS = 0;
}  // namespace qexScsiInfo

// Names of the SCSI protocol identifiers 0-15 (SPC), indexed by identifier.
extern const char* const SCSI_Protocol_Identifiers[16];

#endif
