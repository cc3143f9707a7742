#!/usr/bin/env python3
"""The figures of a scripts/bench.sh run, from its results directory.

  benchTable.py RESULTS

Prints every benchmark's times and counters, the daemon's figures, then the
table of the large-host, system-call and idle figures. A figure that could
not be had is shown as "n/a" (or with the reason it is missing). Exits 1
when a check of the figures fails (the idle daemon must have no glibc
malloc arena beside its main heap: it bounds itself to one), else 0.
"""
import json
import math
import os
import sys

TIME_UNITS_NS = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}
COUNTERS = ("doc_bytes", "file_bytes", "frames", "keys", "entries", "map_size", "adapters", "tool_runs",
            "controllers", "drives", "ports", "processes")


def fmt(value, unit):
    ns = value * TIME_UNITS_NS[unit]
    for name, size in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= size:
            return "%.3g %s" % (ns / size, name)
    return "%.3g ns" % ns


def whole(value):
    """A count as text, "?" when there is none."""
    return "?" if value is None else "%d" % round(value)


def ms(value, digits=0):
    return "n/a" if value is None else "%.*f ms" % (digits, value)


def load(path, default=None):
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError):
        return default


class Runs:
    """The benchmark runs of the result files with the given prefix, by name."""

    def __init__(self, results, prefix):
        self.by_name = {}
        self.files = []
        for name in sorted(os.listdir(results)):
            if name.startswith(prefix) and name.endswith(".json"):
                data = load(os.path.join(results, name), {})
                self.files.append((name[:-5], data.get("benchmarks", [])))
                for b in data.get("benchmarks", []):
                    if not b.get("error_occurred"):
                        self.by_name[b["name"]] = b

    def run(self, name):
        """The run of that name, or of that name with Google Benchmark's suffixes (/iterations:3, /real_time)."""
        return self.by_name.get(name) or next(
            (b for n, b in sorted(self.by_name.items())
             if n.startswith(name + "/") and not n[len(name) + 1:][:1].isdigit()), {})

    def cpu_ms(self, name):
        b = self.run(name)
        if not b:
            return None
        return b["cpu_time"] * TIME_UNITS_NS[b.get("time_unit", "ns")] / 1e6

    def counter(self, name, key):
        return self.run(name).get(key)


def print_benchmarks(runs):
    print("\n%-40s %12s %12s  %s" % ("benchmark", "real time", "cpu time", "figures"))
    for _, benchmarks in runs.files:
        for b in benchmarks:
            if b.get("error_occurred"):
                print("%-40s %s" % (b["name"], "ERROR: " + b.get("error_message", "")))
                continue
            unit = b.get("time_unit", "ns")
            extra = []
            for key, value in b.items():
                if key == "per_frame":
                    extra.append("%s=%s" % (key, fmt(value, "s")))
                elif key == "rebuilds":
                    extra.append("%s=%g" % (key, value))
                elif key == "bytes_per_second":
                    extra.append("%.1f MB/s" % (value / 1e6))
                elif key in COUNTERS:
                    extra.append("%s=%s" % (key, whole(value)))
            print("%-40s %12s %12s  %s" % (b["name"], fmt(b["real_time"], unit), fmt(b["cpu_time"], unit),
                                          " ".join(extra)))


def print_daemon(results):
    daemon = {}
    with open(os.path.join(results, "daemon.txt")) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 2:
                daemon[parts[0]] = parts[1]
    def mib(key):
        return "n/a" if key not in daemon else "%.1f MiB" % (int(daemon[key]) / 1024)
    print("\n%-40s %s" % ("daemon: first inventory push after", daemon.get("first_push_s", "n/a") + " s"))
    print("%-40s %s" % ("daemon: first inventory document", daemon.get("inventory_bytes", "n/a") + " bytes"))
    print("%-40s %s" % ("daemon: peak resident memory (VmHWM)", mib("vmhwm_kib")))
    print("%-40s %s" % ("daemon: resident memory at the push", mib("vmrss_kib")))
    print("%-40s %s" % ("daemon: threads at the push", daemon.get("threads", "n/a")))
    print("%-40s %s" % ("daemon: exit status after SIGTERM", daemon.get("exit_status", "n/a")))


def build_rows(runs, results):
    rows = []
    sas4, sas, nic, gpu = (runs.cpu_ms(n) for n in ("BM_GenericCacheBuild/4", "BM_GenericCacheBuild/16",
                                                    "BM_NicCacheBuild64", "BM_GPUCacheBuild16"))
    drives4, drives = runs.counter("BM_GenericCacheBuild/4", "drives"), runs.counter("BM_GenericCacheBuild/16", "drives")
    ports = runs.counter("BM_NicCacheBuild64", "ports")
    if None not in (sas, nic, gpu):
        rows.append(("full rebuild, %s drives + %s NICs + 16 GPUs, daemon CPU" % (whole(drives), whole(ports)),
                     "%s (SAS %s, NIC %s, GPU %s)" % (ms(sas + nic + gpu), ms(sas), ms(nic), ms(gpu))))
    if sas and drives:
        growth = ""
        if sas4 and drives4 and drives > drives4:
            growth = "; grows n^%.2f" % (math.log(sas / sas4) / math.log(drives / drives4))
        rows.append(("plain SAS drives, per drive per rebuild",
                     "%.3f ms (%s for %s%s)" % (sas / drives, ms(sas), whole(drives), growth)))
    rows.append(("storage poll, %s plain drives" % whole(drives), ms(runs.cpu_ms("BM_GenericPollPass"))))
    if nic and ports:
        processes = runs.counter("BM_NicCacheBuild64", "processes")
        if not os.path.exists(os.path.join(results, "own-pid-namespace")):
            processes = None  # the machine's other processes in the count
        rows.append(("Ethernet, per port per rebuild", "%.2f ms%s" % (nic / ports, "" if processes is None else
                     ", %.1f processes per port (tools and stand-ins)" % (processes / ports))))
    runner, reference = runs.cpu_ms("BM_ToolRun/0"), runs.cpu_ms("BM_ToolRun/1")
    if None not in (runner, reference):
        rows.append(("tool run, daemon CPU per run", "%.0f us (popen/pclose %.0f us)" % (runner * 1e3, reference * 1e3)))
    passes, events = (runs.counter(n, "rebuilds") for n in ("BM_MegaRAIDInventoryPass", "BM_MegaRAIDDriveEvent"))
    rows.append(("MegaRAID rebuilds per pass / per drive event, %s controllers"
                 % whole(runs.counter("BM_MegaRAIDDriveEvent", "controllers")),
                 "%s / %s" % tuple("n/a" if v is None else "%g" % v for v in (passes, events))))
    return rows


def last(counts, name):
    stretches = counts.get(name) or []
    return stretches[-1] if stretches else None


def call_rows(results):
    """System calls per drive (build, poll), per Ethernet port and per tool run, from the traced runs."""
    note = os.path.join(results, "calls-not-counted.txt")
    if os.path.exists(note):
        with open(note) as f:
            reason = f.read().strip()
        return [("system calls per drive, per port and per tool run", "not counted: " + reason)]
    rows = []
    runs = Runs(results, "calls-")
    storage = load(os.path.join(results, "calls-bench_generic_storage.counts"), {})
    nic = load(os.path.join(results, "calls-bench_ethernet.counts"), {})
    for label, name, bench in (("build", "build", "BM_GenericBuildCalls/4"), ("poll", "poll", "BM_GenericPollCalls/4")):
        calls, drives = last(storage, name), runs.counter(bench, "drives")
        value = "n/a"
        if calls is not None and drives:
            value = "%.1f (%d calls for %s drives, the last of %d stretches)" % (
                calls / drives, calls, whole(drives), len(storage[name]))
        rows.append(("plain drive, system calls per drive per %s" % label, value))
    small, large = last(nic, "nic4"), last(nic, "nic8")
    value = "n/a"
    if small is not None and large is not None:
        value = "%.1f ((%d calls for 8 ports - %d for 4) / 4)" % ((large - small) / 4.0, large, small)
    rows.append(("Ethernet, system calls per port per rebuild", value))
    runner = load(os.path.join(results, "calls-bench_command_runner.counts"), {})
    tool, reference = last(runner, "toolrun"), last(runner, "popen")
    runs_counted = runs.counter("BM_ToolRunCalls/0", "tool_runs")
    value = "n/a"
    if tool is not None and reference is not None and runs_counted:
        value = "%.1f (popen/pclose %.1f; %d and %d calls for %s runs)" % (
            tool / runs_counted, reference / runs_counted, tool, reference, whole(runs_counted))
    rows.append(("tool run, daemon's system calls per run", value))
    return rows


def idle_rows(idle):
    rows, failures = [], []
    if "error" in idle:
        rows.append(("idle daemon, refresh 3600 s", idle["error"]))
        return rows, failures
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
    if mem["arenas"] > 0:
        failures.append("the idle daemon holds %.1f MB in glibc malloc arenas beside its main heap: "
                        "its bound to one arena did not hold" % (mem["arenas"] / 1024.0))
    return rows, failures


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: benchTable.py RESULTS\n")
        return 2
    results = argv[1]
    runs = Runs(results, "bench_")
    print_benchmarks(runs)
    print_daemon(results)
    rows = build_rows(runs, results) + call_rows(results)
    idle = load(os.path.join(results, "idle.json"), {"error": "no idle figures (idle.json unreadable)"})
    more, failures = idle_rows(idle)
    rows += more
    print("\n%-62s %s" % ("figure", "measured"))
    for figure, value in rows:
        print("%-62s %s" % (figure, value))
    if "threads" in idle:
        print("\nidle threads (tid name: wake-ups per minute, CPU ms over the run)")
        for t in idle["threads"]:
            print("  %d %s: %.1f, %.2f" % (t["tid"], t["name"], t["wakeups_per_min"], t["cpu_ms"]))
    for failure in failures:
        print("\nCHECK FAILED: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
