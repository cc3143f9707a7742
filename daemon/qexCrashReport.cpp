#include "qexCrashReport.h"

#include <execinfo.h>
#include <sys/ucontext.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qexLog.h"
#include "qexSignalHandlers.h"

namespace {

const char kTag[] = "QEX_EXEC";
constexpr int kMaxFrames = 50;
constexpr unsigned kWatchdogSeconds = 10;
constexpr int kLockAttempts = 100;  // 10 ms apart

// The signal being reported, for the watchdog.
std::atomic<int> crashSignal{0};

char reportBuffer[16384];

void* instructionAddress(void* context) {
#if defined(__x86_64__)
  return context != nullptr ? reinterpret_cast<void*>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP])
                            : nullptr;
#elif defined(__aarch64__)
  return context != nullptr ? reinterpret_cast<void*>(static_cast<ucontext_t*>(context)->uc_mcontext.pc) : nullptr;
#else
  (void)context;
  return nullptr;
#endif
}

// Pointer text: "0x..." in lower case, "0" for a null address.
void pointerText(char* out, size_t size, const void* p) {
  if (p == nullptr) {
    std::snprintf(out, size, "0");
  } else {
    std::snprintf(out, size, "0x%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)));
  }
}

size_t appendText(size_t used, const char* text) {
  size_t room = sizeof reportBuffer - used;
  if (room <= 1) return used;
  size_t n = strnlen(text, room - 1);
  std::memcpy(reportBuffer + used, text, n);
  reportBuffer[used + n] = '\0';
  return used + n;
}

void writeAll(int fd, const char* text, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, text, length);
    if (n <= 0) return;
    text += n;
    length -= static_cast<size_t>(n);
  }
}

void dieBy(int signalNumber) {
  signal(signalNumber, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signalNumber);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signalNumber);
  _exit(128 + signalNumber);
}

// The report got stuck: end the process as the crash would have.
void onWatchdog(int) {
  int signalNumber = crashSignal.load();
  dieBy(signalNumber != 0 ? signalNumber : SIGABRT);
}

void armWatchdog() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = onWatchdog;
  sigemptyset(&action.sa_mask);
  sigaction(SIGALRM, &action, nullptr);
  alarm(kWatchdogSeconds);
}

// True when the logger's lock could be had (and is given back at once):
// the logger can then be used as usual. False when its holder does not let
// go, which may be the faulting thread itself.
bool loggerAvailable(CoreLogging::Logger* logger) {
  const struct timespec step = {0, 10 * 1000 * 1000};
  for (int i = 0; i < kLockAttempts; ++i) {
    if (logger->tryLock()) {
      logger->unlock();
      return true;
    }
    nanosleep(&step, nullptr);
  }
  return false;
}

size_t writeHeader(int signalNumber, siginfo_t* info, void* ip) {
  char fault[32];
  char instruction[32];
  pointerText(fault, sizeof fault, info != nullptr ? info->si_addr : nullptr);
  pointerText(instruction, sizeof instruction, ip);
  const char* name = strsignal(signalNumber);
  int n = std::snprintf(reportBuffer, sizeof reportBuffer, "*** [PID %d] Signal %d %s, address is %s from %s ***\n",
                        static_cast<int>(getpid()), signalNumber, name != nullptr ? name : "", fault, instruction);
  return n < 0 ? 0 : static_cast<size_t>(n) < sizeof reportBuffer ? static_cast<size_t>(n) : sizeof reportBuffer - 1;
}

// The report through the logger: one error line, then the whole report as
// one error message.
void reportThroughLogger(size_t used, void** frames, int count) {
  char** symbols = backtrace_symbols(frames, count);
  if (symbols != nullptr) {
    for (int i = 0; i < count; ++i) {
      char line[64];
      std::snprintf(line, sizeof line, "    [bt]: (%d) ", i);
      used = appendText(used, line);
      used = appendText(used, symbols[i]);
      used = appendText(used, "\n");
    }
    std::free(symbols);
  }
  QEX_LOG_ERROR(kTag, "%s", reportBuffer);
}

// The report without the logger: raw writes to the log file (standard
// error when the log goes to syslog), no memory allocation.
void reportRaw(int fd, size_t used, void** frames, int count) {
  if (fd < 0) fd = STDERR_FILENO;
  static const char prefix[] = "[ERROR]   QEX_EXEC: ";
  writeAll(fd, prefix, sizeof prefix - 1);
  static const char line[] = "Encountered unhandled exception.\n";
  writeAll(fd, line, sizeof line - 1);
  writeAll(fd, prefix, sizeof prefix - 1);
  writeAll(fd, reportBuffer, used);
  for (int i = 0; i < count; ++i) {
    char text[64];
    int n = std::snprintf(text, sizeof text, "    [bt]: (%d) ", i);
    if (n > 0) writeAll(fd, text, static_cast<size_t>(n));
    backtrace_symbols_fd(&frames[i], 1, fd);
  }
}

}  // namespace

void onCrashSignal(int signalNumber, siginfo_t* info, void* context) {
  crashSignal.store(signalNumber);
  armWatchdog();
  CoreLogging::Logger* logger = CoreLogging::Logger::getInstance();
  const bool viaLogger = loggerAvailable(logger);
  if (viaLogger) QEX_LOG_ERROR(kTag, "%s", "Encountered unhandled exception.");

  void* ip = instructionAddress(context);
  size_t used = writeHeader(signalNumber, info, ip);
  void* frames[kMaxFrames];
  int count = backtrace(frames, kMaxFrames);
  if (count <= 0) {
    if (viaLogger) QEX_LOG_DEBUG(kTag, "%s", "No addresses returned by backtrace(). Using caller's address.");
    frames[0] = ip;
    count = 1;
  }
  if (viaLogger) {
    reportThroughLogger(used, frames, count);
  } else {
    reportRaw(logger->getLogFileDescriptor(), used, frames, count);
  }
  dieBy(signalNumber);
}

void installCrashHandler() {
  // The first back-trace loads the unwinder, which allocates: do it now,
  // not inside the handler.
  void* warmUp[1];
  backtrace(warmUp, 1);
  const int signals[] = {SIGSEGV, SIGABRT};
  installSignalHandler(onCrashSignal, signals, 2, SA_RESETHAND);
}
