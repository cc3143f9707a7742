#include "qexCliExchange.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "qexCliSignals.h"
#include "qexFileDescriptor.h"
#include "qexHostRoot.h"
#include "qexLog.h"
#include "qexMessageInfra.h"

namespace {

const char kTag[] = "QEX_CLI";

// The client pipe's name as the product names it; empty until it exists.
char clientPipeName[50];
bool clientPipeCreated = false;

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
using PacketPtr = std::unique_ptr<_QEX_MESSAGE_PACKET, FreeDeleter>;

PacketPtr allocatePacket() { return PacketPtr(static_cast<_QEX_MESSAGE_PACKET*>(std::calloc(1, sizeof(_QEX_MESSAGE_PACKET)))); }

// Creates the client pipe once per run. Whatever stands at its path (the
// pipe of an earlier process that had this number) is replaced.
bool ensureClientPipe() {
  if (clientPipeCreated) return true;
  std::snprintf(clientPipeName, sizeof clientPipeName, "%s%d", QEX_CLIENT_PIPE_PREFIX, static_cast<int>(getpid()));
  const std::string hostPath = qexHostRoot::path(clientPipeName);
  struct stat st;
  if (lstat(hostPath.c_str(), &st) == 0 && unlink(hostPath.c_str()) != 0) {
    int err = errno;
    QEX_LOG_ERROR(kTag, "%s creation failed with error %s (%d).", QEX_CLIENT_PIPE_PREFIX, std::strerror(err), err);
    return false;
  }
  // An interrupted run removes the pipe from the moment it may exist.
  qexCliSignals::setReplyPipe(hostPath);
  if (!qexCreatePipe(clientPipeName)) {
    int err = errno;
    qexCliSignals::clearReplyPipe();
    QEX_LOG_ERROR(kTag, "%s creation failed with error %s (%d).", QEX_CLIENT_PIPE_PREFIX, std::strerror(err), err);
    return false;
  }
  clientPipeCreated = true;
  return true;
}

// Opens the client pipe for the reply. Read-write, so that the open does not
// wait for the daemon and the daemon finds a reader the moment it answers.
int openReplyPipe() {
  return open(qexHostRoot::path(clientPipeName).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
}

int64_t nowMs() {
  struct timespec t {};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// How the wait for the reply ended.
enum class ReplyWait { Got, TimedOut, DaemonGone, Failed };

bool replyWaiting(int fd) {
  struct pollfd p = {fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0;
}

// Whether the daemon has gone, from the look at its request pipe every
// second. A pipe that stands with no reader: gone. A name that is missing:
// a stopping daemon removes it first and answers what is left in the pipe
// for up to QEX_DRAIN_LIMIT_MS, so only a name missing longer than that
// means a daemon gone.
class DaemonWatch {
 public:
  bool gone() {
    if (qexPipeHasReader(QEX_DAEMON_PIPE)) {
      missingSinceMs = -1;
      return false;
    }
    struct stat st;
    if (lstat(qexHostRoot::path(QEX_DAEMON_PIPE).c_str(), &st) == 0 || errno != ENOENT) return true;
    if (missingSinceMs < 0) missingSinceMs = nowMs();
    return nowMs() - missingSinceMs > QEX_DRAIN_LIMIT_MS;
  }

 private:
  int64_t missingSinceMs = -1;
};

// Reads one whole reply record within waitMs. The client holds its pipe
// read-write, so it never sees the daemon close its end: it looks every
// second whether the daemon still reads its request pipe, and stops waiting
// for a daemon that has gone.
ReplyWait readReply(int fd, _QEX_MESSAGE_PACKET* reply, int waitMs) {
  const int64_t deadline = nowMs() + waitMs;
  DaemonWatch daemon;
  size_t got = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(reply);
  while (got < QEX_MESSAGE_PACKET_SIZE) {
    const int64_t left = deadline - nowMs();
    if (left <= 0) return ReplyWait::TimedOut;
    struct pollfd p = {fd, POLLIN, 0};
    int n = poll(&p, 1, static_cast<int>(left < QEX_CLI_DAEMON_CHECK_MS ? left : QEX_CLI_DAEMON_CHECK_MS));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ReplyWait::Failed;
    if (n == 0) {
      // A reply written just before the daemon went is still read.
      if (daemon.gone() && !replyWaiting(fd)) return ReplyWait::DaemonGone;
      continue;
    }
    ssize_t r = read(fd, bytes + got, QEX_MESSAGE_PACKET_SIZE - got);
    if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (r <= 0) {
      if (r == 0) errno = EPIPE;
      return ReplyWait::Failed;
    }
    got += static_cast<size_t>(r);
  }
  return ReplyWait::Got;
}

// What is unknown when no answer came.
const char* outcomeOf(uint16_t messageCode) {
  return messageCode == QEX_REQUEST_SAVE_INVENTORY ? "whether the inventory was saved" : "whether the event was sent";
}

// The operator's line for a request that did not reach the daemon.
void printNotDelivered(int err, int waitMs) {
  switch (err) {
    case ENOENT:
    case ENXIO:
    case EINVAL:
      std::printf("qexCli: The daemon is not running (nothing reads %s). Nothing was sent.\n", QEX_DAEMON_PIPE);
      break;
    case EPIPE:
      std::fputs("qexCli: The daemon stopped: nothing was sent.\n", stdout);
      break;
    case ETIMEDOUT:
      std::printf("qexCli: The daemon is busy: its request pipe had no room for %d s. Nothing was sent.\n",
                  (waitMs + 999) / 1000);
      break;
    default:
      break;
  }
  std::fflush(stdout);
}

// The operator's line for a request sent that got no reply.
void printNoReply(ReplyWait wait, uint16_t messageCode, int waitMs) {
  if (wait == ReplyWait::TimedOut) {
    std::printf("qexCli: No answer came from the daemon within %d s: %s is unknown. Please check logs for details.\n",
                (waitMs + 999) / 1000, outcomeOf(messageCode));
  } else if (wait == ReplyWait::DaemonGone) {
    std::printf("qexCli: The daemon stopped before it answered: %s is unknown (see the daemon's log).\n",
                outcomeOf(messageCode));
  }
  std::fflush(stdout);
}

}  // namespace

int executeQexcliCommand(uint16_t messageCode, const char* payload, const char* shownName, int waitMs) {
  QEX_LOG_DEBUG(kTag, "%s", "enter executeQexcliCommand");
  if (!ensureClientPipe()) return QEX_CLI_FAILED;

  PacketPtr request = allocatePacket();
  if (!request) {
    QEX_LOG_ERROR(kTag, "%s", "malloc for msgToServer failed.");
    return QEX_CLI_FAILED;
  }
  size_t length = strnlen(payload, QEX_MESSAGE_PAYLOAD_SIZE - 1);
  request->header.headerSize = QEX_MESSAGE_HEADER_SIZE;
  request->header.messageCode = messageCode;
  request->header.payloadLength = static_cast<uint32_t>(length);
  request->clientPID = static_cast<int32_t>(getpid());
  std::memcpy(request->payload, payload, length);

  qexFileDescriptor replyPipe(openReplyPipe());
  if (replyPipe.get() < 0) {
    int err = errno;
    QEX_LOG_ERROR(kTag, "Read failed on pipe %s with error %s (%d).", QEX_CLIENT_PIPE_PREFIX, std::strerror(err), err);
    return QEX_CLI_FAILED;
  }
  // A pipe that no daemon reads fails at once; a busy daemon's full pipe is
  // waited for.
  if (!qexWritePipeToReader(QEX_DAEMON_PIPE, request.get(), waitMs)) {
    int err = errno;
    QEX_LOG_ERROR(kTag, "Write to %s failed with error %s (%d).", QEX_DAEMON_PIPE, std::strerror(err), err);
    printNotDelivered(err, waitMs);
    return QEX_CLI_FAILED;
  }

  PacketPtr reply = allocatePacket();
  if (!reply) {
    QEX_LOG_ERROR(kTag, "%s", "malloc for respFromServer failed.");
    return QEX_CLI_FAILED;
  }
  const ReplyWait wait = readReply(replyPipe.get(), reply.get(), waitMs);
  if (wait != ReplyWait::Got) {
    int err = wait == ReplyWait::TimedOut ? ETIMEDOUT : wait == ReplyWait::DaemonGone ? EPIPE : errno;
    QEX_LOG_ERROR(kTag, "Read failed on pipe %s with error %s (%d).", QEX_CLIENT_PIPE_PREFIX, std::strerror(err), err);
    printNoReply(wait, messageCode, waitMs);
    return QEX_CLI_FAILED;
  }
  uint64_t status = 0;
  std::memcpy(&status, reply->payload, sizeof status);
  printCommandStatus(messageCode, status, shownName != nullptr ? shownName : payload);
  return static_cast<uint32_t>(status) == QEX_REPLY_DONE ? QEX_CLI_DONE : QEX_CLI_DAEMON_REFUSED;
}

namespace {

// The second line of a test event that was not sent: why.
void printNotSentReason(uint32_t reason) {
  switch (reason) {
    case QEX_FAILED_HELD_BACK:
      std::fputs("qexCli: The test event was not sent: the daemon has not yet sent its first inventory to the RMC "
                 "and drops events until then. It can be sent again once the first inventory push is out.\n",
                 stdout);
      break;
    case QEX_FAILED_BY_RMC:
      std::fputs("qexCli: The test event was not sent: the RMC refused it or did not answer.\n", stdout);
      break;
    case QEX_FAILED_NO_EVENT:
      std::fputs("qexCli: The test event was not sent: the daemon raised no event of that number.\n", stdout);
      break;
    case QEX_FAILED_NO_CLASS_ENABLED:
      std::fputs("qexCli: The test event was not sent: no resource class is enabled in the daemon's configuration "
                 "(EnableResources).\n",
                 stdout);
      break;
    case QEX_FAILED_STOPPING:
      std::fputs("qexCli: The test event was not sent: the daemon is stopping.\n", stdout);
      break;
    case QEX_FAILED_NOT_STARTED:
      std::fputs("qexCli: The test event was not delivered: the daemon could not start the delivery.\n", stdout);
      break;
    case QEX_FAILED_NOT_JSON:
      std::fputs("qexCli: The test event was not sent: the daemon could not read it as JSON.\n", stdout);
      break;
    default:
      break;
  }
}

void printSaveStatus(uint32_t status, uint32_t reason, const char* payload) {
  if (status == QEX_REPLY_DONE) {
    std::printf("qexCli: QEX inventory saved to file (%s) successfully.\n", payload);
  } else if (status == QEX_REPLY_FAILED && reason == QEX_FAILED_NO_CLASS_ENABLED) {
    std::printf("qexCli: No resource class is enabled in the daemon's configuration (EnableResources), so there "
                "is no QEX inventory: nothing was saved to file(%s).\n",
                payload);
  } else if (status == QEX_REPLY_FAILED && reason == QEX_FAILED_STOPPING) {
    std::printf("qexCli: The daemon is stopping: nothing was saved to file(%s).\n", payload);
  } else if (status == QEX_REPLY_FAILED) {
    std::fputs("qexCli: QEX Inventory is not yet populated. \n", stdout);
    std::printf("        Hence unable to save QEX inventory to file(%s).\n", payload);
    std::fputs("        Please try again after sometime. \n", stdout);
  } else if (status == QEX_REPLY_WRITE_FAILED) {
    const char* why = reason == QEX_WRITE_NOT_REGULAR_FILE ? "not a regular file"
                      : reason != 0                        ? std::strerror(static_cast<int>(reason))
                                                           : "unknown error";
    std::printf("qexCli: could not write %s: %s\n", payload, why);
  }
}

}  // namespace

void printCommandStatus(uint16_t messageCode, uint64_t replyStatus, const char* payload) {
  const uint32_t status = static_cast<uint32_t>(replyStatus);
  const uint32_t reason = static_cast<uint32_t>(replyStatus >> 32);
  switch (messageCode) {
    case QEX_REQUEST_JSON_EVENT:
    case QEX_REQUEST_JSON_EVENT_FILE:
    case QEX_REQUEST_TEST_EVENT:
      if (status == QEX_REPLY_DONE) {
        std::fputs("qexCli: Test Event sent to RMC. Please check logs for details.\n", stdout);
      } else if (status == QEX_REPLY_FAILED) {
        std::fputs("qexCli: Test Event couldn't be sent to RMC. Please check logs for details.\n", stdout);
        printNotSentReason(reason);
      }
      break;
    case QEX_REQUEST_SAVE_INVENTORY:
      printSaveStatus(status, reason, payload);
      break;
    default:
      std::fputs("qexCli: Unrecognized option.\n", stdout);
      break;
  }
  std::fflush(stdout);
}

void removeClientPipe() {
  if (!clientPipeCreated) return;
  // The handler keeps the path until the pipe is gone: a signal between the
  // two removes it too, at worst once more.
  unlink(qexHostRoot::path(clientPipeName).c_str());
  qexCliSignals::clearReplyPipe();
  clientPipeCreated = false;
}
