// Turns one row of the I/O matrix, split into columns, into a row object.
#ifndef QEX_IO_MATRIX_BUILDER_H
#define QEX_IO_MATRIX_BUILDER_H

#include <string>
#include <vector>

class qexIOMatrixBuilder {
 public:
  virtual ~qexIOMatrixBuilder() = default;
  // False when the row was refused.
  virtual bool buildIOCard(std::vector<std::string>& columns) = 0;
};

#endif
