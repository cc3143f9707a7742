// The plug-in's loader: splits the decoded data text into rows and columns
// and has the builder file every row.
#ifndef QEX_IO_MATRIX_LOADER_H
#define QEX_IO_MATRIX_LOADER_H

#include <string>
#include <vector>

#include "IioMatrixLoader.h"

class qexTobra2IOMatrixBuilder;

class ioMatrixLoader : public IioMatrixLoader {
 public:
  ~ioMatrixLoader() override;
  int loadIOMatrixMapfromCSV(std::string text, qexIODeviceMap& out) override;

  int execCSVExtractandTransform(const std::string& text, qexTobra2IOMatrixBuilder* builder);
  void convertStringBuffertoVector(const std::string& text, std::vector<std::string>& rows);
  void processCurrentRaw(std::string& row, std::vector<std::string>& columns);
};

#endif
