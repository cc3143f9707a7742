#include "qexVmwareOSInterface.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>

#include "qexCommandRunner.h"
#include "qexFileDescriptor.h"
#include "qexHardwareList.h"
#include "qexLog.h"
#include "qexOwnFile.h"
#include "qexUtils.h"

namespace {

const char kTag[] = "QEX_OS_INTERFACE";

}  // namespace

qexVmwareOSInterface* qexVmwareOSInterface::objInstance = nullptr;

qexVmwareOSInterface* qexVmwareOSInterface::getInstance() {
  if (objInstance == nullptr) objInstance = new qexVmwareOSInterface();
  return objInstance;
}

qexVmwareOSInterface::qexVmwareOSInterface() = default;

qexVmwareOSInterface::~qexVmwareOSInterface() = default;

int qexVmwareOSInterface::populateHardwarePCIDetails() {
  const std::string path = qexHardwareListPath();
  qexCommandRunner::Result run = qexCommandRunner::run("localcli hardware pci list");
  if (!run.completed()) {
    const int error = errno;
    std::remove(path.c_str());  // no list of an earlier run passes for this one's
    errno = error;
    return -1;
  }
  // The daemon writes the list itself: a link planted at its place is
  // replaced, never written through.
  const int written = qexOwnFile::writeNew(path, run.output);
  if (written != 0) {
    QEX_LOG_ERROR(kTag, "Unable to write the hardware list %s: %s", path.c_str(),
                  qexOwnFile::reasonText(written).c_str());
    errno = written;
    return -1;
  }
  // The list is only as good as the command that gave it.
  return run.status == 0 ? 0 : -1;
}

void qexVmwareOSInterface::Initialize() {}

void qexVmwareOSInterface::UnInitialize() {
  std::string path = qexHardwareListPath();
  // The open never waits (a FIFO put in the list's place has no writer).
  qexFileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) return;
  std::remove(path.c_str());
}

std::map<std::string, std::string> qexVmwareOSInterface::getPciIdInfo(std::string pciAddress) {
  auto ids = qexUtils::get_vendor_device(pciAddress);
  auto subIds = qexUtils::get_subvendor_subdevice(pciAddress);
  return {{"Vendor", ids.second}, {"Device", ids.first}, {"SubVendor", subIds.second}, {"SubDevice", subIds.first}};
}

int qexVmwareOSInterface::isExecuteCommandSuccessful(int) { return 0; }

int qexVmwareOSInterface::executeCommandAndFetchOutput(std::string, std::vector<std::string>&) { return 0; }

// Threads that ask first at the same moment share the one access object.
qexFCInterface* qexVmwareOSInterface::getFCInterface() {
  std::call_once(fcInterfaceBuilt, [this] { fcInterface = std::make_unique<qexFCVMwareInterface>(); });
  return fcInterface.get();
}
