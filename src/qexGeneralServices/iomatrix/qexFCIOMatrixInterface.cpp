/*
 * Looks an FC record up by its PCI identity in lower case, as the map compares keys byte by byte.
 */
#include "qexFCIOMatrixInterface.h"

static const char* const kTag = "QEX_FC_IO_MATRIX_INTERFACE";

void qexFCIOMatrixInterface::supplementAdditionalFCProperties(FCDeviceInfo& record) {
  supplementModelAndPartNumber(record, lowerCase(pciIdentityKey(record)), kTag,
                               "Could not fetch the IO Properties for FC Card from IO Matrix module");
}
