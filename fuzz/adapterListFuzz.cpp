// The lines of "localcli storage core adapter list" that the PCI address
// lookup's pipeline keeps for an adapter: the address read from them
// in-process (adapterListPipelineFuzz runs the pipeline itself).
#include "fuzzHost.h"
#include "qexUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string pci;
  qexUtils::readPCIString(qexFuzz::text(data, size), pci);
  return 0;
}
