/*
 * Computes the hash in one pass, carrying the multiplier's power from byte to byte so that the
 * order of the bytes counts.
 */
#include "customHash.h"

static_assert(customHash::MODULUS > 0 && customHash::MODULUS < (1LL << 31), "modulus must stay below 2^31");
static_assert(customHash::MULTIPLIER > 0, "multiplier must be positive");

long long customHash::computeHash(std::string data) {
  long long sum = 0;
  long long power = 1;
  for (unsigned char b : data) {
    // For "AB" the sum is 65 + 66 * 131 = 8711.
    sum += (static_cast<long long>(b) * power) % MODULUS;
    power = (power * MULTIPLIER) % MODULUS;
  }
  return sum;
}
