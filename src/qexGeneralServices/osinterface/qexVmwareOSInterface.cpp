#include "qexVmwareOSInterface.h"

#include <cstdio>

#include "qexCommandText.h"
#include "qexHardwareList.h"
#include "qexUtils.h"

qexVmwareOSInterface* qexVmwareOSInterface::objInstance = nullptr;

qexVmwareOSInterface* qexVmwareOSInterface::getInstance() {
  if (objInstance == nullptr) objInstance = new qexVmwareOSInterface();
  return objInstance;
}

qexVmwareOSInterface::qexVmwareOSInterface() = default;

qexVmwareOSInterface::~qexVmwareOSInterface() = default;

int qexVmwareOSInterface::populateHardwarePCIDetails() {
  std::string command = "localcli hardware pci list > " + qexCommandText::shellWord(qexHardwareListPath());
  FILE* stream = popen(command.c_str(), "r");
  if (stream == nullptr) return -1;
  // The list is only as good as the command that wrote it.
  return pclose(stream) == 0 ? 0 : -1;
}

void qexVmwareOSInterface::Initialize() {}

void qexVmwareOSInterface::UnInitialize() {
  std::string path = qexHardwareListPath();
  FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return;
  std::remove(path.c_str());
  std::fclose(file);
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
