// The daemon's signal handlers. They only store into lock-free variables:
// the main thread's wait loop writes their log lines. The crash handler is
// in qexCrashReport.h.
#ifndef QEX_SIGNAL_HANDLERS_H
#define QEX_SIGNAL_HANDLERS_H

#include <signal.h>

#include <atomic>

// Set by the stop handler, read by the wait loop.
extern std::atomic<bool> stopRequested;

// SIGTERM, SIGINT and SIGPIPE stop the daemon, SIGHUP is ignored. A SIGPIPE
// that the daemon raised on itself (a write to a pipe or socket whose reader
// is gone) is ignored too: the write that caused it fails with EPIPE.
void onStopSignal(int signalNumber, siginfo_t* info, void* context);
void onIgnoredSignal(int signalNumber, siginfo_t* info, void* context);

// Installs handler for each signal in turn (SA_SIGINFO plus extraFlags, an
// empty mask); a failure is logged and the signal keeps its default action.
void installSignalHandler(void (*handler)(int, siginfo_t*, void*), const int* signals, int count, int extraFlags);

// Writes the log lines of the signals that arrived since the last call.
void logReceivedSignals();

// The text of a signal in the installation warning ("SIGTERM").
const char* signalName(int signalNumber);

#endif
