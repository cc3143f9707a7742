#include "qexSASLSIEvent.h"

qexSASLSIEvent& qexSASLSIEvent::getInstance() {
  static qexSASLSIEvent instance;
  return instance;
}

bool qexSASLSIEvent::RegisterForAEN() { return false; }

void qexSASLSIEvent::UnregisterForAEN() {}
