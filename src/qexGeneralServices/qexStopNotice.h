// The daemon's stop, as every wait sees it: raised once by the stop signal's
// handler, then readable for good, on a descriptor that a wait polls beside
// its own, as a flag in memory, and as the time the stop began.
//
// From the moment the stop begins the daemon has a fixed time to send what
// it still sends to the RMC (sendingDeadline): no RMC exchange starts after
// it, so that the stop as a whole stays within its bound however slowly the
// RMC answers.
#ifndef QEX_STOP_NOTICE_H
#define QEX_STOP_NOTICE_H

#include <chrono>

namespace qexStopNotice {

using Clock = std::chrono::steady_clock;

// What the daemon may still spend on RMC exchanges once the stop has begun.
// The stop's whole bound is 25 s: this time, the 5-second bound of the last
// answer, the RMC's settling pause after a command (0.5 s) and the end of
// the process.
constexpr std::chrono::milliseconds kSendingTime{17000};

// Marks the stop begun (noting the monotonic time) and makes descriptor()
// readable. Async-signal-safe (clock_gettime, atomic stores and one write
// to a non-blocking pipe); raising it again changes nothing.
void raise();

// True once raise() was called.
bool raised();

// The read end of the notice's pipe (close-on-exec): readable once the stop
// has begun, never drained. -1 when the pipe could not be made at start
// (raised() still tells).
int descriptor();

// When the stop's sending time ends; Clock::time_point::max() before the
// stop has begun.
Clock::time_point sendingDeadline();

// True once the stop has begun and its sending time is over.
bool sendingTimeOver();

}  // namespace qexStopNotice

#endif
