/*
 * Looks a NIC record up by its PCI identity in lower case, as the map compares keys byte by byte.
 */
#include "qexNICIOMatrixInterface.h"

static const char* const kTag = "QEX_NIC_IO_MATRIX_INTERFACE";

void qexNICIOMatrixInterface::supplementAdditionalNICProperties(NICDeviceInfo& record) {
  supplementModelAndPartNumber(record, lowerCase(pciIdentityKey(record)), kTag,
                               "Could not fetch the IO Properties for NIC Card from IO Matrix module");
}
