#include "qexCliSignals.h"

#include <unistd.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>

namespace {

// Prepared outside the handler, which only unlinks it.
char replyPipePath[PATH_MAX];
// The signals that end a waiting client: an interrupt, a stop request, the
// loss of its terminal.
const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
volatile sig_atomic_t replyPipeSet = 0;

extern "C" void onInterrupt(int signalNumber) {
  if (replyPipeSet != 0) {
    // The path was written before the flag was set (see setReplyPipe).
    std::atomic_signal_fence(std::memory_order_acquire);
    unlink(replyPipePath);
  }
  // Ends by the signal itself once the handler returns: it stays blocked
  // until then.
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

}  // namespace

namespace qexCliSignals {

void install() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : kEndingSignals) sigaddset(&action.sa_mask, signalNumber);
  for (int signalNumber : kEndingSignals) sigaction(signalNumber, &action, nullptr);
}

void setReplyPipe(const std::string& hostPath) {
  replyPipeSet = 0;
  if (hostPath.size() >= sizeof replyPipePath) return;
  std::memcpy(replyPipePath, hostPath.c_str(), hostPath.size() + 1);
  // The handler must never see the flag before the whole path.
  std::atomic_signal_fence(std::memory_order_release);
  replyPipeSet = 1;
}

void clearReplyPipe() { replyPipeSet = 0; }

}  // namespace qexCliSignals
