// Registration with storelib for asynchronous events, shared by every
// MegaRAID controller. In this form nothing registers: RegisterForAEN
// answers false, so controllers report what each inventory pass finds.
#ifndef QEX_SAS_LSI_EVENT_H
#define QEX_SAS_LSI_EVENT_H

class qexSASLSIEvent {
 public:
  static qexSASLSIEvent& getInstance();
  bool RegisterForAEN();
  void UnregisterForAEN();
};

#endif
