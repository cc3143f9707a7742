// Drive query library: SCSI and ATA (through ATA PASS-THROUGH(16)) queries
// of a drive's SCSI generic node, the drive's sysfs attributes and the CSMI
// SAS queries of a host bus adapter. No state is kept between calls; every
// heap result is released by the caller with free().
//
// Integer results are the decoded value (never negative) or one of the
// codes below.
#ifndef QEX_SCSI_INFO_H
#define QEX_SCSI_INFO_H

#include <scsi/sg.h>

#include <cstddef>

#include "qexScsiInfo.h"

enum {
  SCSI_INFO_BAD_DATA = -1,        // not the expected page, or no usable value
  SCSI_INFO_IOCTL_FAILED = -2,    // the SG_IO ioctl itself failed
  SCSI_INFO_CMD_FAILED = -3,      // completed with another error
  SCSI_INFO_SHORT_DATA = -4,      // fewer bytes than the query needs
  SCSI_INFO_NO_MEMORY = -6,
  SCSI_INFO_ILLEGAL_REQUEST = -7, // CHECK CONDITION, sense key 5h
  SCSI_INFO_ABORTED = -9,         // CHECK CONDITION, sense key 0Bh
};

// Completion check shared by every query: 0, -3, -7 or -9; *transferred
// receives the number of data bytes the device returned.
int process_scsi_completion(sg_io_hdr_t* request, size_t* transferred, const char* caller);

// SCSI queries.
int get_unit_temp(int fd);
int get_sas_health(int fd);
unsigned char* get_sas_temp(int fd);
int get_sas_ssd_wear(int fd);
int get_sas_pwron(int fd);
int get_scsi_transport_protocol(int fd);
int is_unit_smart(int fd);
int get_unit_speed(int fd);
int get_scsi_disk_medium_rotation_rate(int fd);
int is_unit_ssd(int fd);
char* get_unit_sn_from_device_vpd_pg80(int fd);
char* get_unit_sn_from_device_inquiry(int fd);
unsigned char* get_identify_info(int fd);
unsigned long long get_disk_capacity(int fd);
long get_defect_data_size(int fd, int format);

// Parsers of returned data (no I/O).
int sas_parse_current(const unsigned char* page);
int sas_parse_mcot(const unsigned char* page);
// Whether the page carries a reference temperature: parameter 0001h present
// and its value not FFh ("no reference").
bool sas_has_reference(const unsigned char* page);
// False when parameter 0000h holds FFh, which SPC uses for a temperature that
// is not available: the current temperature is then no reading.
bool sas_current_available(const unsigned char* page);
char* inq_parse_vendor(const unsigned char* inquiry);
char* inq_parse_prodID(const unsigned char* inquiry);
char* inq_parse_rev(const unsigned char* inquiry, int width);
int inq_parse_type(char* inquiry);

// ATA queries through ATA PASS-THROUGH(16).
int get_sata_log(int fd, int page, char** data, size_t* length);
int get_sata_statlog(int fd, char** data, size_t* length);
int get_sata_temp(int fd, char** data, size_t* length);
int get_sata_ssdlog(int fd, char*& data, size_t& length);
int get_sata_ssd_wear(int fd);
int get_sata_pwron(int fd, unsigned int* hours);
int get_sata_health(int fd);
int get_sata_log_vpd_pgD0(int fd, unsigned char* out, size_t* length);
int get_ata_identify_device_info(int fd, unsigned char* buffer, size_t* length);
char* get_sata_DiskRev(int fd);
unsigned char* get_sata_sct_stat(int fd);
int sata_parse_current(const unsigned char* page, size_t length, int* value);
int sata_parse_mcot(const unsigned char* page, size_t length, int* value);

// sysfs attributes of a SCSI device (host:channel:target:LUN).
char* get_ScsiGeneric(const char* device);
unsigned long long get_BlockSize(const char* device);
// The same for a block device name already known (from the block class).
unsigned long long get_BlockSizeOfNode(const char* device, const char* blockName);
unsigned long long get_PciBlockSize(const char* devicePath);
unsigned int get_DiskType(const char* device);
bool is_direct_access_block_device(const char* device);
char* get_DiskModel(const char* device);
char* get_sas_DiskRev(const char* device);
char* get_DiskVendor(const char* device);
char* get_DiskState(const char* device);
char* get_unit_sn_from_sysfs_vpd_pg80(const char* device);
char* get_unit_sn_from_sysfs_inquiry(const char* device);
char* get_durableName_from_block_vpd_pg83(const char* blockName);

// CSMI SAS queries of a host bus adapter's node: the ioctl buffer (header
// and data) after the call, or null.
unsigned char* SasGetHbaConfig(int index, const char* path);
unsigned char* SasGetScsiAddress(int index, const char* path, const char* sasAddress);
unsigned char* SasGetHbaConnector(int index, const char* path);
unsigned char* SasGetLocation(int index, const char* path, int host, int pathId, int target, int lun);

#endif
