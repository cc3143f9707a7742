// The plug-in's two entry points, found by name with dlsym.
#include "ioMatrixLoader.h"

extern "C" ioMatrixLoader* createObject() { return new ioMatrixLoader(); }

extern "C" void destroyObject(ioMatrixLoader* loader) { delete loader; }
