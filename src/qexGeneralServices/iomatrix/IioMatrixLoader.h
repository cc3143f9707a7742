// What the core library sees of the I/O-matrix plug-in's loader: handed out
// by the plug-in's createObject, used for one load and taken back by its
// destroyObject. Both entry points are found by name with dlsym.
#ifndef QEX_I_IO_MATRIX_LOADER_H
#define QEX_I_IO_MATRIX_LOADER_H

#include <string>

#include "qexIODevice.h"

class IioMatrixLoader {
 public:
  virtual ~IioMatrixLoader() = default;
  // 0 when the text was processed (refused rows included), -1 when the
  // builder cannot be made; on 0 `out` is replaced by the rows' map and its
  // holder owns the row objects.
  virtual int loadIOMatrixMapfromCSV(std::string text, qexIODeviceMap& out) = 0;
};

extern "C" {
typedef IioMatrixLoader* (*qexCreateIOMatrixLoaderFn)();
typedef void (*qexDestroyIOMatrixLoaderFn)(IioMatrixLoader*);
}

#endif
