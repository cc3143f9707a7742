// Base of the access objects that the OS interface owns for a device
// class (Fibre Channel): the owner destroys them through this base.
#ifndef QEX_SUB_MODULES_INTERFACE_H
#define QEX_SUB_MODULES_INTERFACE_H

class qexSubModulesInterface {
 public:
  virtual ~qexSubModulesInterface() = default;

 protected:
  qexSubModulesInterface() = default;
};

#endif
