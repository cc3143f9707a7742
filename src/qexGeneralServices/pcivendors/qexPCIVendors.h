// PCI vendor names by vendor ID: four lower-case hexadecimal digits without
// "0x" ("8086") to the vendor's name as the PCI ID database gives it. Built
// when the library loads, never changed afterwards; read with find.
#ifndef QEX_PCI_VENDORS_H
#define QEX_PCI_VENDORS_H

#include <map>
#include <string>

extern const std::map<std::string, std::string> qexPCIVendorsMap;

#endif
