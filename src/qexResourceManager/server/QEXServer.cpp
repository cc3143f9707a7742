#include "QEXServer.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

namespace {

const char* const TAG = "QEX_SERVER";

// Descriptor of the request pipe while the server runs, and the pipe that
// only serves to stop it (0 read end, 1 write end).
int fd = -1;
int serStopPipeFd[2] = {-1, -1};

bool threadStarted = false;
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

void closeAndRemove() {
  if (fd >= 0) ::close(fd);
  fd = -1;
  if (serStopPipeFd[0] >= 0) ::close(serStopPipeFd[0]);
  serStopPipeFd[0] = -1;
  ::unlink(requestPipePath().c_str());
}

// One request, from reading to reply. False when the pipe must be opened anew.
bool serveOneRequest() {
  QEX_LOG_DEBUG(TAG, "Descriptor %d is ready.\n", fd);
  _QEX_MESSAGE_PACKET request;
  std::memset(&request, 0, sizeof request);
  ssize_t got = ::read(fd, &request, sizeof request);
  if (got < 0) {
    if (errno == EINTR || errno == EAGAIN) return true;
    QEX_LOG_ERROR(TAG, "recv failed: %s", std::strerror(errno));
    return false;
  }
  if (got == 0) return true;
  QEX_LOG_DEBUG(TAG, "done reading (%zu bytes)\n", static_cast<size_t>(got));
  QEX_LOG_DEBUG(TAG, "msgFromClient->header.messageCode = %d", static_cast<int>(request.header.messageCode));
  QEX_LOG_DEBUG(TAG, "msgFromClient->payload = %s",
                qexDeviceText::forLog(std::string(request.payload, strnlen(request.payload, sizeof request.payload)))
                    .c_str());
  QEX_LOG_DEBUG(TAG, "msgFromClient->clientPID = %d", static_cast<int>(request.clientPID));
  const int clientPid = request.clientPID;
  const uint64_t status = handleClientRequest(request);
  sendResponseToClient(clientPid, status);
  return true;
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
    if (FD_ISSET(fd, &readable)) {
      if (!serveOneRequest()) {
        ::close(fd);
        fd = -1;
        if (!openRequestPipe()) {
          QEX_LOG_ERROR(TAG, "Unable to open the request pipe again; the request server ends.");
          break;
        }
      }
      sched_yield();
      continue;
    }
    if (FD_ISSET(serStopPipeFd[0], &readable)) break;
  }
  closeAndRemove();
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
  if (pthread_create(&thread, nullptr, startTestEventServer, nullptr) != 0) {
    QEX_LOG_DEBUG(TAG, "Unable to spawn a thread to handle event.");
    return;
  }
  threadStarted = true;
  std::unique_lock<std::mutex> lock(startMutex);
  startCond.wait(lock, [] { return startSettled; });
}

void QEXServer::stopQEXServer() {
  QEX_LOG_INFO(TAG, "Stopping QEX Server.");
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
