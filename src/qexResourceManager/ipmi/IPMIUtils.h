// IPMI transport to the rack management controller (RMC).
//
// One instance owns one open IPMI device and exchanges single requests with
// it. On top of that runs the RMC's command-line protocol: a command name and
// a text payload of any length, cut into 60-byte OEM frames (NetFn 0x3A,
// command 0x80). The door bell (command 0x81) tells whether the RMC wants
// the inventory. Every RMC command and door-bell exchange of the process is
// serialised by mlock, first come, first served. Once the daemon's stop has
// used up its sending time no frame and no query is sent any more.
#ifndef QEX_IPMI_UTILS_H
#define QEX_IPMI_UTILS_H

#include "qexIpmiChannel.h"
#include "qexTransportLock.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace ipmi {

// The 15 data bytes of the Get Device ID answer.
struct _GET_DEVICE_ID {
  uint8_t deviceId;
  uint8_t deviceRevision;
  uint8_t firmwareRevision1;
  uint8_t firmwareRevision2;
  uint8_t ipmiVersion;
  uint8_t additionalDeviceSupport;
  uint8_t manufacturerId[3];
  uint8_t productId[2];
  uint8_t auxFirmwareRevision[4];
};

// The 5 data bytes of the Get BT Interface Capabilities answer.
struct _GET_BMC_CAPABILITIES {
  uint8_t outstandingRequests;
  uint8_t inputBufferSize;
  uint8_t outputBufferSize;
  uint8_t requestToResponseTime;
  uint8_t retries;
};

// Protocol constants of the RMC CLI.
constexpr uint8_t kRmcNetFn = 0x3A;
constexpr uint8_t kRmcCliCmd = 0x80;
constexpr uint8_t kRmcDoorBellCmd = 0x81;
constexpr size_t kRmcFrameSize = 60;
constexpr size_t kRmcNameArea = 20;
constexpr size_t kRmcFirstChunk = 33;
constexpr size_t kRmcLaterChunk = 57;
constexpr size_t kDoorBellBufferSize = 254;
// Bound of the wait for one answer, milliseconds.
constexpr int kAnswerTimeoutMs = 5000;

class IPMIUtils {
 public:
  // Asked before every frame of a command: true ends the transfer there,
  // unfinished at the RMC (the next command of the same name starts afresh).
  // Empty: the command runs to its end, or until the stop's sending time is
  // over, which ends every command the same way.
  using StopCheck = qexTransportLock::StopCheck;

  IPMIUtils();
  virtual ~IPMIUtils();
  IPMIUtils(const IPMIUtils&) = delete;
  IPMIUtils& operator=(const IPMIUtils&) = delete;

  bool isIpmiChannelInitialized() const { return m_channelInitialized; }

  // One request and its answer. lun is not used (the request goes to LUN 0).
  // True when an answer arrived; min(answer length, responseCapacity) bytes
  // after the completion code are copied to response.
  bool execute(uint8_t netFn, uint8_t cmd, uint8_t lun, uint8_t* request, uint8_t& requestLength,
               uint8_t* response, uint8_t& responseCapacity);

  // One RMC CLI command on this instance: 1 when the transfer ran to its end
  // (statuses untouched) or the RMC stopped it (statuses written), 0 when an
  // exchange failed (statuses of the last answer), -1 without frame buffer,
  // kStopped when stop, or the end of the stop's sending time, ended it
  // before a frame.
  int RMC_CLI_Exec(const std::string& command, const std::string& payload, uint8_t* transferStatus,
                   uint8_t* exitStatus, const StopCheck& stop = StopCheck());

  // One complete RMC CLI command on a fresh instance: 0 done, 1 failed (or
  // ended by a stop before its last frame, or not started for one: then
  // *endedByStop, when given, is set).
  static int RMC_CLI_Cmd_Execution(const std::string& command, const std::string& payload,
                                   const StopCheck& stop = StopCheck(), bool* endedByStop = nullptr);

  static constexpr int kStopped = 2;

  // Door bell: true when the RMC's answer asks for "WriteInventory". With a
  // stop check, waiting for mlock (another thread's command under way) ends
  // without a query once the check says stop; whoever sets what the check
  // reads calls wakeWaiters.
  bool checkIPMIDBRequest(const StopCheck& stop = StopCheck());

  // Error text of a transfer status that stopped a command.
  static std::string transferStatusText(uint8_t transferStatus, uint8_t exitStatus, size_t payloadSize);

  static qexTransportLock mlock;
  // Has every command and query waiting for mlock look at its stop again:
  // called by whoever sets a stop they read, and once the daemon's stop
  // begins.
  static void wakeWaiters() { mlock.wakeWaiters(); }
  // The RMC's settling time after a command that ran to its end; the fuzz
  // targets set it to zero.
  static std::chrono::milliseconds commandSettlePause;

 private:
  // Waits until a stop pause of the device recovery has passed or the stop
  // has begun.
  static void recoveryPause(int milliseconds);
  bool openDevice();
  void recoverDevice();
  // The exchange behind execute, also giving the completion code and the
  // answer's length (completion code included).
  bool exchange(uint8_t netFn, uint8_t cmd, const uint8_t* request, size_t requestLength, uint8_t* response,
                size_t responseCapacity, uint8_t& completionCode, size_t& answerLength);

  qexIpmiChannel m_channel;
  int m_fd = -1;
  bool m_channelInitialized = false;
};

bool GetDeviceIdInfo(_GET_DEVICE_ID& info);
bool GetCapabilities(_GET_BMC_CAPABILITIES& caps);
bool GetPartitionId(unsigned int partition);

}  // namespace ipmi

#endif
