// The daemon's end of the command-line client's channel: one thread serves
// 4096-byte request records on the named pipe /var/run/ozrqex and answers
// each on the client's own pipe /var/run/ozrqexcli<pid>.
#ifndef QEX_SERVER_H
#define QEX_SERVER_H

#include <pthread.h>

class QEXServer {
 public:
  // Starts the server thread; returns once the thread can be stopped (its
  // stop pipe exists) or has ended.
  static void initializeQEXServer();
  // Stops the server thread and waits for it.
  static void stopQEXServer();

  static pthread_t thread;
};

void* startTestEventServer(void* arg);

#endif
