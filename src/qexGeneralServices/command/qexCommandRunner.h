// Every tool the daemon runs (the ESXi command-line tools, esxtop, mdadm,
// modprobe, mknod) runs here: as "/bin/sh -c COMMAND", so that a command
// line keeps its pipes, in a process group of its own, with its standard
// input from /dev/null, its output read back through a pipe and no
// descriptor of the daemon's but 0 to 2 (qexToolProcess). A run ends when
// the shell has exited and what is in the pipe is read: a process the tool
// left behind holding the output open is not waited for. Once a run ends,
// whatever is left of its process group is killed. A run is bounded in time
// and in output; past either bound, and at once when the daemon stops, the
// whole group is killed and the run counts as failed. Once the stop has
// begun no new tool is started.
#ifndef QEX_COMMAND_RUNNER_H
#define QEX_COMMAND_RUNNER_H

#include <chrono>
#include <cstddef>
#include <string>

#include "qexStopNotice.h"

namespace qexCommandRunner {

// The slowest tools of a large ESXi host are the storage listings that go
// through hostd ("esxcli device alias list", "localcli storage core device
// capacity list" on a host with hundreds of LUNs and paths), which take tens
// of seconds there, and esxtop's batch sample (its 5-second sample interval
// plus start-up). Twice the minute such a listing may take: a tool still
// running after that is taken for hung.
constexpr std::chrono::milliseconds kTimeLimit{120 * 1000};

// The largest output is "localcli hardware pci list": about 950 bytes per
// PCI function (16,081 bytes for the 17 functions of the simulated host). A
// large host with its SR-IOV virtual functions lists up to some 4,096
// functions, about 3.9 MB; twice that, rounded up. Callers whose tool
// answers in a few lines pass a smaller bound.
constexpr size_t kOutputBound = 8u << 20;

// Made when a run needs them (the stop notice's descriptor is read then):
// never keep one in a static of another file.
struct Limits {
  std::chrono::milliseconds timeLimit = kTimeLimit;
  size_t outputBound = kOutputBound;
  // Readable once the run has to stop; the daemon's stop notice unless a
  // caller (a test) gives its own. The notice's own state is read from
  // memory where that answers (before a start).
  int stopDescriptor = qexStopNotice::descriptor();
};

// The usual limits with a smaller output bound.
inline Limits withBound(size_t outputBound) {
  Limits limits;
  limits.outputBound = outputBound;
  return limits;
}

enum class Outcome {
  Completed,   // the shell exited by itself and its output was read
  NotStarted,  // the stop had begun, or no pipe or process could be made
  TimedOut,    // still running at the time limit
  TooLarge,    // more output than the bound
  Stopped,     // the daemon's stop began while it ran
  ReadFailed,  // its output could not be read
};

struct Result {
  Outcome outcome = Outcome::NotStarted;
  // The shell's wait status as system() and pclose() give it (0 for a
  // command that exited 0); -1 for a run that did not complete.
  int status = -1;
  // The tool's standard output without its NUL bytes (a NUL counts against
  // the bound all the same). After a failed run: what came before the end.
  std::string output;

  bool completed() const { return outcome == Outcome::Completed; }
  bool succeeded() const { return completed() && status == 0; }
};

// Runs command and waits for it within the limits. A run that does not
// complete is logged with its command and sets errno: ECANCELED for the
// stop, ETIMEDOUT, EFBIG for output past the bound, or the errno of the
// step that failed.
Result run(const std::string& command, const Limits& limits = Limits());

// "completed", "not started", "timed out", "too much output", "stopped",
// "output not readable".
const char* outcomeText(Outcome outcome);

}  // namespace qexCommandRunner

#endif
