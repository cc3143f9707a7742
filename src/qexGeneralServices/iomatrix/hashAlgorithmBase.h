// Abstract integrity hash of the data-file reader.
#ifndef QEX_HASH_ALGORITHM_BASE_H
#define QEX_HASH_ALGORITHM_BASE_H

#include <string>

class hashAlgorithmBase {
 public:
  enum hashType { POLYNOMIAL_HASH = 0 };

  virtual ~hashAlgorithmBase() = default;
  virtual long long computeHash(std::string data) = 0;
};

#endif
