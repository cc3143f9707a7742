// Marks a stretch of a benchmark for scripts/bench.sh's count of system
// calls: it runs the program under strace and counts the program's own calls
// between the two marks of a stretch (bench/syscallCount.py). A mark is one
// access() of a path that never exists, cheap enough to leave in place when
// nothing traces the program.
#ifndef QEX_BENCH_SYSCALL_MARK_H
#define QEX_BENCH_SYSCALL_MARK_H

#include <unistd.h>

#include <string>

namespace qexBench {

// The stretch of that name: marked from construction to destruction.
class SyscallStretch {
 public:
  explicit SyscallStretch(const std::string& name) : name_(name) { mark("begin"); }
  ~SyscallStretch() { mark("end"); }
  SyscallStretch(const SyscallStretch&) = delete;
  SyscallStretch& operator=(const SyscallStretch&) = delete;

 private:
  void mark(const char* edge) const { (void)access(("qex-bench-calls:" + std::string(edge) + ":" + name_).c_str(), F_OK); }
  std::string name_;
};

}  // namespace qexBench

#endif
