#include "qexCliSignals.h"

#include <climits>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

// Prepared outside the handler, which only unlinks it.
char replyPipePath[PATH_MAX];
volatile sig_atomic_t replyPipeSet = 0;

extern "C" void onInterrupt(int signalNumber) {
  if (replyPipeSet != 0) unlink(replyPipePath);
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
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

void setReplyPipe(const std::string& hostPath) {
  replyPipeSet = 0;
  if (hostPath.size() >= sizeof replyPipePath) return;
  std::memcpy(replyPipePath, hostPath.c_str(), hostPath.size() + 1);
  replyPipeSet = 1;
}

void clearReplyPipe() { replyPipeSet = 0; }

}  // namespace qexCliSignals
