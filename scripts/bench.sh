#!/usr/bin/env bash
# Builds the product for speed (Release, build-bench/), runs the benchmarks
# briefly on simulated hosts, then runs the daemon with the simulated RMC
# until its first inventory push and reports its peak resident memory.
# Prints a table of figures; fails only when something does not build or run,
# never on a time.
#   scripts/bench.sh [--min-time SECONDS]
set -euo pipefail
source "$(dirname "$0")/common.sh"

BUILD="$QEX_TOP/build-bench"
MIN_TIME=0.05
DAEMON_SCENARIO=e2e

# On the simulated host (environment set by qex-run-on-host): the simulated
# RMC, then the daemon; after the first push the daemon's memory is read
# and it is stopped with SIGTERM. Prints "key value" lines.
measure_daemon() {
  local socket="$QEX_HOST_ROOT/dev/ipmi0" log="$QEX_SIM_DIR/rmc.log" rmc drives daemon start pushed=""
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
  local hwm="" rss="" threads="" status=0
  if [ -r "/proc/$daemon/status" ]; then
    hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$daemon/status")
    rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$daemon/status")
    threads=$(awk '/^Threads:/ {print $2}' "/proc/$daemon/status")
  fi
  kill -TERM "$daemon" 2>/dev/null || true
  wait "$daemon" || status=$?
  kill -TERM "$rmc" "$drives" 2>/dev/null || true
  wait "$rmc" || true
  wait "$drives" || true
  if [ -z "$pushed" ] || [ -z "$hwm" ]; then
    echo "the daemon made no inventory push (exit status $status); see $QEX_SIM_DIR/daemon.out" >&2
    return 1
  fi
  echo "first_push_s $(awk -v a="$start" -v b="$pushed" 'BEGIN {printf "%.1f", b - a}')"
  echo "vmhwm_kib $hwm"
  echo "vmrss_kib $rss"
  echo "threads $threads"
  echo "exit_status $status"
  echo "inventory_bytes $(grep '"WriteInventory"' "$log" | head -1 | python3 -c \
    'import json, sys; print(len(json.loads(sys.stdin.readline())["payload"]))')"
}

if [ "${1:-}" = "--measure-daemon" ]; then
  measure_daemon
  exit
fi
if [ "${1:-}" = "--min-time" ]; then MIN_TIME="$2"; fi

qex_install_packages
echo "== build (Release, $BUILD)"
mkdir -p "$BUILD"
qex_build "$BUILD" -DCMAKE_BUILD_TYPE=Release -DQEX_BUILD_TESTS=OFF > "$BUILD/build.log" 2>&1 ||
  { tail -40 "$BUILD/build.log"; exit 1; }

results="$BUILD/bench-results"
rm -rf "$results"
mkdir -p "$results"
# Every benchmark program the build made (bench/ names them bench_*).
for program in $(cd "$BUILD/bin" && ls bench_* | sort); do
  echo "== $program"
  "$BUILD/qex-run-on-host" --scenario default --dest "$BUILD/benchroots/$program" -- \
    "$BUILD/bin/$program" --benchmark_min_time="$MIN_TIME" --benchmark_out="$results/$program.json" \
    --benchmark_out_format=json > "$results/$program.txt" 2>&1 ||
    { cat "$results/$program.txt"; exit 1; }
done

echo "== daemon on scenario $DAEMON_SCENARIO"
"$BUILD/qex-run-on-host" --scenario "$DAEMON_SCENARIO" --dest "$BUILD/benchroots/daemon" -- \
  "$QEX_TOP/scripts/bench.sh" --measure-daemon > "$results/daemon.txt"

python3 - "$results" <<'PY'
import json, os, sys

results = sys.argv[1]
def fmt(value, unit):
    scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[unit]
    ns = value * scale
    for name, size in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= size:
            return "%.3g %s" % (ns / size, name)
    return "%.3g ns" % ns

print("\n%-40s %12s %12s  %s" % ("benchmark", "real time", "cpu time", "figures"))
for name in sorted(f[:-5] for f in os.listdir(results) if f.startswith("bench_") and f.endswith(".json")):
    with open(os.path.join(results, name + ".json")) as f:
        data = json.load(f)
    for b in data["benchmarks"]:
        if b.get("error_occurred"):
            print("%-40s %s" % (b["name"], "ERROR: " + b.get("error_message", "")))
            continue
        unit = b.get("time_unit", "ns")
        extra = []
        for key, value in b.items():
            if key in ("per_frame",):
                extra.append("%s=%s" % (key, fmt(value, "s")))
            elif key == "bytes_per_second":
                extra.append("%.1f MB/s" % (value / 1e6))
            elif key in ("doc_bytes", "file_bytes", "frames", "keys", "entries", "map_size", "adapters", "tool_runs",
                         "controllers", "drives"):
                extra.append("%s=%d" % (key, round(value)))
        print("%-40s %12s %12s  %s" % (b["name"], fmt(b["real_time"], unit), fmt(b["cpu_time"], unit),
                                      " ".join(extra)))
daemon = dict(line.split() for line in open(os.path.join(results, "daemon.txt")) if line.strip())
print("\n%-40s %s" % ("daemon: first inventory push after", daemon["first_push_s"] + " s"))
print("%-40s %s" % ("daemon: first inventory document", daemon["inventory_bytes"] + " bytes"))
print("%-40s %s" % ("daemon: peak resident memory (VmHWM)", "%.1f MiB" % (int(daemon["vmhwm_kib"]) / 1024)))
print("%-40s %s" % ("daemon: resident memory at the push", "%.1f MiB" % (int(daemon["vmrss_kib"]) / 1024)))
print("%-40s %s" % ("daemon: threads at the push", daemon["threads"]))
print("%-40s %s" % ("daemon: exit status after SIGTERM", daemon["exit_status"]))
PY
