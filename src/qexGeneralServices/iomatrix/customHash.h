// Polynomial integrity hash over the raw bytes of a text:
// sum of (byte * B^i mod M), the sum itself never reduced.
// The data-file generator uses the same code, so file and check agree.
#ifndef QEX_CUSTOM_HASH_H
#define QEX_CUSTOM_HASH_H

#include "hashAlgorithmBase.h"

class customHash : public hashAlgorithmBase {
 public:
  // Multiplier and modulus; M stays below 2^31 so every product fits.
  static constexpr long long MULTIPLIER = 131;
  static constexpr long long MODULUS = 1000000007;

  long long computeHash(std::string data) override;
};

#endif
