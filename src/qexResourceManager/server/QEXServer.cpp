#include "QEXServer.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <unistd.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "qexDeviceText.h"
#include "qexHostRoot.h"
#include "qexLog.h"
#include "qexMessageInfra.h"
#include "qexRequestHandler.h"
#include "qexStopNotice.h"

namespace {

const char* const TAG = "QEX_SERVER";

// Descriptor of the request pipe while the server runs, and the pipe that
// only serves to stop it (0 read end, 1 write end).
int fd = -1;
int serStopPipeFd[2] = {-1, -1};

bool threadStarted = false;
// How long the server goes on answering what is left in the pipe once it
// is told to end; a writer that keeps its end open cannot hold it longer,
// nor past the end of the stop's sending time.
const std::chrono::milliseconds DRAIN_LIMIT(QEX_DRAIN_LIMIT_MS);
// How often the drain looks for records again while writers may be left.
const int DRAIN_POLL_MS = 20;
// initializeQEXServer waits until the thread has its stop pipe or ended.
std::mutex startMutex;
std::condition_variable startCond;
bool startSettled = false;

void settleStart() {
  std::lock_guard<std::mutex> guard(startMutex);
  startSettled = true;
  startCond.notify_all();
}

std::string requestPipePath() { return qexHostRoot::path(QEX_DAEMON_PIPE); }

// Removes what stands at the request pipe's path; false when it stays.
bool removeRequestPath(const std::string& path) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
  QEX_LOG_ERROR(TAG, "Unable to remove %s: %s", QEX_DAEMON_PIPE, std::strerror(errno));
  return false;
}

// Opens the FIFO at the path. *trusted tells whether it is the daemon's own
// owner-only pipe: a FIFO of another user, or one that group or others may
// open, could feed us requests from anyone.
int openFifo(const std::string& path, bool* trusted) {
  int pipeFd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (pipeFd < 0) return -1;
  struct stat st {};
  if (::fstat(pipeFd, &st) != 0 || !S_ISFIFO(st.st_mode)) {
    ::close(pipeFd);
    return -1;
  }
  *trusted = st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
  return pipeFd;
}

// The request pipe must be the daemon's own FIFO: anything else standing at
// its path is replaced, so that it cannot be read as an endless stream of
// requests, nor be a pipe that others may write.
bool openRequestPipe() {
  const std::string path = requestPipePath();
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && !S_ISFIFO(st.st_mode)) {
    QEX_LOG_WARNING(TAG, "%s is not a named pipe; replacing it.", QEX_DAEMON_PIPE);
    if (!removeRequestPath(path)) return false;
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    qexCreatePipe(QEX_DAEMON_PIPE);
    bool trusted = false;
    fd = openFifo(path, &trusted);
    if (fd < 0) break;
    if (trusted) return true;
    QEX_LOG_WARNING(TAG, "%s belongs to another user or is open to others; creating it again.", QEX_DAEMON_PIPE);
    ::close(fd);
    fd = -1;
    if (!removeRequestPath(path)) return false;
  }
  QEX_LOG_DEBUG(TAG, "Open of pipe %s failed.", QEX_DAEMON_PIPE);
  return false;
}

// What reading one record from the pipe gave.
enum class ReadResult { Served, Empty, EndOfPipe, Failed };

// Reads one request from the descriptor and answers it: carried out, or
// refused once the daemon's stop has begun.
ReadResult serveOneRequest(int from) {
  _QEX_MESSAGE_PACKET request;
  std::memset(&request, 0, sizeof request);
  ssize_t got = ::read(from, &request, sizeof request);
  if (got < 0) {
    if (errno == EINTR || errno == EAGAIN) return ReadResult::Empty;
    QEX_LOG_ERROR(TAG, "recv failed: %s", std::strerror(errno));
    return ReadResult::Failed;
  }
  if (got == 0) return ReadResult::EndOfPipe;
  QEX_LOG_DEBUG(TAG, "done reading (%zu bytes)\n", static_cast<size_t>(got));
  QEX_LOG_DEBUG(TAG, "msgFromClient->header.messageCode = %d", static_cast<int>(request.header.messageCode));
  QEX_LOG_DEBUG(TAG, "msgFromClient->payload = %s",
                qexDeviceText::forLog(std::string(request.payload, strnlen(request.payload, sizeof request.payload)))
                    .c_str());
  QEX_LOG_DEBUG(TAG, "msgFromClient->clientPID = %d", static_cast<int>(request.clientPID));
  if (requestsStopping()) {
    refuseRequest(request.clientPID, request.header.messageCode);
    return ReadResult::Served;
  }
  const int clientPid = request.clientPID;
  const uint64_t status = handleClientRequest(request);
  sendResponseToClient(clientPid, status);
  return ReadResult::Served;
}

// A read-only descriptor of the request pipe: its reads end (0) once the
// pipe is empty and no writer has it open any more. -1 when it cannot be
// had for the very pipe that fd reads.
int openDrainEnd() {
  int end = ::open(requestPipePath().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (end < 0) return -1;
  struct stat ours {}, opened {};
  if (::fstat(fd, &ours) != 0 || ::fstat(end, &opened) != 0 || ours.st_dev != opened.st_dev ||
      ours.st_ino != opened.st_ino) {
    ::close(end);
    return -1;
  }
  return end;
}

// Answers what is left in the pipe, then closes it: the pipe's name goes
// first, so that no new client can open it, then the server's own writing
// end, so that the reads end when the last client that still has the pipe
// open has written and closed it. Bounded by DRAIN_LIMIT.
//
// The drain polls with a short timeout instead of waiting for a hang-up: a
// FIFO reports POLLHUP to a reader only for writers that opened it after
// that reader did, so the going of a client that opened the pipe before the
// drain's end was opened is seen only by a read that returns 0.
void drainAndRemove() {
  int end = openDrainEnd();
  ::unlink(requestPipePath().c_str());
  if (end >= 0) {
    ::close(fd);
    fd = end;
  }
  // The daemon's stop bounds the drain too: what is left once its sending
  // time is over goes unanswered (the clients see the daemon gone).
  const auto deadline = std::min(std::chrono::steady_clock::now() + DRAIN_LIMIT, qexStopNotice::sendingDeadline());
  while (std::chrono::steady_clock::now() < deadline) {
    const ReadResult result = serveOneRequest(fd);
    if (result == ReadResult::EndOfPipe || result == ReadResult::Failed) break;
    // Without a read-only end the reads never end: what is there now is all.
    if (result == ReadResult::Empty && end < 0) break;
    if (result == ReadResult::Empty) {
      struct pollfd p = {fd, POLLIN, 0};
      ::poll(&p, 1, DRAIN_POLL_MS);
    }
  }
  ::close(fd);
  fd = -1;
  if (serStopPipeFd[0] >= 0) ::close(serStopPipeFd[0]);
  serStopPipeFd[0] = -1;
}

void serve() {
  for (;;) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    FD_SET(serStopPipeFd[0], &readable);
    int n = ::select(std::max(fd, serStopPipeFd[0]) + 1, &readable, nullptr, nullptr, nullptr);
    QEX_LOG_DEBUG(TAG, "value of n = %d", n);
    if (n <= 0) {
      QEX_LOG_DEBUG(TAG, "select returned -1.");
      continue;
    }
    // The stop comes first: requests that keep coming must not hold it
    // off, and the drain still answers each of them.
    if (FD_ISSET(serStopPipeFd[0], &readable)) break;
    if (FD_ISSET(fd, &readable)) {
      if (serveOneRequest(fd) == ReadResult::Failed) {
        ::close(fd);
        fd = -1;
        if (!openRequestPipe()) {
          QEX_LOG_ERROR(TAG, "Unable to open the request pipe again; the request server ends.");
          break;
        }
      }
      sched_yield();
    }
  }
  if (fd >= 0) {
    drainAndRemove();
  } else {
    if (serStopPipeFd[0] >= 0) ::close(serStopPipeFd[0]);
    serStopPipeFd[0] = -1;
    ::unlink(requestPipePath().c_str());
  }
}

}  // namespace

pthread_t QEXServer::thread;

void* startTestEventServer(void*) {
  // A client that closes its pipe between our open and our write must not
  // end the daemon: the write then fails with EPIPE instead.
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

  QEX_LOG_DEBUG(TAG, "QEX Server Thread started.");
  if (!openRequestPipe()) {
    settleStart();
    return nullptr;
  }
  QEX_LOG_DEBUG(TAG, "fd in read= %d .\n", fd);
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    QEX_LOG_ERROR(TAG, "Unable to open a pipe for serStopPipeFd file descriptor");
    ::close(fd);
    fd = -1;
    settleStart();
    return nullptr;
  }
  serStopPipeFd[0] = ends[0];
  serStopPipeFd[1] = ends[1];
  settleStart();
  serve();
  return nullptr;
}

void QEXServer::initializeQEXServer() {
  {
    std::lock_guard<std::mutex> guard(startMutex);
    startSettled = false;
  }
  setRequestsStopping(false);
  if (pthread_create(&thread, nullptr, startTestEventServer, nullptr) != 0) {
    QEX_LOG_DEBUG(TAG, "Unable to spawn a thread to handle event.");
    return;
  }
  threadStarted = true;
  std::unique_lock<std::mutex> lock(startMutex);
  startCond.wait(lock, [] { return startSettled; });
}

void QEXServer::beginStop() {
  if (setRequestsStopping(true)) return;
  QEX_LOG_INFO(TAG, "The daemon is stopping: requests are no longer carried out.");
}

void QEXServer::stopQEXServer() {
  QEX_LOG_INFO(TAG, "Stopping QEX Server.");
  setRequestsStopping(true);
  if (serStopPipeFd[1] < 0) {
    QEX_LOG_ERROR(TAG, "Invalid file descriptor");
    if (!threadStarted) return;
  } else {
    bool written = false;
    for (int attempt = 0; attempt < 3 && !written; ++attempt) {
      ssize_t result = ::write(serStopPipeFd[1], "S", 1);
      written = result == 1;
      if (!written) {
        QEX_LOG_ERROR(TAG, "Unable to write to pipe fd, result: %d, Error: %s", static_cast<int>(result),
                      std::strerror(errno));
      }
    }
    if (!written) {
      QEX_LOG_ERROR(TAG, "Unable to write to pipe fd");
      return;
    }
  }
  QEX_LOG_DEBUG(TAG, "For QEX Server to stop, write on serStopPipeFd.");
  if (threadStarted) {
    pthread_join(thread, nullptr);
    threadStarted = false;
  }
  if (serStopPipeFd[1] >= 0) ::close(serStopPipeFd[1]);
  serStopPipeFd[1] = -1;
  QEX_LOG_INFO(TAG, "Signalled for stop");
}
