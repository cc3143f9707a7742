// The I/O-matrix plug-in's loader: turns the decoded data text into the map
// of row objects. Handed out by the plug-in's createObject and taken back by
// its destroyObject; the core library calls only loadIOMatrixMapfromCSV.
#ifndef QEX_IO_MATRIX_LOADER_H
#define QEX_IO_MATRIX_LOADER_H

#include <string>
#include <vector>

#include "qexIODevice.h"

class qexTobra2IOMatrixBuilder;

class ioMatrixLoader {
 public:
  virtual ~ioMatrixLoader();
  // 0 when the text was processed (refused rows included), -1 when the
  // builder cannot be made; on 0 `out` is replaced by the rows' map and its
  // holder owns the row objects.
  virtual int loadIOMatrixMapfromCSV(std::string text, qexIODeviceMap& out);

  int execCSVExtractandTransform(const std::string& text, qexTobra2IOMatrixBuilder* builder);
  void convertStringBuffertoVector(const std::string& text, std::vector<std::string>& rows);
  void processCurrentRaw(std::string& row, std::vector<std::string>& columns);
};

// Entry points of libiocatalog, found by name with dlsym.
extern "C" {
typedef ioMatrixLoader* (*qexCreateIOMatrixLoaderFn)();
typedef void (*qexDestroyIOMatrixLoaderFn)(ioMatrixLoader*);
}

#endif
