// Abstract Fibre Channel access, owned by the OS interface.
#ifndef QEX_FC_INTERFACE_H
#define QEX_FC_INTERFACE_H

#include "qexSubModulesInterface.h"

class qexFCInterface : public qexSubModulesInterface {
 public:
  ~qexFCInterface() override = default;
};

#endif
