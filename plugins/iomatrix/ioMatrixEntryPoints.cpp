// The plug-in's two entry points, found by name with dlsym.
#include "ioMatrixLoader.h"

extern "C" IioMatrixLoader* createObject() { return new ioMatrixLoader(); }

extern "C" void destroyObject(IioMatrixLoader* loader) { delete loader; }
