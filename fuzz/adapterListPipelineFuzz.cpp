// The output of "localcli storage core adapter list" through the whole
// pipeline: the PCI address of named adapters read from it. The simulated
// host's stand-in prints the fixture file this target rewrites. Each input
// starts a shell, the stand-in and grep, so this target makes tens of runs
// a second; adapterListFuzz fuzzes the reading of the pipeline's output at
// the speed of the parser.
#include <cstdlib>

#include "fuzzHost.h"
#include "qexUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* sim = std::getenv("QEX_SIM_DIR");
  if (sim == nullptr) abort();  // runs only on the simulated host
  const std::string fixture = std::string(sim) + "/commands/storage-core-adapter-list.txt";
  if (!qexFuzz::writeHostFile(fixture, data, size)) return 0;
  for (const char* name : {"vmhba0", "vmhba2"}) {
    std::string pci;
    qexUtils::getPCIString(name, pci);
  }
  return 0;
}
