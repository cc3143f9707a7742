// A stand-in for the daemon's request server: reads request records from
// /var/run/ozrqex on the simulated host and answers each on the client's
// pipe with the status chosen for its code (or not at all).
#ifndef QEX_CLI_FAKE_DAEMON_H
#define QEX_CLI_FAKE_DAEMON_H

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qexMessageInfra.h"
#include "qexTestHost.h"

struct ReceivedRequest {
  int headerSize;
  int code;
  unsigned length;
  int pid;
  std::string payload;
};

class FakeDaemon {
 public:
  // A paused daemon reads nothing until release(): its pipe fills up as a
  // busy daemon's does.
  explicit FakeDaemon(std::map<int, uint64_t> statusByCode = {}, bool silent = false, bool paused = false)
      : statusByCode_(std::move(statusByCode)), silent_(silent), paused_(paused) {
    path_ = qexTest::hostRoot() + QEX_DAEMON_PIPE;
    unlink(path_.c_str());
    mkfifo(path_.c_str(), 0600);
    fd_ = open(path_.c_str(), O_RDWR | O_NONBLOCK);
    if (pipe(stop_) != 0) stop_[0] = stop_[1] = -1;
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeDaemon() {
    release();
    writeAll(stop_[1], "s", 1);
    thread_.join();
    if (fd_ >= 0) close(fd_);
    close(stop_[0]);
    close(stop_[1]);
    unlink(path_.c_str());
  }
  FakeDaemon(const FakeDaemon&) = delete;
  FakeDaemon& operator=(const FakeDaemon&) = delete;

  std::vector<ReceivedRequest> requests() {
    std::lock_guard<std::mutex> g(m_);
    return requests_;
  }

  // Fills the pipe with records of code 0 until it has no room left; the
  // number of records written.
  int fill() {
    int writer = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
    _QEX_MESSAGE_PACKET filler;
    std::memset(&filler, 0, sizeof filler);
    int count = 0;
    while (writer >= 0 && writeAll(writer, &filler, sizeof filler)) ++count;
    if (writer >= 0) close(writer);
    return count;
  }

  void release() {
    std::lock_guard<std::mutex> g(m_);
    paused_ = false;
    released_.notify_all();
  }

  // The daemon goes away: its end of the pipe closes, whatever is in it
  // stays unread and nothing is answered.
  void vanish() {
    {
      std::lock_guard<std::mutex> g(m_);
      vanishing_ = true;
    }
    writeAll(stop_[1], "v", 1);
    release();
  }

  // The daemon goes away right after it has read the next request.
  void vanishAfterNextRequest() {
    std::lock_guard<std::mutex> g(m_);
    vanishAfterRequest_ = true;
  }

  // The daemon begins to stop right after it has read the next request: the
  // pipe's name goes, and the request is answered with the status after
  // answerAfterMs (a negative wait: never answered).
  void removeNameAfterNextRequest(uint64_t status, int answerAfterMs) {
    std::lock_guard<std::mutex> g(m_);
    removeNameAfterRequest_ = true;
    lateStatus_ = status;
    answerAfterMs_ = answerAfterMs;
  }

  bool gone() {
    std::lock_guard<std::mutex> g(m_);
    return fd_ < 0;
  }

 private:
  static bool writeAll(int fd, const void* data, size_t size) {
    return write(fd, data, size) == static_cast<ssize_t>(size);
  }
  void closePipe() {
    std::lock_guard<std::mutex> g(m_);
    close(fd_);
    fd_ = -1;
  }
  void serve() {
    {
      std::unique_lock<std::mutex> g(m_);
      released_.wait(g, [this] { return !paused_; });
      if (vanishing_) {
        g.unlock();
        closePipe();
        return;
      }
    }
    for (;;) {
      struct pollfd p[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (poll(p, 2, -1) <= 0) continue;
      if (p[1].revents) {
        char why = 's';
        if (read(stop_[0], &why, 1) == 1 && why == 'v') closePipe();
        return;
      }
      _QEX_MESSAGE_PACKET rec;
      std::memset(&rec, 0, sizeof rec);
      if (read(fd_, &rec, sizeof rec) != static_cast<ssize_t>(sizeof rec)) continue;
      if (rec.header.messageCode == 0) continue;  // a filler record
      {
        std::lock_guard<std::mutex> g(m_);
        requests_.push_back({rec.header.headerSize, rec.header.messageCode, rec.header.payloadLength, rec.clientPID,
                             std::string(rec.payload, strnlen(rec.payload, sizeof rec.payload))});
      }
      bool vanish = false;
      bool removeName = false;
      {
        std::lock_guard<std::mutex> g(m_);
        vanish = vanishAfterRequest_;
        removeName = removeNameAfterRequest_;
        removeNameAfterRequest_ = false;
      }
      if (removeName) {
        unlink(path_.c_str());
        if (answerAfterMs_ < 0) continue;
        std::this_thread::sleep_for(std::chrono::milliseconds(answerAfterMs_));
        answer(rec.clientPID, lateStatus_);
        continue;
      }
      if (vanish) {
        closePipe();
        return;
      }
      if (!silent_) answer(rec.clientPID, statusByCode_.count(rec.header.messageCode) ? statusByCode_[rec.header.messageCode] : 0);
    }
  }
  void answer(int pid, uint64_t status) {
    _QEX_MESSAGE_PACKET reply;
    std::memset(&reply, 0, sizeof reply);
    reply.header.headerSize = 9;
    reply.header.payloadLength = 8;
    std::memcpy(reply.payload, &status, sizeof status);
    std::string client = qexTest::hostRoot() + QEX_CLIENT_PIPE_PREFIX + std::to_string(pid);
    int out = open(client.c_str(), O_WRONLY | O_NONBLOCK);
    if (out < 0) return;
    writeAll(out, &reply, sizeof reply);
    close(out);
  }

  std::map<int, uint64_t> statusByCode_;
  bool silent_;
  bool paused_;
  bool vanishing_ = false;
  bool vanishAfterRequest_ = false;
  bool removeNameAfterRequest_ = false;
  uint64_t lateStatus_ = 0;
  int answerAfterMs_ = 0;
  std::condition_variable released_;
  std::string path_;
  int fd_ = -1;
  int stop_[2] = {-1, -1};
  std::thread thread_;
  std::mutex m_;
  std::vector<ReceivedRequest> requests_;
};

#endif
