// An NVMe drive model of the I/O matrix, filed under both of its model numbers.
#ifndef QEX_IO_NVME_H
#define QEX_IO_NVME_H

#include "qexIODevice.h"

class qexIONvme : public qexIODevice {
 public:
  explicit qexIONvme(std::vector<std::string> columns);

  DeviceType getDeviceType() override;
  std::vector<std::string> getKey() override;
  std::map<std::string, std::string> getIOSpecificProperties() override;

  std::string getOzrModelNumber() const { return m_ozrModelNumber; }
  std::string getVendorModelNumber() const { return m_vendorModelNumber; }
  std::string getCapacityBytes() const { return m_capacityBytes; }

 private:
  std::string m_ozrModelNumber;
  std::string m_vendorModelNumber;
  std::string m_capacityBytes;
};

#endif
