// One row of the I/O matrix: a known I/O card or drive model.
//
// The row objects are made by the I/O-matrix plug-in (libiocatalog), whose
// code holds the row classes; the core library reads them only through the
// virtual operations below and deletes them through the virtual destructor,
// while the plug-in is still loaded. The generic operations are written here
// so that both sides know the class whole.
#ifndef QEX_IO_DEVICE_H
#define QEX_IO_DEVICE_H

#include <map>
#include <string>
#include <vector>

class qexIODevice;

// Key string to row object, byte-wise order. An NVMe row may sit under two keys.
typedef std::map<std::string, qexIODevice*> qexIODeviceMap;

class IODeviceBase {
 public:
  enum DeviceType { GENERIC = 0, NVME = 1, NIC = 2, FC = 4, GPU = 5 };

  virtual ~IODeviceBase() = default;
  virtual DeviceType getDeviceType() = 0;
  virtual std::vector<std::string> getKey() = 0;
  virtual std::string getModelName() = 0;
  virtual std::string getSparePartNumber() = 0;
  virtual std::string getPlatformSupport() = 0;
  virtual std::map<std::string, std::string> getIOSpecificProperties() = 0;
};

// Column numbers of a row.
enum qexIOMatrixColumn {
  IOM_VENDOR_ID = 0,
  IOM_DEVICE_ID = 1,
  IOM_SUB_VENDOR_ID = 2,
  IOM_SUB_DEVICE_ID = 3,
  IOM_OZR_MODEL_NUMBER = 4,
  IOM_VENDOR_MODEL_NUMBER = 5,
  IOM_PRODUCT_NUMBER = 6,
  IOM_MODEL_NAME = 7,
  IOM_PLATFORM_SUPPORT = 8,
  IOM_PART_NUMBER = 9,
  IOM_SPARE_PART_NUMBER = 10,
  IOM_TYPE = 11,
  IOM_CAPACITY_BYTES = 12,
  IOM_CODE_NAME = 13,
  IOM_COLUMN_COUNT = 14,
};

class qexIODevice : public IODeviceBase {
 public:
  // Throws the integer -1 when there are fewer than 14 columns.
  explicit qexIODevice(std::vector<std::string> columns);
  ~qexIODevice() override = default;

  DeviceType getDeviceType() override { return GENERIC; }
  // The four PCI identifiers joined without separator.
  std::vector<std::string> getKey() override { return {m_vendorID + m_deviceID + m_subVendorID + m_subDeviceID}; }
  std::string getModelName() override { return m_modelName; }
  std::string getSparePartNumber() override { return m_sparePartNumber; }
  std::string getPlatformSupport() override { return m_platformSupport; }
  std::map<std::string, std::string> getIOSpecificProperties() override { return {}; }

  std::string getVendorID() const { return m_vendorID; }
  std::string getDeviceID() const { return m_deviceID; }
  std::string getSubVendorID() const { return m_subVendorID; }
  std::string getSubDeviceID() const { return m_subDeviceID; }
  std::string getProductNumber() const { return m_productNumber; }
  std::string getPartNumber() const { return m_partNumber; }
  std::string getType() const { return m_type; }
  std::string getCodeName() const { return m_codeName; }

 protected:
  std::string m_vendorID;
  std::string m_deviceID;
  std::string m_subVendorID;
  std::string m_subDeviceID;
  std::string m_modelName;
  std::string m_partNumber;
  std::string m_sparePartNumber;
  std::string m_type;
  std::string m_productNumber;
  std::string m_codeName;
  std::string m_platformSupport;
};

#endif
