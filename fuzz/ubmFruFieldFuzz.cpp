// Text fields of a UBM backplane's FRU image (product info area). Input: the
// image as the backplane's FRU NVRAM returns it, of any length; every field
// number is asked for, the custom ones included.
#include <cstddef>
#include <cstdint>
#include <string>

#include "qexUBMUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (size_t field = 0; field <= 8; ++field) {
    std::string text;
    qexUBMUtils::extractFRUDataFromIPMIProductInfoArea(data, size, field, text);
  }
  return 0;
}
