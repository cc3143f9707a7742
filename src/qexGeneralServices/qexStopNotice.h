// The daemon's stop, as the tool runs and other waits see it: raised once by
// the stop signal's handler, then readable for good on a descriptor that a
// wait polls beside its own.
#ifndef QEX_STOP_NOTICE_H
#define QEX_STOP_NOTICE_H

namespace qexStopNotice {

// Marks the stop begun and makes descriptor() readable. Async-signal-safe
// (an atomic store and one write to a non-blocking pipe); raising it again
// changes nothing.
void raise();

// True once raise() was called.
bool raised();

// The read end of the notice's pipe (close-on-exec): readable once the stop
// has begun, never drained. -1 when the pipe could not be made at start
// (raised() still tells).
int descriptor();

}  // namespace qexStopNotice

#endif
