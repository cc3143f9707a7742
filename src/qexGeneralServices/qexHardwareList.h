// The hardware list file: the saved output of "localcli hardware pci list",
// written once at start-up by the OS interface and removed at shutdown. One
// block of "Key: value" lines per PCI function, blocks separated by empty
// lines, each block headed by the function's address.
#ifndef QEX_HARDWARE_LIST_H
#define QEX_HARDWARE_LIST_H

#include <string>

#include "platformCheck.h"

inline std::string qexHardwareListPath() { return platformCheck::getDirectoryPath() + "/tmp/qex_hwlist.txt"; }

#endif
