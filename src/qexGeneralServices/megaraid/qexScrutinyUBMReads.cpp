// The UBM and FRU reads that describe the backplane on one I2C bus.
#include "qexLog.h"
#include "qexScrutinyInterface.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {
// Builds one enclosure record by querying two I2C addresses on a bus: three UBM commands go to
// 0x40, then the FRU NVRAM at 0x57 is read. buildEnclosureSegmentInfo runs the four reads in
// order, checks for shutdown before each, and hands out the record if at least one read succeeded.
// The UBM reads share runUBMCommand, which pairs a command with a query of its status, while the
// FRU read builds its own pair of requests. Both kinds go through executeMegaRAIDISTWIRequestList,
// and a failed read returns before it changes the record.
const char* const TAG = "QSI_CM";
constexpr uint8_t ISTWI_TYPE = 0x0E;
constexpr uint16_t UBM_CONTROLLER_ADDRESS = 0x0040;
constexpr uint16_t FRU_NVRAM_ADDRESS = 0x0057;
// The two bytes sent for a UBM command add up to this value, so code 0x31 is followed by 0xDB -
// 0x31 = 0xAA.
constexpr uint8_t UBM_CHECK_SUM = 0xDB;
constexpr uint8_t CMD_OPERATIONAL_STATE = 0x00;
constexpr uint8_t CMD_COMMAND_STATUS = 0x01;
constexpr uint8_t CMD_SILICON_IDENTITY = 0x02;
constexpr uint8_t CMD_BACKPLANE_INFO = 0x31;
constexpr uint8_t COMMAND_SUCCESS = 1;
constexpr size_t FRU_IMAGE_SIZE = 256;
// One request asks for one half, so two requests fill the 256-byte image.
constexpr size_t FRU_HALF = 128;
// Counted from the start of the whole image: 138 is byte 10 of the half requested at offset 0x80.
constexpr size_t BAY_COUNT_AT = 138;

// Expands to four arguments that match "%04x:%02x:%02x.%x" in the log formats, in that order, and
// evaluates d four times.
#define QSI_PCI(d) qexScrutinyDevice::domain(d), qexScrutinyDevice::bus(d), qexScrutinyDevice::device(d), \
                   qexScrutinyDevice::function(d)

_SCRUTINY_ISTWI_REQUEST command(uint8_t bus, uint16_t address, uint8_t* tx, uint16_t txLength, uint8_t* rx,
                                uint16_t rxLength) {
  // The request stores only the tx and rx pointers, so both buffers must outlive it. Clearing it
  // first leaves the reserved and mux fields at zero, as no later line sets them.
  _SCRUTINY_ISTWI_REQUEST r;
  std::memset(&r, 0, sizeof r);
  r.action = QEX_ISTWI_ACTION_COMMAND;
  r.receiveLength = rxLength;
  r.transmitLength = txLength;
  r.receiveBuffer = rx;
  r.transmitBuffer = tx;
  r.flag = 1;
  r.type = ISTWI_TYPE;
  r.bus = bus;
  r.deviceAddress = address;
  return r;
}

// A list's requests all reached the device: library and IOC status 0.
bool everyRequestAnswered(const _SCRUTINY_STATUS* statuses, const __SCRUTINY_IOC_STATUS* iocs, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (statuses[i] != 0 || iocs[i].iocStatus != 0) return false;
  return true;
}

std::string versionText(unsigned major, unsigned minor) {
  // The casts limit each part to 65535, so the longest text, "65535.65535", takes 12 bytes with
  // its terminator and fits.
  char text[16];
  std::snprintf(text, sizeof text, "%hu.%hu", static_cast<unsigned short>(major), static_cast<unsigned short>(minor));
  return text;
}
}  // namespace

bool qexScrutinyInterface::runUBMCommand(_SCRUTINY_DEVICE_INFO* device, uint8_t bus, uint8_t code, uint8_t* answer,
                                         uint16_t length, _QSI_STATUS* status, uint8_t* statusByte,
                                         _QSI_STATUS& result, uint8_t& commandStatus) {
  // The optional outputs start at values that mean no result yet; statusByte keeps its 0xFF if the
  // request list fails.
  if (status) *status = static_cast<_QSI_STATUS>(0xFFFFFFFFu);
  if (statusByte) *statusByte = 0xFF;
  // Bytes that the device does not deliver then read as zero instead of stack contents.
  std::memset(answer, 0, length);
  uint8_t tx1[2] = {code, static_cast<uint8_t>(UBM_CHECK_SUM - code)};
  uint8_t tx2[2] = {CMD_COMMAND_STATUS, static_cast<uint8_t>(UBM_CHECK_SUM - CMD_COMMAND_STATUS)};
  // Zero differs from COMMAND_SUCCESS, so a status byte that is never written counts as a failure.
  commandStatus = 0;
  // The command goes first and the status query second, because the query is meant to report on
  // the command just sent. Both go in one list, and the answer and the status byte land in
  // separate buffers.
  _SCRUTINY_ISTWI_REQUEST requests[2] = {command(bus, UBM_CONTROLLER_ADDRESS, tx1, 2, answer, length),
                                         command(bus, UBM_CONTROLLER_ADDRESS, tx2, 2, &commandStatus, 1)};
  _SCRUTINY_STATUS statuses[2];
  __SCRUTINY_IOC_STATUS iocs[2];
  result = executeMegaRAIDISTWIRequestList(device, requests, 2, statuses, iocs);
  // This is the result of the list as a whole. It can be QSI_STATUS_SUCCESS while the method
  // returns false, when a single request or the command itself failed.
  if (status) *status = result;
  // Leaves before statuses and iocs are looked at, since they have no initial values here.
  if (result != QSI_STATUS_SUCCESS) return false;
  if (statusByte) *statusByte = commandStatus;
  // Three levels must agree: the list ran, each request reports zero from library and IOC, and the
  // UBM status byte is 1.
  return everyRequestAnswered(statuses, iocs, 2) && commandStatus == COMMAND_SUCCESS;
}

bool qexScrutinyInterface::populateEnclosureInfoWithUBMSiliconIdentityVersion(_SCRUTINY_DEVICE_INFO* device,
                                                                              uint8_t bus,
                                                                              qsiEnclosureSegmentInfo& info,
                                                                              _QSI_STATUS* status,
                                                                              uint8_t* statusByte) {
  uint8_t r[14];
  _QSI_STATUS result;
  uint8_t commandStatus;
  // On failure the record keeps its earlier values, because the setters come after this check.
  if (!runUBMCommand(device, bus, CMD_SILICON_IDENTITY, r, sizeof r, status, statusByte, result, commandStatus)) {
    QEX_LOG_DEBUG(TAG,
                  "MegaRAID @ [%04x:%02x:%02x.%x]: I2c Bus [%hu]: UBM Silicon Identity & Version command failure. "
                  "(qsiStatus=[%d], rData2[0]=[0x%02X])",
                  QSI_PCI(device), static_cast<unsigned short>(bus), static_cast<int>(result), commandStatus);
    return false;
  }
  // High and low half of one byte: 0x21 gives "2.1".
  info.setUBMBackplaneSpecificationVersion(versionText(r[0] >> 4, r[0] & 0x0F));
  // The low byte comes first: r[1] = 0x34 and r[2] = 0x12 give 0x1234.
  info.setUBMBackplanePCIVendorID(static_cast<uint16_t>(r[1] + 256 * r[2]));
  // Four bytes, lowest first. The unsigned factors matter: with int arithmetic, r[7] of 0x80 or
  // more would overflow when multiplied by 16777216.
  info.setUBMControllerDeviceCode(static_cast<uint32_t>(r[4]) + 256u * r[5] + 65536u * r[6] + 16777216u * r[7]);
  // The major number is in the later byte: r[10] = 3 and r[11] = 1 give "1.3".
  info.setUBMBackplaneImageVersion(versionText(r[11], r[10]));
  info.setBackplaneType("UBM");
  QEX_LOG_DEBUG(TAG,
                "MegaRAID @ [%04x:%02x:%02x.%x]: I2C Bus [%hu]: UBM Silicon and Identity data: [%s] [%s] [0x%08x] "
                "[0x%08x] [%s]",
                QSI_PCI(device), static_cast<unsigned short>(bus), info.getUBMBackplaneImageVersion().c_str(),
                info.getUBMBackplaneSpecificationVersion().c_str(), info.getUBMBackplanePCIVendorID(),
                info.getUBMControllerDeviceCode(), info.getBackplaneType().c_str());
  return true;
}

bool qexScrutinyInterface::populateEnclosureInfoWithUBMBackplaneInfo(_SCRUTINY_DEVICE_INFO* device, uint8_t bus,
                                                                     qsiEnclosureSegmentInfo& info,
                                                                     _QSI_STATUS* status, uint8_t* statusByte) {
  uint8_t answer[1];
  _QSI_STATUS result;
  uint8_t commandStatus;
  if (!runUBMCommand(device, bus, CMD_BACKPLANE_INFO, answer, sizeof answer, status, statusByte, result,
                     commandStatus)) {
    QEX_LOG_DEBUG(TAG,
                  "MegaRAID @ [%04x:%02x:%02x.%x]: I2c Bus [%hu]: UBM Backplane Info command failure. "
                  "(qsiStatus=[%d], rData2[0]=[0x%02X])",
                  QSI_PCI(device), static_cast<unsigned short>(bus), static_cast<int>(result), commandStatus);
    return false;
  }
  // Only the low four bits are kept, so an answer of 0x53 gives box 3 and the range is 0 to 15.
  info.setBoxNumber(answer[0] & 0x0F);
  QEX_LOG_DEBUG(TAG, "MegaRAID @ [%04x:%02x:%02x.%x]: I2C Bus [%hu]: UBM Backplane Info data: [0x%02x]",
                QSI_PCI(device), static_cast<unsigned short>(bus), info.getBoxNumber());
  return true;
}

bool qexScrutinyInterface::populateEnclosureInfoWithUBMOperationalState(_SCRUTINY_DEVICE_INFO* device, uint8_t bus,
                                                                        qsiEnclosureSegmentInfo& info,
                                                                        _QSI_STATUS* status, uint8_t* statusByte) {
  uint8_t answer[1];
  _QSI_STATUS result;
  uint8_t commandStatus;
  if (!runUBMCommand(device, bus, CMD_OPERATIONAL_STATE, answer, sizeof answer, status, statusByte, result,
                     commandStatus)) {
    QEX_LOG_DEBUG(TAG,
                  "MegaRAID @ [%04x:%02x:%02x.%x]: I2c Bus [%hu]: UBM Operational State command failure. "
                  "(qsiStatus=[%d], rData2[0]=[0x%02X])",
                  QSI_PCI(device), static_cast<unsigned short>(bus), static_cast<int>(result), commandStatus);
    return false;
  }
  info.setUBMControllerOperationalState(qexUBMUtils::mapUBMControllerOperationState(answer[0]));
  QEX_LOG_DEBUG(TAG, "MegaRAID @ [%04x:%02x:%02x.%x]: I2C Bus [%hu]: UBM Operational State data: [0x%08x]",
                QSI_PCI(device), static_cast<unsigned short>(bus),
                static_cast<unsigned>(info.getUBMControllerOperationalState()));
  return true;
}

bool qexScrutinyInterface::populateEnclosureInfoWithUBMFRUNVRAMData(_SCRUTINY_DEVICE_INFO* device, uint8_t bus,
                                                                    qsiEnclosureSegmentInfo& info,
                                                                    _QSI_STATUS* status) {
  if (status) *status = static_cast<_QSI_STATUS>(0xFFFFFFFFu);
  uint8_t image[FRU_IMAGE_SIZE];
  // Also makes the check of image[0] below meaningful: an image that was never filled starts with
  // 0, not 1, and is rejected.
  std::memset(image, 0, sizeof image);
  // The one byte sent with each request is the start offset inside the NVRAM; 0x80 is 128, the
  // start of the second half. The array must live until the list has run, as the requests point
  // into it.
  uint8_t offsets[2] = {0x00, 0x80};
  _SCRUTINY_ISTWI_REQUEST requests[2] = {command(bus, FRU_NVRAM_ADDRESS, &offsets[0], 1, image, FRU_HALF),
                                         command(bus, FRU_NVRAM_ADDRESS, &offsets[1], 1, image + FRU_HALF, FRU_HALF)};
  _SCRUTINY_STATUS statuses[2];
  __SCRUTINY_IOC_STATUS iocs[2];
  _QSI_STATUS result = executeMegaRAIDISTWIRequestList(device, requests, 2, statuses, iocs);
  if (status) *status = result;
  // The order of the tests matters: the per-request results are looked at only after the list
  // succeeded, and the image only after both halves were read. A single missing half rejects the
  // whole image.
  if (result != QSI_STATUS_SUCCESS || !everyRequestAnswered(statuses, iocs, 2) || image[0] != 1) {
    QEX_LOG_DEBUG(TAG, "MegaRAID @ [%04x:%02x:%02x.%x]: I2c Bus [%hu]: UBM FRU NVRAM Read failure. (qsiStatus=[%d])",
                  QSI_PCI(device), static_cast<unsigned short>(bus), static_cast<int>(result));
    return false;
  }
  std::string text;
  // A field that cannot be extracted is skipped, so the record keeps its previous value for it and
  // the other fields are still tried. None of these misses makes the read fail.
  if (qexUBMUtils::extractFRUDataFromIPMIProductInfoArea(image, sizeof image, 1, text)) info.setManufacturerName(text);
  if (qexUBMUtils::extractFRUDataFromIPMIProductInfoArea(image, sizeof image, 2, text)) info.setProductName(text);
  if (qexUBMUtils::extractFRUDataFromIPMIProductInfoArea(image, sizeof image, 3, text)) info.setPartNumber(text);
  if (qexUBMUtils::extractFRUDataFromIPMIProductInfoArea(image, sizeof image, 5, text)) info.setSerialNumber(text);
  info.setBayCount(image[BAY_COUNT_AT]);
  std::vector<qexUBMUtils::UBM_PORT_ROUTE_INFO_DESCRIPTOR> routes;
  // The route list is replaced only when the descriptors could be extracted; otherwise the method
  // still returns true with the other data.
  if (qexUBMUtils::extractUBMPortRouteInfoDescriptors(image, sizeof image, routes))
    info.setUBMPortRouteInfoVector(routes);
  QEX_LOG_DEBUG(TAG, "MegaRAID @ [%04x:%02x:%02x.%x]: I2C Bus [%hu]: UBM FRU NVRAM data: [%s] [%s] [%s] [%s] [%d]",
                QSI_PCI(device), static_cast<unsigned short>(bus), info.getManufacturerName().c_str(),
                info.getProductName().c_str(), info.getPartNumber().c_str(), info.getSerialNumber().c_str(),
                info.getBayCount());
  return true;
}

_QSI_STATUS qexScrutinyInterface::buildEnclosureSegmentInfo(_SCRUTINY_DEVICE_INFO* device, uint8_t bus,
                                                            qsiEnclosureSegmentInfo*& info) {
  // Cleared first, so the caller sees a null pointer on every return except QSI_STATUS_SUCCESS.
  info = nullptr;
  // The nothrow form reports lack of memory as a null pointer, which becomes a status instead of
  // an exception.
  qsiEnclosureSegmentInfo* record = new (std::nothrow) qsiEnclosureSegmentInfo();
  if (!record) {
    QEX_LOG_DEBUG(TAG, "Out of memory for enclosure segment info.");
    return QSI_STATUS_OUT_OF_MEMORY;
  }
  // Pairs a UBM read with the message logged if shutdown comes before it. The FRU read has no
  // statusByte parameter, so it does not fit this pointer type and follows the loop.
  struct Step {
    const char* shutdownMessage;
    bool (qexScrutinyInterface::*read)(_SCRUTINY_DEVICE_INFO*, uint8_t, qsiEnclosureSegmentInfo&, _QSI_STATUS*,
                                       uint8_t*);
  };
  const Step steps[] = {
      {"Subject shutdown detected before gathering UBM Silicon Identity & Version.",
       &qexScrutinyInterface::populateEnclosureInfoWithUBMSiliconIdentityVersion},
      {"Subject shutdown detected before gathering UBM Backplane Info.",
       &qexScrutinyInterface::populateEnclosureInfoWithUBMBackplaneInfo},
      {"Subject shutdown detected before gathering UBM Operational State Command.",
       &qexScrutinyInterface::populateEnclosureInfoWithUBMOperationalState},
  };
  bool any = false;
  for (const Step& step : steps) {
    // Tested before each read, so a shutdown waits for at most the read in progress. Data already
    // gathered is dropped with the record.
    if (shutdownInitiated()) {
      QEX_LOG_DEBUG(TAG, "%s", step.shutdownMessage);
      record->release();
      return QSI_STATUS_SHUTDOWN;
    }
    // The call stands left of || on purpose: with the operands swapped, the first success would
    // short-circuit and skip the remaining reads.
    any = (this->*step.read)(device, bus, *record, nullptr, nullptr) || any;
  }
  if (shutdownInitiated()) {
    QEX_LOG_DEBUG(TAG, "Subject shutdown detected before gathering UBM FRU NVRAM data.");
    record->release();
    return QSI_STATUS_SHUTDOWN;
  }
  any = populateEnclosureInfoWithUBMFRUNVRAMData(device, bus, *record, nullptr) || any;
  record->setI2CBusNumber(bus);
  // One successful read out of four is enough to report the segment; the fields of the failed
  // reads then keep the values the record was created with.
  if (!any) {
    QEX_LOG_DEBUG(TAG,
                  "MegaRAID @ [%04x:%02x:%02x.%x]: I2c Bus [%hu]: No enclosure segment will be reported to the "
                  "caller, since none of the commands issued to its UBM PIC and UBM FRU NVRAM were successful.",
                  QSI_PCI(device), static_cast<unsigned short>(bus));
    record->release();
    return QSI_STATUS_NO_ENCLOSURE_SEGMENT;
  }
  // From here the caller holds the record; the exits above that had already created it called
  // release() themselves.
  info = record;
  return QSI_STATUS_SUCCESS;
}
