// The crash report: on SIGSEGV or SIGABRT the daemon logs the signal, the
// fault and instruction addresses and a back-trace, then dies by the same
// signal (the handler is one-shot, SA_RESETHAND).
//
// The report never waits for ever: it takes the logger only when the
// logger's lock can be had within a short time, and otherwise writes the
// same text straight to the log file's descriptor. A watchdog alarm ends
// the process by the crash signal if the report itself gets stuck (a fault
// inside the memory allocator).
#ifndef QEX_CRASH_REPORT_H
#define QEX_CRASH_REPORT_H

#include <signal.h>

// Installs onCrashSignal for SIGSEGV and then SIGABRT.
void installCrashHandler();

void onCrashSignal(int signalNumber, siginfo_t* info, void* context);

#endif
