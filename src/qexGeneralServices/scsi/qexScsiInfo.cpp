/*
 * Supplies protocol names by index; identifiers 0xb to 0xf show only their hexadecimal number.
 */
#include "qexScsiInfo.h"

const char* const SCSI_Protocol_Identifiers[16] = {
    "Fibre Channel", "Parallel SCSI", "SSA", "IEEE 1394", "SCSI RDMA Protocol", "iSCSI",
    "SAS",           "ADT",           "ATA", "UAS",       "SOP",                "0xb",
    "0xc",           "0xd",           "0xe", "0xf"};
