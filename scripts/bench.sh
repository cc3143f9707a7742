#!/usr/bin/env bash
# Builds the product for speed (Release, build-bench/), runs the benchmarks
# briefly on simulated hosts, then runs the daemon with the simulated RMC
# until its first inventory push and reports its peak resident memory, and
# once more at rest (refresh 3600 s) for its idle cost. Prints the figures
# and the table of the large-host and idle figures; fails only when something
# does not build or run, never on a time. About three minutes on a quiet
# machine, most of it the build and the idle minute
# (QEX_BENCH_IDLE_SECONDS, QEX_BENCH_IDLE_SETTLE).
#   scripts/bench.sh [--min-time SECONDS]
set -euo pipefail
source "$(dirname "$0")/common.sh"

BUILD="$QEX_TOP/build-bench"
MIN_TIME=0.05
DAEMON_SCENARIO=e2e
IDLE_SCENARIO=default
export IDLE_SETTLE="${QEX_BENCH_IDLE_SETTLE:-10}" IDLE_SECONDS="${QEX_BENCH_IDLE_SECONDS:-60}"

# On the simulated host (environment set by qex-run-on-host): starts the
# simulated RMC, the drive server and the daemon, and waits for the daemon's
# first inventory push. Sets rmc, drives, daemon, start and pushed.
start_daemon() {
  local socket="$QEX_HOST_ROOT/dev/ipmi0"
  log="$QEX_SIM_DIR/rmc.log" pushed=""
  mkdir -p "$(dirname "$socket")"
  qexSimRmc --socket "$socket" --log "$log" --scenario "$QEX_SIM_DIR/rmc.json" &
  rmc=$!
  for _ in $(seq 100); do [ -S "$socket" ] && break; sleep 0.1; done
  [ -S "$socket" ] || { echo "the simulated RMC did not come up" >&2; kill -TERM "$rmc"; return 1; }
  qex-sim-drives &
  drives=$!
  start=$(date +%s.%N)
  qexExecutive > "$QEX_SIM_DIR/daemon.out" 2>&1 &
  daemon=$!
  for _ in $(seq 600); do
    if grep -q '"WriteInventory"' "$log" 2>/dev/null; then pushed=$(date +%s.%N); break; fi
    kill -0 "$daemon" 2>/dev/null || break
    sleep 0.1
  done
}

# Stops the daemon with SIGTERM, then the RMC and the drive server; sets status.
stop_daemon() {
  status=0
  kill -TERM "$daemon" 2>/dev/null || true
  wait "$daemon" || status=$?
  kill -TERM "$rmc" "$drives" 2>/dev/null || true
  wait "$rmc" || true
  wait "$drives" || true
  if [ -z "$pushed" ]; then
    echo "the daemon made no inventory push (exit status $status); see $QEX_SIM_DIR/daemon.out" >&2
    return 1
  fi
}

# The daemon until its first push: memory then, and the push. Prints "key value" lines.
measure_daemon() {
  local log rmc drives daemon start pushed status hwm="" rss="" threads=""
  start_daemon
  if [ -r "/proc/$daemon/status" ]; then
    hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$daemon/status")
    rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$daemon/status")
    threads=$(awk '/^Threads:/ {print $2}' "/proc/$daemon/status")
  fi
  stop_daemon
  [ -n "$hwm" ] || { echo "the daemon's memory could not be read" >&2; return 1; }
  echo "first_push_s $(awk -v a="$start" -v b="$pushed" 'BEGIN {printf "%.1f", b - a}')"
  echo "vmhwm_kib $hwm"
  echo "vmrss_kib $rss"
  echo "threads $threads"
  echo "exit_status $status"
  echo "inventory_bytes $(grep '"WriteInventory"' "$log" | head -1 | python3 -c \
    'import json, sys; print(len(json.loads(sys.stdin.readline())["payload"]))')"
}

# The daemon at rest: every class refreshed once an hour; after its first
# push and a settling time, its threads (run time and wake-ups), the tools
# it ran and its memory over IDLE_SECONDS. Prints one JSON document.
measure_idle() {
  local log rmc drives daemon start pushed status conf="$QEX_HOST_ROOT/opt/ozrqex/vital/qex.conf"
  # Every class refreshed once an hour; the stand-ins' call logs off (the
  # default host asks for them: its tests read them).
  python3 "$QEX_TOP/bench/idleHost.py" "$conf" "$QEX_SIM_DIR/megaraid.json" "$QEX_SIM_DIR/storagecore.json"
  start_daemon
  local first="$QEX_SIM_DIR/idle-first.json" last="$QEX_SIM_DIR/idle-last.json"
  if [ -n "$pushed" ]; then
    sleep "$IDLE_SETTLE"
    python3 "$QEX_TOP/bench/idleSample.py" "$daemon" > "$first"
    sleep "$IDLE_SECONDS"
    python3 "$QEX_TOP/bench/idleSample.py" "$daemon" > "$last"
  fi
  stop_daemon
  python3 "$QEX_TOP/bench/idleSample.py" --compare "$first" "$last"
}

# The system calls of the marked stretches of the plain-drive, Ethernet and
# tool-run benchmarks (bench/syscallMark.h): each program once more under
# strace, on the few drives, ports and runs of its counting benchmarks only. Writes
# calls-PROGRAM.json (the benchmark's figures) and calls-PROGRAM.counts (the
# calls per stretch) to the results, or calls-not-counted.txt with the reason.
count_calls() {
  echo "== system calls (strace)"
  local why=""
  if ! command -v strace > /dev/null; then
    why="strace is not installed"
  elif ! strace -f -qq -o /dev/null true 2> "$results/strace-check.txt"; then
    why="strace cannot trace here ($(head -1 "$results/strace-check.txt"))"
  fi
  if [ -n "$why" ]; then
    echo "$why" | tee "$results/calls-not-counted.txt"
    return 0
  fi
  local program filter trace
  for program in bench_generic_storage bench_ethernet bench_command_runner; do
    case "$program" in
      bench_generic_storage) filter='^BM_Generic(Build|Poll)Calls/' ;;
      bench_ethernet) filter='^BM_NicBuildCalls/' ;;
      bench_command_runner) filter='^BM_ToolRunCalls/' ;;
    esac
    trace="$results/calls-$program.trace"
    "$BUILD/qex-run-on-host" --scenario default --dest "$BUILD/benchroots/calls-$program" -- \
      strace -f -qq -s 128 -e signal=none -o "$trace" "$BUILD/bin/$program" --benchmark_filter="$filter" \
      --benchmark_out="$results/calls-$program.json" --benchmark_out_format=json \
      > "$results/calls-$program.txt" 2>&1 || { cat "$results/calls-$program.txt"; exit 1; }
    python3 "$QEX_TOP/bench/syscallCount.py" "$trace" > "$results/calls-$program.counts"
    rm -f "$trace"
  done
}

case "${1:-}" in
  --measure-daemon) measure_daemon; exit ;;
  --measure-idle) measure_idle; exit ;;
  --min-time)
    if [ $# -ne 2 ] || ! [[ "$2" =~ ^[0-9]*\.?[0-9]+$ ]]; then
      echo "usage: scripts/bench.sh [--min-time SECONDS] (SECONDS a number)" >&2
      exit 2
    fi
    MIN_TIME="$2" ;;
  "") ;;
  *) echo "usage: scripts/bench.sh [--min-time SECONDS]" >&2; exit 2 ;;
esac

qex_install_packages
echo "== build (Release, $BUILD)"
mkdir -p "$BUILD"
qex_build "$BUILD" -DCMAKE_BUILD_TYPE=Release -DQEX_BUILD_TESTS=OFF > "$BUILD/build.log" 2>&1 ||
  { tail -40 "$BUILD/build.log"; exit 1; }

results="$BUILD/bench-results"
rm -rf "$results"
mkdir -p "$results"
# The Ethernet benchmark counts the processes a build starts from the last
# process id; in a process-id namespace of its own (when the machine allows
# one) only its own count.
own_pids=()
if unshare --user --pid --fork --map-root-user true 2>/dev/null; then
  own_pids=(unshare --user --pid --fork --map-root-user)
  touch "$results/own-pid-namespace"
fi
# Every benchmark program the build made (bench/ names them bench_*).
for program in $(cd "$BUILD/bin" && ls bench_* | sort); do
  echo "== $program"
  wrap=()
  [ "$program" = bench_ethernet ] && wrap=("${own_pids[@]}")
  "${wrap[@]}" "$BUILD/qex-run-on-host" --scenario default --dest "$BUILD/benchroots/$program" -- \
    "$BUILD/bin/$program" --benchmark_filter=-Calls/ --benchmark_min_time="$MIN_TIME" --benchmark_out="$results/$program.json" \
    --benchmark_out_format=json > "$results/$program.txt" 2>&1 ||
    { cat "$results/$program.txt"; exit 1; }
done

echo "== daemon on scenario $DAEMON_SCENARIO"
"$BUILD/qex-run-on-host" --scenario "$DAEMON_SCENARIO" --dest "$BUILD/benchroots/daemon" -- \
  "$QEX_TOP/scripts/bench.sh" --measure-daemon > "$results/daemon.txt"
echo "== idle daemon on scenario $IDLE_SCENARIO (${IDLE_SECONDS} s)"
"$BUILD/qex-run-on-host" --scenario "$IDLE_SCENARIO" --dest "$BUILD/benchroots/idle" -- \
  "$QEX_TOP/scripts/bench.sh" --measure-idle > "$results/idle.json"

count_calls
python3 "$QEX_TOP/bench/benchTable.py" "$results"
