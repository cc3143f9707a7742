// esxtop's batch output (CSV): the machine and free memory columns.
#include "fuzzHost.h"
#include "qexEsxtopMemory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qexEsxtopMemory::parse(qexFuzz::text(data, size));
  return 0;
}
