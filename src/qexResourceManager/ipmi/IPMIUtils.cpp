/*
 * Exchanges requests and answers with the management controller through the IPMI device, and sends
 * RMC CLI commands over it in fixed-size frames. Constructing an IPMIUtils opens the device, with
 * module loading and node creation as the fallback; requests then go through exchange, which
 * splits the completion code from the data. RMC_CLI_Cmd_Execution and checkIPMIDBRequest hold the
 * shared mlock during their traffic and give up when a stop is asked for. The free functions at
 * the end each open a device of their own for one query.
 */
#include "IPMIUtils.h"

#include "qexCommandRunner.h"
#include "qexCommandText.h"
#include "qexHostRoot.h"
#include "qexLog.h"
#include "qexStopNotice.h"

#include <poll.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <thread>
#include <vector>

namespace ipmi {

namespace {

const char* const kTag = "IPMI";
const char* const kDevice = "/dev/ipmi0";

// modprobe and mknod print nothing: their output goes to /dev/null.
const size_t kToolOutputBound = 4096;

// Run in this order by recoverDevice. ipmi_devintf is the module that provides the character
// device that openDevice needs.
const char* const kModuleLoads[] = {
    "modprobe ipmi_msghandler > /dev/null 2>&1", "modprobe ipmi_si > /dev/null 2>&1",
    "modprobe ipmi_devintf > /dev/null 2>&1",    "modprobe ipmi_watchdog > /dev/null 2>&1",
    "modprobe ipmi_ssif > /dev/null 2>&1",
};

// Major number of the IPMI device driver from /proc/devices, digits only;
// empty when the driver is not listed.
std::string ipmiDeviceMajor() {
  // A line such as "240 ipmidev" yields "240". Leading blanks are skipped because the kernel pads
  // short numbers.
  std::ifstream in(qexHostRoot::path("/proc/devices"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.find("ipmidev") == std::string::npos) continue;
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) return "";
    size_t end = line.find_first_of(" \t", start);
    std::string major = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The result goes unquoted into a shell command, so anything but digits is rejected; nine
    // digits at most also keeps it within a 32-bit integer.
    if (major.empty() || major.size() > 9) return "";
    for (char c : major)
      if (!std::isdigit(static_cast<unsigned char>(c))) return "";
    return major;
  }
  return "";
}

// Low byte first, whatever the host's byte order: 0x1234 is stored as 34 12.
void putU16(uint8_t* at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v & 0xFF);
  at[1] = static_cast<uint8_t>(v >> 8);
}

void putU32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
}

}  // namespace

qexTransportLock IPMIUtils::mlock;
// Slept after each complete RMC CLI transfer.
std::chrono::milliseconds IPMIUtils::commandSettlePause{500};

// Failure is not reported here: m_fd stays negative and exchange then returns false. With the
// device absent, the two recovery pauses alone can take about six seconds unless a stop is raised.
IPMIUtils::IPMIUtils() {
  // Two attempts; each failure is followed by the module loads and a fresh
  // device node.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (openDevice()) return;
    recoverDevice();
  }
}

// The channel closes the descriptor; m_fd is only a copy of its number and must not be closed
// again.
IPMIUtils::~IPMIUtils() {
  m_channel.close();
  m_fd = -1;
}

bool IPMIUtils::openDevice() {
  m_fd = m_channel.open(qexHostRoot::path(kDevice));
  if (m_fd >= 0) {
    // Descriptor 0 is as good as any other: a daemon started with its
    // standard input closed gets it for the device.
    m_channelInitialized = true;
    return true;
  }
  // Saved at once, since the logging call may change errno.
  int err = errno;
  QEX_LOG_ERROR(kTag, "Failed to open IPMI device /dev/ipmi0: (%d - %s)", err, std::strerror(err));
  return false;
}

void IPMIUtils::recoverDevice() {
  // Their status is not examined: a module already loaded, or one this
  // host lacks, is no failure of the recovery.
  for (const char* load : kModuleLoads) qexCommandRunner::run(load, qexCommandRunner::withBound(kToolOutputBound));
  std::string major = ipmiDeviceMajor();
  if (major.empty()) {
    QEX_LOG_ERROR(kTag, "%s", "No ipmidev entry in /proc/devices, device node not created");
  } else {
    // The path is quoted for the shell. Minor number 0 matches the device name ipmi0, and mode
    // 0600 leaves access to the owner alone.
    std::string mknod = "mknod -m 0600 " + qexCommandText::shellWord(qexHostRoot::path(kDevice)) + " c " + major + " 0 > /dev/null 2>&1";
    qexCommandRunner::run(mknod, qexCommandRunner::withBound(kToolOutputBound));
  }
  recoveryPause(3000);
}

// Sleeps on the stop notice's descriptor, so that a stop ends the pause early.
void IPMIUtils::recoveryPause(int milliseconds) {
  if (qexStopNotice::raised()) return;
  struct pollfd notice = {qexStopNotice::descriptor(), POLLIN, 0};
  // Without a descriptor there is nothing to poll, and the pause runs its full length.
  if (notice.fd < 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return;
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    // Recomputed on each turn because a signal can interrupt poll: cut off after 1200 of 3000 ms,
    // the next wait is 1800 ms, not 3000 again.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0 || qexStopNotice::raised()) return;
    if (::poll(&notice, 1, static_cast<int>(left.count())) > 0) return;
  }
}

// Sends one request and waits for its answer. True means only that an answer arrived; the caller
// must judge completionCode and answerLength, which counts the completion code byte as well.
bool IPMIUtils::exchange(uint8_t netFn, uint8_t cmd, const uint8_t* request, size_t requestLength,
                         uint8_t* response, size_t responseCapacity, uint8_t& completionCode,
                         size_t& answerLength) {
  QEX_LOG_DEBUG(kTag, "rs %d\n", static_cast<int>(responseCapacity));
  completionCode = 0;
  answerLength = 0;
  if (m_fd < 0) return false;
  int rc = m_channel.send(netFn, cmd, request, requestLength);
  if (rc != 0) {
    QEX_LOG_DEBUG(kTag, "Request ioctl failure with error code : %d", rc);
    return false;
  }
  if (!m_channel.waitReadable(kAnswerTimeoutMs)) {
    QEX_LOG_DEBUG(kTag, "%s", "No answer from the IPMI device in time");
    return false;
  }
  // One spare zero byte beyond the driver's buffer: the copy below reads
  // the byte after an answer of full length.
  uint8_t answer[qexIpmiChannel::kAnswerCapacity + 1] = {};
  size_t length = 0;
  if (!m_channel.receive(answer, length)) {
    QEX_LOG_DEBUG(kTag, "%s", "Response ioctl failure");
    return false;
  }
  // The length includes the completion code, but the copy starts after it. With 5 bytes received
  // and room for 4, exactly the 4 data bytes are copied; with room for 8, 5 bytes are, one past
  // the data.
  size_t copied = length < responseCapacity ? length : responseCapacity;
  std::memcpy(response, answer + 1, copied);
  completionCode = answer[0];
  answerLength = length;
  QEX_LOG_DEBUG(kTag, "size %d, rs %d, dl %d\n", static_cast<int>(copied), static_cast<int>(responseCapacity),
                static_cast<int>(length));
  return true;
}

// Drops the completion code and the answer length, so true says that the device answered, not that
// it accepted the command.
bool IPMIUtils::execute(uint8_t netFn, uint8_t cmd, uint8_t lun, uint8_t* request, uint8_t& requestLength,
                        uint8_t* response, uint8_t& responseCapacity) {
  (void)lun;
  uint8_t completionCode = 0;
  size_t answerLength = 0;
  return exchange(netFn, cmd, request, requestLength, response, responseCapacity, completionCode, answerLength);
}

// Returns 1 when the exchange worked, even if the RMC refused the command, 0 for a null argument
// or a failed frame, -1 when memory ran out and kStopped after a stop. The first frame carries the
// name at byte 3, the total size at 23 and data from 27; later ones carry data from byte 3.
int IPMIUtils::RMC_CLI_Exec(const std::string& command, const std::string& payload, uint8_t* transferStatus,
                            uint8_t* exitStatus, const StopCheck& stop) {
  if (transferStatus == nullptr || exitStatus == nullptr) {
    QEX_LOG_ERROR(kTag, "%s", "Provided command / arguments is not valid");
    return 0;
  }
  std::vector<uint8_t> stream;
  try {
    stream.assign(payload.size() + 22, 0);
  } catch (const std::bad_alloc&) {
    QEX_LOG_ERROR(kTag, "%s", "Error while allocating memory for cmd buffer");
    return -1;
  }
  std::memcpy(stream.data(), payload.c_str(), payload.size() + 1);
  // The terminating zero is sent too, so "ab" counts as 3 bytes and an empty payload still needs
  // one frame.
  const size_t total = payload.size() + 1;

  uint8_t frame[kRmcFrameSize] = {};
  putU16(frame, 0);
  frame[2] = static_cast<uint8_t>(kRmcNameArea);
  // A long name is cut so that at least one zero byte ends the name area.
  std::memcpy(frame + 3, command.c_str(), command.size() < kRmcNameArea - 1 ? command.size() : kRmcNameArea - 1);
  putU32(frame + 23, static_cast<uint32_t>(total));

  uint8_t answer[4] = {};  // the last answer accepted
  size_t sent = 0;
  unsigned frameNo = 0;
  while (true) {
    // Checked before every frame, the first included; an exchange already under way is not
    // interrupted.
    if ((stop && stop()) || qexStopNotice::sendingTimeOver()) {
      QEX_LOG_INFO(kTag, "RMC CLI command %s ended by a stop before frame %u (%zu of %zu bytes sent)",
                   command.c_str(), frameNo, sent, total);
      *transferStatus = answer[0];
      *exitStatus = answer[3];
      return kStopped;
    }
    const bool first = frameNo == 0;
    const size_t room = first ? kRmcFirstChunk : kRmcLaterChunk;
    const size_t chunk = total - sent < room ? total - sent : room;
    std::memcpy(frame + (first ? 27 : 3), stream.data() + sent, chunk);
    sent += chunk;

    uint8_t reply[4] = {};
    uint8_t completionCode = 0;
    size_t answerLength = 0;
    bool ok = exchange(kRmcNetFn, kRmcCliCmd, frame, sizeof frame, reply, sizeof reply, completionCode,
                       answerLength);
    if (ok && completionCode != 0) {
      QEX_LOG_ERROR(kTag, "RMC CLI frame %u answered with completion code 0x%x", frameNo,
                    static_cast<unsigned>(completionCode));
      // Four status bytes follow the completion code, so fewer than 5 bytes fails the frame
      // instead of letting the zeros in reply pass for a status.
      ok = false;
    } else if (ok && answerLength < 1 + sizeof reply) {
      QEX_LOG_ERROR(kTag, "RMC CLI frame %u answered with %zu status bytes instead of 4", frameNo,
                    answerLength > 0 ? answerLength - 1 : 0);
      ok = false;
    }
    if (!ok) {
      *transferStatus = answer[0];
      *exitStatus = answer[3];
      return 0;
    }
    std::memcpy(answer, reply, sizeof answer);
    // A status above 2 ends the transfer with the remaining data unsent; the caller reads the
    // reason from the status.
    if (answer[0] > 2) {
      *transferStatus = answer[0];
      *exitStatus = answer[3];
      return 1;
    }
    if (sent >= total) break;
    // Cleared so that a short last chunk is not followed by bytes of the previous frame. The first
    // two bytes then return what the last answer held in its bytes 1 and 2.
    std::memset(frame, 0, sizeof frame);
    frame[0] = answer[1];
    frame[1] = answer[2];
    ++frameNo;
  }
  std::this_thread::sleep_for(commandSettlePause);
  return 1;
}

// Only the listed codes get a detailed text; another one, such as 7, gets the general sentence
// without numbers. The payload size is added for code 8 alone, where length is the cause.
std::string IPMIUtils::transferStatusText(uint8_t transferStatus, uint8_t exitStatus, size_t payloadSize) {
  const char* reason = nullptr;
  switch (transferStatus) {
    case 3: reason = "Error in index"; break;
    case 4: reason = "Cli entries full"; break;
    case 5: reason = "Provided command not supported"; break;
    case 6: reason = "Memory could not be allocated"; break;
    case 8: reason = "Request command length exceeded"; break;
    default: return "RMC Cli Command Execution failed";
  }
  char text[256];
  if (transferStatus == 8) {
    std::snprintf(text, sizeof text, "Transfer Status is 0x%x[%s] and Cmd Exit Status is 0x%x. Payload size:%zu",
                  static_cast<unsigned>(transferStatus), reason, static_cast<unsigned>(exitStatus), payloadSize);
  } else {
    std::snprintf(text, sizeof text, "Transfer Status is 0x%x[%s] and Cmd Exit Status is 0x%x",
                  static_cast<unsigned>(transferStatus), reason, static_cast<unsigned>(exitStatus));
  }
  return text;
}

// Returns 0 on success and 1 otherwise; endedByStop, when given, tells a stop from a failure.
int IPMIUtils::RMC_CLI_Cmd_Execution(const std::string& command, const std::string& payload,
                                     const StopCheck& stop, bool* endedByStop) {
  if (endedByStop != nullptr) *endedByStop = false;
  // Taken before the device is opened, so the recovery steps and the settle pause also run under
  // the lock.
  qexTransportLock::Holder guard(mlock, stop);
  if (!guard.held()) {
    QEX_LOG_INFO(kTag, "RMC CLI command %s not started: stopping", command.c_str());
    if (endedByStop != nullptr) *endedByStop = true;
    return 1;
  }
  IPMIUtils device;
  uint8_t transferStatus = 0;
  uint8_t exitStatus = 0;
  QEX_LOG_DEBUG(kTag, "Command to be executed on RMC : %s %s", command.c_str(), payload.c_str());
  int rc = device.RMC_CLI_Exec(command, payload, &transferStatus, &exitStatus, stop);
  if (rc == kStopped) {
    if (endedByStop != nullptr) *endedByStop = true;
    return 1;
  }
  if (rc == 0) {
    QEX_LOG_ERROR(kTag, "%s", "Error occurred while executing RMC_CLI_Exec");
    return 1;
  }
  // RMC_CLI_Exec has already logged the allocation failure.
  if (rc < 0) return 1;
  if (transferStatus == 0) return 0;
  QEX_LOG_ERROR(kTag, "%s", transferStatusText(transferStatus, exitStatus, payload.size()).c_str());
  return 1;
}

// False covers a stop, a failed exchange and an answer without the request text alike. The lock is
// released before the answer is examined.
bool IPMIUtils::checkIPMIDBRequest(const StopCheck& stop) {
  QEX_LOG_DEBUG(kTag, "%s", "Checking IPMI door bell request");
  uint8_t answer[kDoorBellBufferSize] = {};
  uint8_t length = 0;
  uint8_t capacity = kDoorBellBufferSize;
  bool ok;
  {
    qexTransportLock::Holder guard(mlock, stop);
    if (!guard.held()) {
      QEX_LOG_INFO(kTag, "%s", "Door bell not checked: stopping");
      return false;
    }
    ok = execute(kRmcNetFn, kRmcDoorBellCmd, 0, nullptr, length, answer, capacity);
  }
  if (!ok) {
    QEX_LOG_ERROR(kTag, "%s", "An error occurred in checking RMC request via IPMI");
    return false;
  }
  // The answer may fill the buffer without a terminating zero, so the length search is bounded.
  std::string text(reinterpret_cast<const char*>(answer), strnlen(reinterpret_cast<const char*>(answer), sizeof answer));
  QEX_LOG_DEBUG(kTag, "Return buffer from door bell: %s", text.c_str());
  return text.find("WriteInventory") != std::string::npos;
}

// Writes info only on success. A short answer leaves zeros in the tail, and the structure must
// stay under 256 bytes because its size is passed as a uint8_t.
bool GetDeviceIdInfo(_GET_DEVICE_ID& info) {
  IPMIUtils device;
  uint8_t answer[sizeof(_GET_DEVICE_ID)] = {};
  uint8_t length = 0;
  uint8_t capacity = sizeof answer;
  if (!device.execute(0x06, 0x01, 0, nullptr, length, answer, capacity)) return false;
  std::memcpy(&info, answer, sizeof info);
  return true;
}

bool GetCapabilities(_GET_BMC_CAPABILITIES& caps) {
  IPMIUtils device;
  uint8_t answer[sizeof(_GET_BMC_CAPABILITIES)] = {};
  uint8_t length = 0;
  uint8_t capacity = sizeof answer;
  if (!device.execute(0x06, 0x36, 0, nullptr, length, answer, capacity)) return false;
  std::memcpy(&caps, answer, sizeof caps);
  return true;
}

bool GetPartitionId(unsigned int partition) {
  (void)partition;
  std::vector<uint8_t> buffer;
  try {
    buffer.assign(512, 0);
  } catch (const std::bad_alloc&) {
    QEX_LOG_ERROR(kTag, "%s", "Unable to malloc enough memory for responseBuffer.");
    return false;
  }
  IPMIUtils device;
  uint8_t length = 0;
  uint8_t capacity = 8;
  if (!device.execute(0x34, 0x08, 0, nullptr, length, buffer.data(), capacity)) return false;
  // Only the lowest bit of the first data byte counts: 0x05 gives true, 0x04 false. A failed query
  // also gives false.
  return (buffer[0] & 0x01) != 0;
}

}  // namespace ipmi
