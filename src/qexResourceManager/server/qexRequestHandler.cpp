#include "qexRequestHandler.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <json/json.h>

#include "FCResourceManager.h"
#include "HostResourceManager.h"
#include "NICResourceManager.h"
#include "NVMeResourceManager.h"
#include "SASResourceManager.h"
#include "qexConfig.h"
#include "qexDeviceText.h"
#include "qexEvent.h"
#include "qexEventHandler.h"
#include "qexEventType.h"
#include "qexFactory.h"
#include "qexHostRoot.h"
#include "qexInventoryFile.h"
#include "qexJsonAggregator.h"
#include "qexJsonReader.h"
#include "qexLog.h"
#include "qexModuleNameMap.h"
#include "qexTrimWhitespace.h"
#include "qexUtils.h"

namespace {

const char* const TAG = "QEX_SERVER";
const char* const NO_LOCATION = "FFFFFFFFFFFFFFFF";

// Set when the daemon's stop begins; cleared when a request server starts.
std::atomic<bool> stopBegun{false};

std::string payloadText(const _QEX_MESSAGE_PACKET& request) {
  return std::string(request.payload, strnlen(request.payload, sizeof request.payload));
}

// Base-10 conversion as strtol does it; 0 when there are no digits or the
// number does not fit an int.
int eventNumber(const std::string& text) {
  errno = 0;
  long value = std::strtol(text.c_str(), nullptr, 10);
  if (errno == ERANGE || value < INT_MIN || value > INT_MAX) return 0;
  return static_cast<int>(value);
}

// The reader's reason on one line: each run of white space one blank.
std::string oneLine(const std::string& text) {
  std::string line;
  for (char c : text) {
    if (!is_trim_whitespace(c)) {
      line += c;
    } else if (!line.empty() && line.back() != ' ') {
      line += ' ';
    }
  }
  if (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

uint64_t forwardJsonEvent(const std::string& payload) {
  QEX_LOG_INFO(TAG, "%s", qexDeviceText::forLog(payload).c_str());
  Json::Value root;
  std::string reason;
  if (!qexJsonReader::parse(payload, &root, &reason)) {
    QEX_LOG_DEBUG(TAG, "Json packets are invalid");
    QEX_LOG_DEBUG(TAG, "Error: %s", qexDeviceText::forLog(reason).c_str());
    QEX_LOG_WARNING(TAG, "JSON event refused, nothing was sent to the RMC: the payload is not JSON (%s)",
                    qexDeviceText::forLog(oneLine(reason)).c_str());
    return qexReplyStatus(QEX_REPLY_FAILED, QEX_FAILED_NOT_JSON);
  }
  if (root.isObject() && root.size() > 1) {
    root["Source"] = "QEX-CLI";
  } else {
    QEX_LOG_DEBUG(TAG, "The JSON event is not an object of more than one member: it is sent without a Source.");
  }
  const std::string text = qexDeviceText::documentLine(root);
  QEX_LOG_INFO(TAG, "%s", text.c_str());
  if (qexEventHandler::sendEventToRMC(text) == 0) return QEX_REPLY_DONE;
  return qexReplyStatus(QEX_REPLY_FAILED, QEX_FAILED_BY_RMC);
}

// The absolute path with its "." and ".." components resolved by text alone
// (".." at the top stays at "/"), so that no path leads above the root the
// host root stands for. A path whose last component is empty, "." or ".."
// names a folder and keeps a trailing "/", so that the save refuses it as
// one.
std::string lexicallyNormal(const std::string& absolutePath) {
  const size_t lastSlash = absolutePath.rfind('/');
  const std::string last = lastSlash == std::string::npos ? absolutePath : absolutePath.substr(lastSlash + 1);
  const bool namesFolder = last.empty() || last == "." || last == "..";
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= absolutePath.size()) {
    size_t end = absolutePath.find('/', start);
    if (end == std::string::npos) end = absolutePath.size();
    const std::string part = absolutePath.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string normal;
  for (const std::string& part : parts) normal += "/" + part;
  if (normal.empty() || namesFolder) normal += "/";
  return normal;
}

bool isFifo(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// The reply to a save that could not be written: its reason rides in the
// high 32 bits, so that the client can name the reason logged here.
uint64_t writeFailed(const std::string& path, int err) {
  QEX_LOG_ERROR(TAG, "Unable to save the inventory to %s: %s", qexDeviceText::forLog(path).c_str(),
                qexInventoryFile::reasonText(err).c_str());
  return qexReplyStatus(QEX_REPLY_WRITE_FAILED, static_cast<uint32_t>(err));
}

bool anyClassEnabled() {
  for (int id = 0; id <= MODULE_GPU_DEVICES; ++id) {
    if (qexConfig::getInstance()->isResourceEnabled(id)) return true;
  }
  return false;
}

// The reply to a test event from what became of it; none: the daemon's
// stop began before it was raised.
uint64_t eventReply(std::optional<qexEventOutcome> outcome) {
  if (!outcome) return qexReplyStatus(QEX_REPLY_FAILED, QEX_FAILED_STOPPING);
  switch (*outcome) {
    case qexEventOutcome::Sent:
      return QEX_REPLY_DONE;
    case qexEventOutcome::HeldBack:
      // With no class enabled no inventory is ever sent: nothing waits for it.
      if (!anyClassEnabled()) return qexReplyStatus(QEX_REPLY_FAILED, QEX_FAILED_NO_CLASS_ENABLED);
      return qexReplyStatus(QEX_REPLY_FAILED, QEX_FAILED_HELD_BACK);
    case qexEventOutcome::NotDelivered:
      return qexReplyStatus(QEX_REPLY_FAILED, QEX_FAILED_BY_RMC);
    case qexEventOutcome::NotStarted:
      return qexReplyStatus(QEX_REPLY_FAILED, QEX_FAILED_NOT_STARTED);
  }
  return qexReplyStatus(QEX_REPLY_FAILED, QEX_FAILED_NO_EVENT);
}

// Raises the test event of a class 2 to 6 number through its manager; no
// outcome when the manager has no test event of that number.
std::optional<qexEventOutcome> raiseThroughManager(int eventClass, int number, const std::string& location) {
  switch (eventClass) {
    case 2:
      return HostResourceManager::getInstance()->generateTestEvent(number);
    case 3:
      return NICResourceManager::getInstance()->generateTestEvent(number, location);
    case 4:
      return FCResourceManager::getInstance()->generateTestEvent(number, location);
    case 5:
      return SASResourceManager::getInstance()->generateTestEvent(number, location, false);
    default:
      return NVMeResourceManager::getInstance()->generateTestEvent(number, location, false);
  }
}

}  // namespace

uint64_t handleClientRequest(const _QEX_MESSAGE_PACKET& request) {
  const std::string payload = payloadText(request);
  switch (request.header.messageCode) {
    case QEX_REQUEST_TEST_EVENT:
      return sendTestEventWithEventId(payload);
    case QEX_REQUEST_SAVE_INVENTORY:
      return saveInventory(payload);
    default:
      return forwardJsonEvent(payload);
  }
}

namespace {

// How long a refusal waits for room in a pipe that its client holds open.
const int REFUSAL_ROOM_WAIT_MS = 200;

// The client's reply pipe; empty when no FIFO stands there. The name comes
// from the request: only a client's FIFO is written, never whatever else
// may stand at that path.
std::string replyPipeOf(int clientPid) {
  const std::string pipe = QEX_CLIENT_PIPE_PREFIX + std::to_string(clientPid);
  if (isFifo(qexHostRoot::path(pipe))) return pipe;
  QEX_LOG_DEBUG(TAG, "No response pipe %s; the reply is dropped.", pipe.c_str());
  return std::string();
}

std::unique_ptr<_QEX_MESSAGE_PACKET> replyRecord(uint64_t status) {
  auto reply = std::make_unique<_QEX_MESSAGE_PACKET>();
  std::memset(reply.get(), 0, sizeof *reply);
  reply->header.headerSize = QEX_MESSAGE_HEADER_SIZE;
  reply->header.messageCode = 0;
  reply->header.payloadLength = 8;
  std::memcpy(reply->payload, &status, sizeof status);
  return reply;
}

// Whether a reply that could not be written failed on the client's side:
// no reader (in time), the pipe gone or replaced, the reader gone, or no
// room in time. Any other failure (no descriptor left, no memory) is the
// daemon's own.
bool clientSideFailure(int err) {
  return err == ENXIO || err == ENOENT || err == EINVAL || err == EPIPE || err == ETIMEDOUT;
}

// Logs a reply or refusal ("reply", "refusal") that did not reach the
// client: at debug level what the client's going explains, as an error
// what the daemon could not do.
void logUnanswered(const char* what, int clientPid, const std::string& pipe, int err) {
  if (clientSideFailure(err)) {
    QEX_LOG_DEBUG(TAG, "The %s to %s was given up: %s.", what, pipe.c_str(), std::strerror(err));
  } else {
    QEX_LOG_ERROR(TAG, "Client %d not answered: the %s could not be written to %s: %s (%d).", clientPid, what,
                  pipe.c_str(), std::strerror(err), err);
  }
}

}  // namespace

void sendResponseToClient(int clientPid, uint64_t status, int waitMs) {
  const std::string pipe = replyPipeOf(clientPid);
  if (pipe.empty()) return;
  QEX_LOG_DEBUG(TAG, "Writing to the response named pipe.");
  if (!qexWritePipe(pipe.c_str(), replyRecord(status).get(), waitMs)) logUnanswered("reply", clientPid, pipe, errno);
}

void refuseRequest(int clientPid, int messageCode) {
  QEX_LOG_INFO(TAG, "Request %d of client %d not carried out: the daemon is stopping.", messageCode, clientPid);
  const std::string pipe = replyPipeOf(clientPid);
  if (pipe.empty()) return;
  const uint64_t status = qexReplyStatus(QEX_REPLY_FAILED, QEX_FAILED_STOPPING);
  if (!qexWritePipeToReader(pipe.c_str(), replyRecord(status).get(), REFUSAL_ROOM_WAIT_MS))
    logUnanswered("refusal", clientPid, pipe, errno);
}

bool setRequestsStopping(bool stopping) { return stopBegun.exchange(stopping); }

bool requestsStopping() { return stopBegun.load(); }

uint64_t saveInventory(const std::string& path) {
  // Nothing to save yet is its own answer, whatever the path.
  if (!qexJsonAggregator::getInstance()->hasInventoryText()) {
    QEX_LOG_DEBUG(TAG, "No inventory to save to %s yet.", qexDeviceText::forLog(path).c_str());
    // With no class enabled no inventory ever comes.
    if (!anyClassEnabled()) return qexReplyStatus(QEX_REPLY_FAILED, QEX_FAILED_NO_CLASS_ENABLED);
    return QEX_REPLY_FAILED;
  }
  // The client sends absolute paths; a relative one would land wherever the
  // daemon's working directory happens to be.
  if (path.empty() || path[0] != '/') {
    QEX_LOG_ERROR(TAG, "Inventory save refused: \"%s\" is not an absolute path.", qexDeviceText::forLog(path).c_str());
    return writeFailed(path, EINVAL);
  }
  int err = 0;
  switch (qexJsonAggregator::getInstance()->saveJsonInventoryAsFile(lexicallyNormal(path), &err)) {
    case 0:
      return QEX_REPLY_DONE;
    case 1:
      return QEX_REPLY_FAILED;
    default:
      return writeFailed(path, err);
  }
}

uint64_t sendTestEventWithEventId(const std::string& payload) {
  size_t blank = payload.find(' ');
  const std::string numberText = blank == std::string::npos ? payload : payload.substr(0, blank);
  const std::string location = blank == std::string::npos ? NO_LOCATION : payload.substr(blank + 1);
  const int number = eventNumber(numberText);
  const int eventClass = getEventType(number);
  if (eventClass == 1) return eventReply(generateTestEvent(number));
  if (eventClass < 2 || eventClass > 6) {
    std::fputs("Invalid eventId.\n", stdout);
    std::fflush(stdout);
    QEX_LOG_WARNING(TAG, "No test event raised for \"%s\": no event class for %d.",
                    qexDeviceText::forLog(payload).c_str(), number);
    return qexReplyStatus(QEX_REPLY_FAILED, QEX_FAILED_NO_EVENT);
  }
  const std::optional<qexEventOutcome> outcome = raiseThroughManager(eventClass, number, location);
  if (!outcome) {
    QEX_LOG_WARNING(TAG, "No test event raised for \"%s\".", qexDeviceText::forLog(payload).c_str());
    return qexReplyStatus(QEX_REPLY_FAILED, QEX_FAILED_NO_EVENT);
  }
  return eventReply(*outcome);
}

std::optional<qexEventOutcome> generateTestEvent(int eventId) {
  if (qexEventHandler::holdsBack(eventId)) return qexEventOutcome::HeldBack;
  Json::Value data(Json::objectValue);
  data["EnabledResourceType"] = Json::Value(Json::arrayValue);
  data["OperationalResourceType"] = Json::Value(Json::arrayValue);
  qexFactory factory;
  for (int id : {1, 2, 3, 0, 4, 5}) {
    if (requestsStopping()) return std::nullopt;
    if (!qexConfig::getInstance()->isResourceEnabled(id)) continue;
    const char* name = qexModuleNameMap.at(static_cast<MODULE_NAME>(id));
    data["EnabledResourceType"].append(name);
    qexResourceManager* manager = factory.createInstance(id);
    if (manager != nullptr && manager->isRunning()) data["OperationalResourceType"].append(name);
  }
  data["EventInfo"] = "QEX Test Event";
  data["Type"] = "Test Event";
  // The managers' answers may have taken a while: a stop that began
  // meanwhile sends nothing.
  if (requestsStopping()) return std::nullopt;
  qexEvent event(eventId, "TESTEVENT", false, qexUtils::getTime(), data, "QEX-CLI");
  return qexEventHandler::generateEvent(event);
}
