#include "qexMessageInfra.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include "qexHostRoot.h"
#include "qexLog.h"

namespace {

const char kTag[] = "QEX_MSGINFRA";

}  // namespace

// SIGPIPE is blocked in this thread for the write and, when the write raised
// it, taken back; the caller sees EPIPE. (The client would be killed by it.)
ssize_t qexWriteWithoutSigpipe(int fd, const void* data, size_t size) {
  sigset_t pipeSignal, old, pending;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
  sigemptyset(&pending);
  sigpending(&pending);
  const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
  ssize_t written = write(fd, data, size);
  const int error = errno;
  if (written < 0 && error == EPIPE && !alreadyPending) {
    const struct timespec none = {0, 0};
    while (sigtimedwait(&pipeSignal, nullptr, &none) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = error;
  return written;
}

namespace {

bool isFifo(const struct stat& st) { return S_ISFIFO(st.st_mode); }

// Opens the FIFO at hostPath for writing with the given extra flags. Only a
// FIFO is opened: a symbolic link, a regular file or a device node there
// fails with EINVAL and is left as it was (it is looked at before the open
// and, without following a link, again after it).
int openFifoForWrite(const std::string& hostPath, int flags) {
  struct stat st;
  if (lstat(hostPath.c_str(), &st) == 0 && !isFifo(st)) {
    errno = EINVAL;
    return -1;
  }
  int fd = open(hostPath.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | flags);
  if (fd < 0) {
    if (errno == ELOOP) errno = EINVAL;
    return -1;
  }
  if (fstat(fd, &st) != 0 || !isFifo(st)) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

// Writes the record on an open descriptor; true unless write() failed.
bool writeRecord(int fd, const char* path, _QEX_MESSAGE_PACKET* packet) {
  ssize_t written = qexWriteWithoutSigpipe(fd, packet, QEX_MESSAGE_PACKET_SIZE);
  int error = errno;
  QEX_LOG_DEBUG(kTag, "%d bytes written on pipe =%s", static_cast<int>(written), path);
  close(fd);
  errno = error;
  return written >= 0;
}

// Opens the FIFO for writing without blocking, retrying every 10 ms while
// no reader has it open (ENXIO); -1 after timeoutMs or on any other error.
// The descriptor stays non-blocking.
int openForWriteWithin(const std::string& path, int timeoutMs) {
  const struct timespec step = {0, 10 * 1000 * 1000};
  for (int waited = 0;; waited += 10) {
    int fd = openFifoForWrite(path, O_NONBLOCK);
    if (fd >= 0) return fd;
    if (errno != ENXIO || waited >= timeoutMs) return -1;
    nanosleep(&step, nullptr);
  }
}

int64_t nowMs() {
  struct timespec t {};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Writes the record on a non-blocking descriptor, waiting for room until
// deadlineMs (monotonic). A record is no larger than PIPE_BUF, so the pipe
// takes it whole or not at all. Closes the descriptor.
bool writeRecordBy(int fd, const char* path, _QEX_MESSAGE_PACKET* packet, int64_t deadlineMs) {
  for (bool waiting = false;; waiting = true) {
    ssize_t written = qexWriteWithoutSigpipe(fd, packet, QEX_MESSAGE_PACKET_SIZE);
    if (written >= 0 || (errno != EAGAIN && errno != EINTR)) {
      int error = errno;
      QEX_LOG_DEBUG(kTag, "%d bytes written on pipe =%s", static_cast<int>(written), path);
      close(fd);
      errno = error;
      return written >= 0;
    }
    if (!waiting) QEX_LOG_INFO(kTag, "%s is full; waiting for room.", path);
    const int64_t left = deadlineMs - nowMs();
    struct pollfd p = {fd, POLLOUT, 0};
    if (left <= 0 || (poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) ||
        (p.revents & (POLLERR | POLLHUP)) != 0) {
      QEX_LOG_DEBUG(kTag, "qexWritePipe: %s took no record in time.", path);
      close(fd);
      errno = (p.revents & (POLLERR | POLLHUP)) != 0 ? EPIPE : ETIMEDOUT;
      return false;
    }
  }
}

}  // namespace

bool qexCreatePipe(const char* path) {
  // Owner-only: the daemon runs as root and acts on what arrives here.
  if (mkfifo(qexHostRoot::path(path).c_str(), 0600) != 0) {
    QEX_LOG_DEBUG(kTag, "Creation of Pipe %s failed.", path);
    return false;
  }
  QEX_LOG_DEBUG(kTag, "Creation of Pipe %s is successfull.", path);
  return true;
}

bool qexWritePipe(const char* path, _QEX_MESSAGE_PACKET* packet) {
  int fd = openFifoForWrite(qexHostRoot::path(path), 0);
  QEX_LOG_DEBUG(kTag, "writeFd = %d.\n", fd);
  if (fd < 0) {
    QEX_LOG_DEBUG(kTag, "qexWritePipe: Open of %s failed while writing.", path);
    return false;
  }
  return writeRecord(fd, path, packet);
}

bool qexWritePipe(const char* path, _QEX_MESSAGE_PACKET* packet, int timeoutMs) {
  const int64_t deadline = nowMs() + timeoutMs;
  int fd = openForWriteWithin(qexHostRoot::path(path), timeoutMs);
  QEX_LOG_DEBUG(kTag, "writeFd = %d.\n", fd);
  if (fd < 0) {
    QEX_LOG_DEBUG(kTag, "qexWritePipe: Open of %s failed while writing.", path);
    return false;
  }
  return writeRecordBy(fd, path, packet, deadline);
}

bool qexWritePipeToReader(const char* path, _QEX_MESSAGE_PACKET* packet, int roomWaitMs) {
  const int64_t deadline = nowMs() + roomWaitMs;
  int fd = openForWriteWithin(qexHostRoot::path(path), 0);
  if (fd < 0) {
    QEX_LOG_DEBUG(kTag, "qexWritePipe: Open of %s failed while writing.", path);
    return false;
  }
  return writeRecordBy(fd, path, packet, deadline);
}

bool qexPipeHasReader(const char* path) {
  // The daemon holds its pipe open for reading while it runs: an open for
  // writing that does not wait fails with ENXIO once no process reads it.
  int fd = openFifoForWrite(qexHostRoot::path(path), O_NONBLOCK);
  if (fd >= 0) {
    close(fd);
    return true;
  }
  return errno != ENXIO && errno != ENOENT && errno != EINVAL;
}

bool qexReadPipe(const char* path, _QEX_MESSAGE_PACKET* packet) {
  std::memset(packet, 0, QEX_MESSAGE_PACKET_SIZE);
  int fd = open(qexHostRoot::path(path).c_str(), O_RDONLY | O_CLOEXEC);
  QEX_LOG_DEBUG(kTag, "readFd = %d.\n", fd);
  if (fd < 0) {
    QEX_LOG_DEBUG(kTag, "qexReadPipe:Open of %s failed while reading.", path);
    return false;
  }
  ssize_t got = read(fd, packet, QEX_MESSAGE_PACKET_SIZE);
  int error = errno;
  close(fd);
  // Receivers read the payload as a zero-terminated text: a record whose
  // payload fills all 4079 bytes is cut to 4078.
  packet->payload[QEX_MESSAGE_PAYLOAD_SIZE - 1] = '\0';
  errno = error;
  return got >= 0;
}
