// DCMD and I2C (ISTWI) access to one MegaRAID controller through Scrutiny.
#include "qexLog.h"
#include "qexScrutinyInterface.h"

#include <cstdlib>
#include <cstring>

namespace {
const char* const TAG = "QSI_SU";
// Bytes ahead of the page data in the shared buffer; the answer follows them, so its byte n is at
// index 31 + n.
constexpr size_t REQUEST_PART = 31;
constexpr size_t PAGE_HEADER = 8;

#define QSI_PCI(d) qexScrutinyDevice::domain(d), qexScrutinyDevice::bus(d), qexScrutinyDevice::device(d), \
                   qexScrutinyDevice::function(d)

// Needs a buffer of at least 31 bytes and clears only those, leaving the data part alone.
// readMegaRAIDConfigurationPage43 uses action 0 for the page header and action 1 for the whole
// page.
void fillPage43Request(uint8_t* buffer, uint8_t action, uint16_t length) {
  std::memset(buffer, 0, REQUEST_PART);
  buffer[0] = action;
  buffer[1] = 1;
  buffer[3] = 4;
  // memcpy stores the length in the host's byte order and needs no alignment of the target.
  std::memcpy(buffer + 4, &length, sizeof length);
  buffer[6] = 0x1A;
  buffer[21] = 0;
  // The number of the requested page.
  buffer[22] = 43;
  buffer[23] = 0x0F;
}
}  // namespace

// QSI_STATUS_SUCCESS means only that the request was put to the library. To know that it worked,
// the caller must also find *status at 0 and mfiStatus in the response at 0. A response handed out
// belongs to the caller, who frees it with free().
_QSI_STATUS qexScrutinyInterface::issueMegaRAIDConfigPageRequest(_SCRUTINY_DEVICE_INFO* device, void* buffer,
                                                                 size_t length, _SCRUTINY_STATUS* status,
                                                                 _SCRUTINY_DCMD_RESPONSE** response) {
  // Preset to a failure, so a return for lack of memory cannot be taken for a completed call.
  if (status) *status = 1;
  if (response) *response = nullptr;
  _SCRUTINY_DCMD_PASSTHROUGH passthrough;
  std::memset(&passthrough, 0, sizeof passthrough);
  passthrough.size = sizeof passthrough;
  passthrough.opcode = QEX_MR_DCMD_CONFIG_PAGE;
  passthrough.mode = 3;
  auto* reply = static_cast<_SCRUTINY_DCMD_RESPONSE*>(std::calloc(1, sizeof(_SCRUTINY_DCMD_RESPONSE)));
  if (!reply) {
    QEX_LOG_DEBUG(TAG, "Out of memory for Dcmd response on controller @ [%04x:%02x:%02x.%x].", QSI_PCI(device));
    return QSI_STATUS_OUT_OF_MEMORY;
  }
  auto* descriptor =
      static_cast<_SCRUTINY_DCMD_DATA_DESCRIPTOR*>(std::calloc(1, sizeof(_SCRUTINY_DCMD_DATA_DESCRIPTOR)));
  if (!descriptor) {
    QEX_LOG_DEBUG(TAG, "Out of memory for Dcmd passthrough on controller @ [%04x:%02x:%02x.%x].", QSI_PCI(device));
    std::free(reply);
    return QSI_STATUS_OUT_OF_MEMORY;
  }
  descriptor->direction = 1;
  descriptor->kind = 3;
  // Covers the request bytes and the room for the answer together, since the library works on this
  // one buffer in both directions.
  descriptor->length = static_cast<uint32_t>(length);
  descriptor->data = buffer;
  passthrough.descriptor = descriptor;
  passthrough.response = reply;
  _SCRUTINY_STATUS result =
      pfnScrutinyControllerDcmdPassthrough(reinterpret_cast<uint32_t*>(device), &passthrough);
  if (status) *status = result;
  if (result != 0) {
    QEX_LOG_DEBUG(TAG, "Dcmd passthrough call failed on controller @ [%04x:%02x:%02x.%x] with libStatus [0x%x]",
                  QSI_PCI(device), result);
    // After a failed library call the response holds nothing of use, so the caller keeps the null
    // set at the start.
    std::free(reply);
  } else {
    if (reply->mfiStatus != 0)
      QEX_LOG_DEBUG(TAG,
                    "Dcmd passthrough call failed on controller @ [%04x:%02x:%02x.%x] with command MFI status [0x%x]",
                    QSI_PCI(device), reply->mfiStatus);
    // Handed out even when mfiStatus reports a failure, so that the caller can examine it.
    if (response)
      *response = reply;
    else
      std::free(reply);
  }
  std::free(descriptor);
  return QSI_STATUS_SUCCESS;
}

// Reads the page in two requests: the header first, to learn the length, then the whole page into
// a buffer of that size. On success the caller owns the buffer and frees it with free(); on
// failure page is null and size is 0.
_QSI_STATUS qexScrutinyInterface::readMegaRAIDConfigurationPage43(_SCRUTINY_DEVICE_INFO* device, uint8_t*& page,
                                                                  size_t* size) {
  page = nullptr;
  if (size) *size = 0;
  auto* header = static_cast<uint8_t*>(std::calloc(1, REQUEST_PART + PAGE_HEADER));
  if (!header) {
    QEX_LOG_DEBUG(TAG, "Out of memory to read config page 43 header on controller @ [%04x:%02x:%02x.%x].",
                  QSI_PCI(device));
    return QSI_STATUS_OUT_OF_MEMORY;
  }
  fillPage43Request(header, 0, PAGE_HEADER);
  _SCRUTINY_STATUS library = 1;
  _SCRUTINY_DCMD_RESPONSE* response = nullptr;
  _QSI_STATUS result = issueMegaRAIDConfigPageRequest(device, header, REQUEST_PART + PAGE_HEADER, &library, &response);
  // All four conditions are needed, because the request method returns success even when the
  // library or the controller has refused.
  if (result != 0 || library != 0 || !response || response->mfiStatus != 0) {
    QEX_LOG_DEBUG(TAG, "Failed to read config page 43 header on controller @ [%04x:%02x:%02x.%x].", QSI_PCI(device));
    std::free(response);
    std::free(header);
    // A refusal by the library or controller leaves result at 0, so it is turned into a library
    // failure here.
    return result != 0 ? result : QSI_STATUS_LIBRARY_FAILURE;
  }
  uint16_t units;
  // Index 35 is byte 4 of the answer. memcpy is used because that odd offset is not aligned for a
  // 16-bit read.
  std::memcpy(&units, header + 35, sizeof units);
  // The header gives the length in units of 4 bytes: 50 units make 200 bytes, and the buffer below
  // gets 31 + 200 = 231.
  size_t length = 4 * static_cast<size_t>(units);
  std::free(response);
  std::free(header);
  // Without data there is nothing for a second request to fetch. This has its own status, so a
  // caller can tell it from a failed read.
  if (length == 0) {
    QEX_LOG_DEBUG(TAG, "Invalid page length for config page 43 on controller @ [%04x:%02x:%02x.%x].", QSI_PCI(device));
    return QSI_STATUS_INVALID_PAGE_LENGTH;
  }
  auto* buffer = static_cast<uint8_t*>(std::calloc(1, REQUEST_PART + length));
  if (!buffer) {
    QEX_LOG_DEBUG(TAG, "Out of memory to read config page 43 on controller @ [%04x:%02x:%02x.%x].", QSI_PCI(device));
    return QSI_STATUS_OUT_OF_MEMORY;
  }
  fillPage43Request(buffer, 1, static_cast<uint16_t>(length));
  library = 1;
  response = nullptr;
  result = issueMegaRAIDConfigPageRequest(device, buffer, REQUEST_PART + length, &library, &response);
  if (result != 0 || library != 0 || !response || response->mfiStatus != 0) {
    QEX_LOG_DEBUG(TAG, "Failed to read config page 43 on controller @ [%04x:%02x:%02x.%x].", QSI_PCI(device));
    std::free(response);
    std::free(buffer);
    return result != 0 ? result : QSI_STATUS_LIBRARY_FAILURE;
  }
  QEX_LOG_DEBUG(TAG, "Successfully read config page 43 on controller @ [%04x:%02x:%02x.%x].", QSI_PCI(device));
  std::free(response);
  page = buffer;
  // The size includes the 31 request bytes, so it is the limit for indexes counted from the start
  // of page.
  if (size) *size = REQUEST_PART + length;
  return QSI_STATUS_SUCCESS;
}

// Succeeds only if both the library status and the IOC status are 0. The bus, address, type and
// mux values given for a release should be those of the matching reservation.
_QSI_STATUS qexScrutinyInterface::reserveReleaseMegaRAIDI2CBus(_SCRUTINY_DEVICE_INFO* device, uint8_t bus,
                                                               uint16_t address, uint8_t type, uint8_t mux31,
                                                               uint16_t mux32, uint8_t mux30, bool reserve,
                                                               _SCRUTINY_STATUS* status,
                                                               __SCRUTINY_IOC_STATUS** iocStatus) {
  if (status) *status = 1;
  if (iocStatus) *iocStatus = nullptr;
  auto* ioc = static_cast<__SCRUTINY_IOC_STATUS*>(std::malloc(sizeof(__SCRUTINY_IOC_STATUS)));
  if (!ioc) {
    QEX_LOG_DEBUG(TAG, "Out of memory for Scrutiny IOC status on controller @ [%04x:%02x:%02x.%x].", QSI_PCI(device));
    return QSI_STATUS_OUT_OF_MEMORY;
  }
  // An iocStatus of 0 means success, so the block starts as all ones; if the library leaves it
  // untouched, it does not read as success.
  std::memset(ioc, 0xFF, sizeof *ioc);
  _SCRUTINY_ISTWI_REQUEST request;
  std::memset(&request, 0, sizeof request);
  // Reserving and releasing differ only in this action; the rest of the request is the same.
  request.action = reserve ? QEX_ISTWI_ACTION_RESERVE_BUS : QEX_ISTWI_ACTION_RELEASE_BUS;
  request.flag = 1;
  request.type = type;
  request.bus = bus;
  request.deviceAddress = address;
  request.mux30 = mux30;
  request.mux31 = mux31;
  request.mux32 = mux32;
  QEX_LOG_DEBUG(TAG, "MegaRAID @ [%04x:%02x:%02x.%x]: %s I2C Bus [%d]...", QSI_PCI(device),
                reserve ? "Reserving" : "Releasing", bus);
  _SCRUTINY_STATUS result =
      pfnScrutinyControllerToolboxIstwiReadWrite(reinterpret_cast<uint32_t*>(device), &request, ioc);
  if (status) *status = result;
  if (result == 0 && ioc->iocStatus == 0) {
    if (iocStatus)
      *iocStatus = ioc;
    else
      std::free(ioc);
    return QSI_STATUS_SUCCESS;
  }
  QEX_LOG_DEBUG(TAG,
                "MegaRAID @ [%04x:%02x:%02x.%x]: Attempt to %s I2C Bus [%d] failed. (libStatus=[0x%08X]; IOC "
                "Status=[0x%04X]; IOC LogInfo=[0x%08X])",
                QSI_PCI(device), reserve ? "reserve" : "release", bus, result, ioc->iocStatus, ioc->iocLogInfo);
  // When the library call went through but the IOC refused, the status block still goes to the
  // caller, who then frees it. When the call itself failed, the block is freed and the caller's
  // pointer stays null.
  if (result == 0 && iocStatus)
    *iocStatus = ioc;
  else
    std::free(ioc);
  return reserve ? QSI_STATUS_I2C_RESERVE_FAILED : QSI_STATUS_I2C_RELEASE_FAILED;
}

// Runs the requests in order under a single bus reservation, so a command and the read of its
// status are not split by a release in between. Success means that the bus was reserved and
// released, not that each request worked; that is shown only by the per-request arrays and the
// log.
_QSI_STATUS qexScrutinyInterface::executeMegaRAIDISTWIRequestList(_SCRUTINY_DEVICE_INFO* device,
                                                                  _SCRUTINY_ISTWI_REQUEST* requests, size_t count,
                                                                  _SCRUTINY_STATUS* statuses,
                                                                  __SCRUTINY_IOC_STATUS* iocStatuses) {
  // Entries start as all ones, so after an early return the caller can tell that no request has
  // run. Both arrays, when given, need room for count elements.
  if (statuses) std::memset(statuses, 0xFF, count * sizeof *statuses);
  if (iocStatuses) std::memset(iocStatuses, 0xFF, count * sizeof *iocStatuses);
  if (count == 0 || !requests) {
    QEX_LOG_DEBUG(TAG, "No ISTWI requests specified by caller.");
    return QSI_STATUS_EMPTY_REQUEST_LIST;
  }
  QEX_LOG_DEBUG(TAG, "MegaRAID @ [%04x:%02x:%02x.%x]: %zu ISTWI requests to be executed.", QSI_PCI(device), count);
  const _SCRUTINY_ISTWI_REQUEST& first = requests[0];
  // Only the first request supplies the bus, address and mux for the reservation, so the requests
  // of one list are expected to share that bus.
  _QSI_STATUS held = reserveReleaseMegaRAIDI2CBus(device, first.bus, first.deviceAddress, first.type, first.mux31,
                                                  first.mux32, first.mux30, true, nullptr, nullptr);
  // No request has been sent at this point and nothing is held, so there is no bus to release.
  if (held != 0) return held;
  for (size_t i = 0; i < count; ++i) {
    _SCRUTINY_ISTWI_REQUEST& r = requests[i];
    __SCRUTINY_IOC_STATUS ioc;
    std::memset(&ioc, 0, sizeof ioc);
    QEX_LOG_DEBUG(TAG,
                  "MegaRAID @ [%04x:%02x:%02x.%x]: Issuing ISTWI request [%zu]: Bus=[0x%02x]; Device=[0x%04x]; "
                  "Type=[0x%02x]; Mux=[0x%02x, 0x%04x, 0x%02x]; Action=[%d]; Tx=[%hu, %p] Rx=[%hu, %p]...",
                  QSI_PCI(device), i, r.bus, r.deviceAddress, r.type, r.mux31, r.mux32, r.mux30, r.action,
                  r.transmitLength, r.transmitBuffer, r.receiveLength, r.receiveBuffer);
    _SCRUTINY_STATUS result = pfnScrutinyControllerToolboxIstwiReadWrite(reinterpret_cast<uint32_t*>(device), &r, &ioc);
    // A failed request does not end the loop. The later ones still run, and the release below is
    // always reached.
    if (result != 0 || ioc.iocStatus != 0)
      QEX_LOG_DEBUG(TAG,
                    "MegaRAID @ [%04x:%02x:%02x.%x]: ISTWI request [%zu] on I2C Bus [%d] failed. "
                    "(libStatus=[0x%08X]; IOC Status=[0x%04X]; IOC LogInfo=[0x%08X])",
                    QSI_PCI(device), i, r.bus, result, ioc.iocStatus, ioc.iocLogInfo);
    else
      QEX_LOG_DEBUG(TAG,
                    "MegaRAID @ [%04x:%02x:%02x.%x]: ISTWI request [%zu] completion: libStatus=[0x%08X]; IOC "
                    "Status=[0x%04X]; IOC LogInfo=[0x%08X]",
                    QSI_PCI(device), i, result, ioc.iocStatus, ioc.iocLogInfo);
    // Index i matches the request at the same position, which lets a caller judge a command and
    // its status read separately.
    if (statuses) statuses[i] = result;
    if (iocStatuses) iocStatuses[i] = ioc;
  }
  _QSI_STATUS released = reserveReleaseMegaRAIDI2CBus(device, first.bus, first.deviceAddress, first.type,
                                                      first.mux31, first.mux32, first.mux30, false, nullptr, nullptr);
  // A failed release is reported although the requests have run; their entries in the arrays are
  // still valid.
  if (released != 0) return released;
  QEX_LOG_DEBUG(TAG, "MegaRAID @ [%04x:%02x:%02x.%x]: Executed %zu ISTWI requests.", QSI_PCI(device), count);
  return QSI_STATUS_SUCCESS;
}
