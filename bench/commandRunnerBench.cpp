// One tool run through the runner, and the same run through popen, fgets
// and pclose beside it as the reference: the daemon's CPU per run, and the
// system calls of 20 runs of each as marked stretches that bench.sh counts
// under strace. The tool is the shell's echo: one line in one write, as most
// of the daemon's tools answer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "qexCommandRunner.h"
#include "syscallMark.h"

namespace {

const char kCommand[] = "echo x";
constexpr int kCountedRuns = 20;

bool runnerRun() {
  qexCommandRunner::Result r = qexCommandRunner::run(kCommand, qexCommandRunner::withBound(4096));
  return r.succeeded() && r.output == "x\n";
}

bool popenRun() {
  FILE* stream = popen(kCommand, "r");
  if (stream == nullptr) return false;
  std::string text;
  char line[2048];
  while (fgets(line, sizeof line, stream) != nullptr) text += line;
  return pclose(stream) == 0 && text == "x\n";
}

bool runOnce(bool reference) { return reference ? popenRun() : runnerRun(); }

// Arg 0: the runner; 1: popen and pclose.
void BM_ToolRun(benchmark::State& state) {
  const bool reference = state.range(0) == 1;
  for (auto _ : state) {
    if (!runOnce(reference)) {
      state.SkipWithError("the tool run failed");
      break;
    }
  }
  state.SetLabel(reference ? "popen/pclose" : "runner");
}
BENCHMARK(BM_ToolRun)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ToolRunCalls(benchmark::State& state) {
  const bool reference = state.range(0) == 1;
  bool ok = true;
  for (auto _ : state) {
    qexBench::SyscallStretch stretch(reference ? "popen" : "toolrun");
    for (int i = 0; i < kCountedRuns; ++i) ok = runOnce(reference) && ok;
  }
  if (!ok) state.SkipWithError("a tool run failed");
  state.counters["tool_runs"] = kCountedRuns;
}
BENCHMARK(BM_ToolRunCalls)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
