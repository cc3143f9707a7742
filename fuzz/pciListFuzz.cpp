// The output of "localcli hardware pci list" as the hardware list file:
// the identities of functions looked up in it (through the same shell
// pipelines as on the host), and the text helpers on the raw lines.
#include <fcntl.h>
#include <unistd.h>

#include "PCIeManufacturerResolver.h"
#include "fuzzHost.h"
#include "qexHardwareList.h"
#include "qexStreamReader.h"
#include "qexUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = qexFuzz::text(data, size);
  // The list's path is already the host's.
  const std::string list = qexHardwareListPath();
  const int fd = ::open(list.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  const bool whole = ::write(fd, data, size) == static_cast<ssize_t>(size);
  ::close(fd);
  if (!whole) return 0;
  for (const char* address : {"0000:3b:00.0", "0000:5e:00.1", "0000:00:17.0"}) {
    qexUtils::get_vendor_device(address);
    qexUtils::get_subvendor_subdevice(address);
  }
  const std::string joined = qexUtils::parseEsxiCommandOutputAsCsv(qexSplitLines(text, 2047));
  qexUtils::getValueByRegexFromLocalcli(joined, ",Vendor ID: 0x[A-Za-z0-9]{4}");
  return 0;
}
