// The daemon's end of the command-line client's channel: one thread serves
// 4096-byte request records on the named pipe /var/run/ozrqex and answers
// each on the client's own pipe /var/run/ozrqexcli<pid>. Once the daemon's
// stop has begun no request is carried out: each one still queued, and each
// that comes until the pipe is removed, is answered that the daemon is
// stopping.
#ifndef QEX_SERVER_H
#define QEX_SERVER_H

#include <pthread.h>

class QEXServer {
 public:
  // Starts the server thread; returns once the thread can be stopped (its
  // stop pipe exists) or has ended.
  static void initializeQEXServer();
  // The daemon's stop has begun: from now on every request is answered
  // that the daemon is stopping, and none is carried out.
  static void beginStop();
  // Stops the server thread and waits for it; the requests still in the
  // pipe are answered that the daemon is stopping first.
  static void stopQEXServer();

  static pthread_t thread;
};

void* startTestEventServer(void* arg);

#endif
