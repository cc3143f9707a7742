// Fibre Channel access on ESXi. For now it holds no adapters: it runs no
// command and loads no vendor library.
#ifndef QEX_FC_VMWARE_INTERFACE_H
#define QEX_FC_VMWARE_INTERFACE_H

#include "qexFCInterface.h"

class qexFCVMwareInterface : public qexFCInterface {
 public:
  qexFCVMwareInterface();
  ~qexFCVMwareInterface() override;

  qexFCVMwareInterface(const qexFCVMwareInterface&) = delete;
  qexFCVMwareInterface& operator=(const qexFCVMwareInterface&) = delete;
};

#endif
