// The output of "localcli storage core adapter list": the PCI address of
// named adapters read from it. The simulated host's stand-in prints the
// fixture file this target rewrites.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "fuzzHost.h"
#include "qexUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* sim = std::getenv("QEX_SIM_DIR");
  if (sim == nullptr) abort();  // runs only on the simulated host
  const std::string fixture = std::string(sim) + "/commands/storage-core-adapter-list.txt";
  const int fd = ::open(fixture.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return 0;
  const bool whole = ::write(fd, data, size) == static_cast<ssize_t>(size);
  ::close(fd);
  if (!whole) return 0;
  for (const char* name : {"vmhba0", "vmhba2"}) {
    std::string pci;
    qexUtils::getPCIString(name, pci);
  }
  return 0;
}
