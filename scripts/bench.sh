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
  python3 - "$conf" "$QEX_SIM_DIR/megaraid.json" "$QEX_SIM_DIR/storagecore.json" <<'PY'
import json, os, sys
with open(sys.argv[1]) as f:
    conf = json.load(f)
conf["CacheRefreshInSeconds"] = {"Global": 3600}
with open(sys.argv[1], "w") as f:
    json.dump(conf, f, indent=2)
for scenario in sys.argv[2:]:
    if os.path.exists(scenario):
        with open(scenario) as f:
            text = f.read()
        with open(scenario, "w") as f:
            f.write(text.replace('"logCalls": true', '"logCalls": false'))
PY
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

case "${1:-}" in
  --measure-daemon) measure_daemon; exit ;;
  --measure-idle) measure_idle; exit ;;
esac
if [ "${1:-}" = "--min-time" ]; then MIN_TIME="$2"; fi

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
    "$BUILD/bin/$program" --benchmark_min_time="$MIN_TIME" --benchmark_out="$results/$program.json" \
    --benchmark_out_format=json > "$results/$program.txt" 2>&1 ||
    { cat "$results/$program.txt"; exit 1; }
done

echo "== daemon on scenario $DAEMON_SCENARIO"
"$BUILD/qex-run-on-host" --scenario "$DAEMON_SCENARIO" --dest "$BUILD/benchroots/daemon" -- \
  "$QEX_TOP/scripts/bench.sh" --measure-daemon > "$results/daemon.txt"
echo "== idle daemon on scenario $IDLE_SCENARIO (${IDLE_SECONDS} s)"
"$BUILD/qex-run-on-host" --scenario "$IDLE_SCENARIO" --dest "$BUILD/benchroots/idle" -- \
  "$QEX_TOP/scripts/bench.sh" --measure-idle > "$results/idle.json"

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
            elif key == "rebuilds":
                extra.append("%s=%g" % (key, value))
            elif key == "bytes_per_second":
                extra.append("%.1f MB/s" % (value / 1e6))
            elif key in ("doc_bytes", "file_bytes", "frames", "keys", "entries", "map_size", "adapters", "tool_runs",
                         "controllers", "drives", "ports", "processes"):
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

# The large-host and idle table, from the figures above.
runs = {}
for name in os.listdir(results):
    if name.startswith("bench_") and name.endswith(".json"):
        with open(os.path.join(results, name)) as f:
            for b in json.load(f)["benchmarks"]:
                if not b.get("error_occurred"):
                    runs[b["name"]] = b
def run(name):
    """The run of that name, or of that name with Google Benchmark's suffixes (/iterations:3, /real_time)."""
    return runs.get(name) or next((b for n, b in sorted(runs.items()) if n.startswith(name + "/")
                                   and not n[len(name) + 1:][:1].isdigit()), {})
def cpu_ms(name):
    b = run(name)
    if not b:
        return None
    return b["cpu_time"] * {"ns": 1e-6, "us": 1e-3, "ms": 1, "s": 1e3}[b.get("time_unit", "ns")]
def counter(name, key):
    return run(name).get(key)
def ms(value, digits=0):
    return "n/a" if value is None else "%.*f ms" % (digits, value)
rows = []
sas4, sas, nic, gpu = (cpu_ms(n) for n in ("BM_GenericCacheBuild/4", "BM_GenericCacheBuild/16",
                                          "BM_NicCacheBuild64", "BM_GPUCacheBuild16"))
drives4, drives = counter("BM_GenericCacheBuild/4", "drives"), counter("BM_GenericCacheBuild/16", "drives")
ports = counter("BM_NicCacheBuild64", "ports")
if None not in (sas, nic, gpu):
    rows.append(("full rebuild, %d drives + %d NICs + 16 GPUs, daemon CPU" % (drives, ports),
                 "%s (SAS %s, NIC %s, GPU %s)" % (ms(sas + nic + gpu), ms(sas), ms(nic), ms(gpu))))
if sas and drives:
    growth = ""
    if sas4 and drives4 and drives > drives4:
        import math
        growth = "; grows n^%.2f" % (math.log(sas / sas4) / math.log(drives / drives4))
    rows.append(("plain SAS drives, per drive per rebuild",
                 "%.3f ms (%s for %d%s)" % (sas / drives, ms(sas), drives, growth)))
rows.append(("storage poll, %s plain drives" % ("%d" % drives if drives else "?"),
             ms(cpu_ms("BM_GenericPollPass"))))
if nic and ports:
    processes = counter("BM_NicCacheBuild64", "processes")
    if not os.path.exists(os.path.join(results, "own-pid-namespace")):
        processes = None  # the machine's other processes in the count
    rows.append(("Ethernet, per port per rebuild", "%.2f ms%s" % (nic / ports, "" if processes is None else
                 ", %.1f processes per port (tools and stand-ins)" % (processes / ports))))
passes, events = (counter(n, "rebuilds") for n in ("BM_MegaRAIDInventoryPass", "BM_MegaRAIDDriveEvent"))
rows.append(("MegaRAID rebuilds per pass / per drive event, %s controllers" % (
    "%d" % counter("BM_MegaRAIDDriveEvent", "controllers") if counter("BM_MegaRAIDDriveEvent", "controllers") else "?"),
    "%s / %s" % tuple("n/a" if v is None else "%g" % v for v in (passes, events))))
with open(os.path.join(results, "idle.json")) as f:
    idle = json.load(f)
if "error" in idle:
    rows.append(("idle daemon, refresh 3600 s", idle["error"]))
else:
    mem = idle["memory"]
    rows.append(("idle daemon, refresh 3600 s (%.0f s)" % idle["seconds"],
                 "product CPU %.3f %% (%.0f wake-ups/min); stand-ins %.3f %% (%.0f wake-ups/min); tools %.3f %%"
                 % (idle["product_cpu_pct"], idle["product_wakeups_per_min"], idle["standin_cpu_pct"],
                    idle["standin_wakeups_per_min"], idle["tools_cpu_pct"])))
    rows.append(("idle daemon, memory",
                 "RSS %.1f MB, private %.1f MB (heap %.1f, arenas %.1f, thread stacks %.1f, other anonymous %.1f, "
                 "changed file pages %.1f, main stack %.1f), %d threads; clean pages of its own files %.1f MB"
                 % tuple([mem["rss"] / 1024.0, mem["private_total"] / 1024.0] +
                         [mem[k] / 1024.0 for k in ("heap", "arenas", "thread_stacks", "other_anonymous", "files",
                                                    "main_stack")] + [mem["threads"], mem["files_clean_own"] / 1024.0])))
print("\n%-62s %s" % ("figure", "measured"))
for figure, value in rows:
    print("%-62s %s" % (figure, value))
if "threads" in idle:
    print("\nidle threads (tid name: wake-ups per minute, CPU ms over the run)")
    for t in idle["threads"]:
        print("  %d %s: %.1f, %.2f" % (t["tid"], t["name"], t["wakeups_per_min"], t["cpu_ms"]))
PY
