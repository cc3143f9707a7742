#include "qexSignalHandlers.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "qexLog.h"
#include "qexStopNotice.h"

std::atomic<bool> stopRequested{false};

namespace {

const char kTag[] = "QEX_EXEC";

// The last signal of each kind and a count that tells the wait loop a new
// one came; written by handlers, read by the main thread.
struct SignalRecord {
  std::atomic<int> signalNumber{0};
  std::atomic<int> senderPid{0};
  std::atomic<unsigned> count{0};
  unsigned logged = 0;  // main thread only
};

SignalRecord stopRecord;
SignalRecord ignoreRecord;

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
                  std::atomic<unsigned>::is_always_lock_free,
              "signal handlers need lock-free atomics");

void record(SignalRecord& r, int signalNumber, const siginfo_t* info) {
  r.signalNumber.store(signalNumber);
  r.senderPid.store(info != nullptr ? static_cast<int>(info->si_pid) : 0);
  r.count.fetch_add(1);
}

// A SIGPIPE that the kernel raised for a write of this process names this
// process as its sender; one sent by another process names that one.
bool raisedByOwnWrite(int signalNumber, const siginfo_t* info) {
  return signalNumber == SIGPIPE && (info == nullptr || info->si_pid == getpid() || info->si_code > 0);
}

bool takeNew(SignalRecord& r, int& signalNumber, int& senderPid) {
  unsigned count = r.count.load();
  if (count == r.logged) return false;
  r.logged = count;
  signalNumber = r.signalNumber.load();
  senderPid = r.senderPid.load();
  return true;
}

}  // namespace

void onStopSignal(int signalNumber, siginfo_t* info, void*) {
  if (raisedByOwnWrite(signalNumber, info)) {
    record(ignoreRecord, signalNumber, info);
    return;
  }
  record(stopRecord, signalNumber, info);
  stopRequested.store(true);
  // A tool under way ends at once, and no new one starts.
  qexStopNotice::raise();
}

void onIgnoredSignal(int signalNumber, siginfo_t* info, void*) { record(ignoreRecord, signalNumber, info); }

const char* signalName(int signalNumber) {
  switch (signalNumber) {
    case SIGSEGV: return "SIGSEGV";
    case SIGABRT: return "SIGABRT";
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGPIPE: return "SIGPIPE";
    case SIGHUP: return "SIGHUP";
    default: return "unknown signal";
  }
}

void installSignalHandler(void (*handler)(int, siginfo_t*, void*), const int* signals, int count, int extraFlags) {
  for (int i = 0; i < count; ++i) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = handler;
    action.sa_flags = SA_SIGINFO | extraFlags;
    sigemptyset(&action.sa_mask);
    if (sigaction(signals[i], &action, nullptr) != 0) {
      int err = errno;
      char text[1024];
      text[0] = '\0';
      const char* reason = strerror_r(err, text, sizeof text);
      QEX_LOG_WARNING(kTag, "Error setting signal handler for %s: %d - %s", signalName(signals[i]), err,
                      reason != nullptr ? reason : text);
    }
  }
}

void logReceivedSignals() {
  int signalNumber = 0;
  int senderPid = 0;
  if (takeNew(ignoreRecord, signalNumber, senderPid)) {
    QEX_LOG_DEBUG(kTag, "Ignoring signal [%d] received from PID [%d].", signalNumber, senderPid);
  }
  if (takeNew(stopRecord, signalNumber, senderPid)) {
    QEX_LOG_DEBUG(kTag, "Sending order to various modules to terminate. (Signal: %d; Sender PID: %d)", signalNumber,
                  senderPid);
  }
}
