#include "qexFCVMwareInterface.h"

qexFCVMwareInterface::qexFCVMwareInterface() = default;

qexFCVMwareInterface::~qexFCVMwareInterface() = default;
