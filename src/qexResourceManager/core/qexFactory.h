// Maps a resource-class identifier to its resource-manager singleton.
#ifndef QEX_FACTORY_H
#define QEX_FACTORY_H

#include "qexResourceManager.h"

class qexFactory {
 public:
  // The singleton of id 0 to 5, null for any other id.
  qexResourceManager* createInstance(int id);
};

#endif
