// The shell of one tool run: started by vfork and exec as "/bin/sh -c COMMAND"
// in a process group of its own, with standard input from /dev/null, its
// standard output into a given pipe end and no other descriptor of the
// daemon's. It is watched through a process descriptor (pidfd) that becomes
// readable when the shell exits; where the system has none, the watcher
// looks at the shell in steps instead. Its end kills whatever is left of the
// group before the shell is reaped (so that the group's id cannot have been
// taken by another process), and the reap after a kill is bounded: a shell
// that does not end in time (stuck in the kernel) is left to a later run to
// reap.
#ifndef QEX_TOOL_PROCESS_H
#define QEX_TOOL_PROCESS_H

#include <sys/types.h>

#include <chrono>
#include <string>

#include "qexFileDescriptor.h"

class qexToolProcess {
 public:
  // How long the reap waits after the group was killed.
  static constexpr std::chrono::milliseconds kReapBound{1000};
  // Where the system gives no process descriptor, the shell is looked at in
  // steps that grow to this while nothing else wakes a wait.
  static constexpr int kLookStepLimitMs = 50;

  qexToolProcess() = default;
  // Ends a shell that was started and not yet reaped (see end()).
  ~qexToolProcess();
  qexToolProcess(const qexToolProcess&) = delete;
  qexToolProcess& operator=(const qexToolProcess&) = delete;

  // Starts the shell with its standard output on outputEnd; false with
  // errno set when it could not be started.
  bool start(const std::string& command, int outputEnd);

  pid_t pid() const { return pid_; }

  // Readable once the shell has exited; -1 where the system gives no
  // process descriptor (then exitedNow() tells).
  int exitDescriptor() const { return exitDescriptor_.get(); }

  // True once the shell has exited (a look that neither waits nor reaps).
  bool exitedNow() const;

  // Kills the whole process group, the shell with it, once.
  void killGroup();

  // Kills the whole process group (once), then reaps the shell: at once when
  // it is known to have exited, else within kReapBound. The shell's wait
  // status, or -1 when it did not end in time (it is reaped by a later
  // start).
  int end(bool exited);

  // Reaps the shells earlier runs left behind that have ended since.
  static void reapLeftOvers();

 private:
  bool awaitExit(std::chrono::milliseconds bound) const;

  pid_t pid_ = -1;
  qexFileDescriptor exitDescriptor_;
  bool groupKilled_ = false;
};

#endif
