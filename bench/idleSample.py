#!/usr/bin/env python3
"""The idle cost of a running daemon, from /proc.

  idleSample.py PID                 one sample as JSON: per thread its name, run
                                    time (schedstat, ns) and wake-ups (voluntary
                                    context switches); the CPU of the tools it
                                    ran and waited for; its memory by kind
  idleSample.py --compare A B       the figures between two samples, as JSON

Threads named "sim-..." are the simulated host's stand-in libraries; the
others are the product's. Private memory (KiB) is what the process alone
holds and cannot give back: its anonymous pages (the heap, the glibc arenas,
thread stacks, the main stack, other anonymous mappings) and the pages of
mapped files it changed (libraries' data and relocations, copied on write).
The pages of files mapped by this process only (mostly libqex's code) are
reported apart: the kernel can drop and re-read them.
"""
import json
import os
import sys
import time

STANDIN_PREFIX = "sim-"


def read(path):
    with open(path) as f:
        return f.read()


def thread(pid, tid):
    base = "/proc/%d/task/%s" % (pid, tid)
    name = read(base + "/comm").strip()
    run_ns = int(read(base + "/schedstat").split()[0])
    switches = {}
    for line in read(base + "/status").splitlines():
        key, _, value = line.partition(":")
        if key in ("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches"):
            switches[key] = int(value)
    return {"tid": int(tid), "name": name, "run_ns": run_ns,
            "wakeups": switches.get("voluntary_ctxt_switches", 0)}


def mappings(pid):
    """The mappings of smaps in order: range size KiB, perms, name, private KiB
    and, of those, the anonymous KiB (in a file mapping: the pages the process
    changed, copied on write)."""
    out, current = [], None
    for line in read("/proc/%d/smaps" % pid).splitlines():
        fields = line.split()
        if fields and "-" in fields[0] and len(fields) >= 5 and not fields[0].endswith(":"):
            low, high = (int(x, 16) for x in fields[0].split("-"))
            current = {"kib": (high - low) // 1024, "perms": fields[1],
                       "name": fields[5] if len(fields) > 5 else "", "private": 0, "changed": 0}
            out.append(current)
        elif current and fields and fields[0] in ("Private_Clean:", "Private_Dirty:"):
            current["private"] += int(fields[1])
        elif current and fields and fields[0] == "Anonymous:":
            current["changed"] += int(fields[1])
    return out


def memory(pid):
    maps = mappings(pid)
    kinds = {"heap": 0, "arenas": 0, "thread_stacks": 0, "main_stack": 0, "other_anonymous": 0, "files": 0}
    clean_files = 0
    for i, m in enumerate(maps):
        name = m["name"]
        before = maps[i - 1] if i else None
        after = maps[i + 1] if i + 1 < len(maps) else None
        if name == "[heap]":
            kind = "heap"
        elif name == "[stack]":
            kind = "main_stack"
        elif name.startswith("/"):
            # A page of the file itself counts as dirty while the page cache
            # has not yet written it back (a library copied into the host just
            # before the run): it is still the file's, not the process's.
            kinds["files"] += m["changed"]
            clean_files += max(0, m["private"] - m["changed"])
            continue
        elif name:
            kind = "other_anonymous"
        elif m["perms"].startswith("---"):
            continue
        elif before and not before["name"] and before["perms"].startswith("---") and before["kib"] <= 64:
            kind = "thread_stacks"  # below it its guard page
        elif after and not after["name"] and after["perms"].startswith("---") and (m["kib"] + after["kib"]) % 1024 == 0:
            kind = "arenas"  # an arena's used part, the rest of its reservation after it
        else:
            kind = "other_anonymous"
        kinds[kind] += m["private"]
    status = {}
    for line in read("/proc/%d/status" % pid).splitlines():
        key, _, value = line.partition(":")
        if key in ("VmRSS", "RssAnon", "RssFile", "Threads"):
            status[key] = int(value.split()[0])
    kinds["private_total"] = sum(v for k, v in kinds.items())
    kinds["files_clean_own"] = clean_files
    kinds["rss"] = status.get("VmRSS", 0)
    kinds["threads"] = status.get("Threads", 0)
    return kinds


def sample(pid):
    stat = read("/proc/%d/stat" % pid)
    fields = stat[stat.rindex(")") + 2:].split()
    threads = []
    for tid in sorted(os.listdir("/proc/%d/task" % pid), key=int):
        try:
            threads.append(thread(pid, tid))
        except OSError:
            pass  # ended meanwhile
    return {"time": time.monotonic(), "threads": threads,
            "tools_ticks": int(fields[13]) + int(fields[14]), "ticks_per_s": os.sysconf("SC_CLK_TCK"),
            "memory": memory(pid)}


def compare(first, last):
    seconds = last["time"] - first["time"]
    before = {t["tid"]: t for t in first["threads"]}
    threads, totals = [], {"product": [0, 0], "standin": [0, 0]}
    for t in last["threads"]:
        b = before.get(t["tid"], {"run_ns": 0, "wakeups": 0})
        run, wakeups = t["run_ns"] - b["run_ns"], t["wakeups"] - b["wakeups"]
        side = "standin" if t["name"].startswith(STANDIN_PREFIX) else "product"
        totals[side][0] += run
        totals[side][1] += wakeups
        threads.append({"tid": t["tid"], "name": t["name"], "cpu_ms": run / 1e6,
                        "wakeups_per_min": wakeups * 60.0 / seconds})
    tools = (last["tools_ticks"] - first["tools_ticks"]) / float(last["ticks_per_s"])
    return {"seconds": seconds,
            "product_cpu_pct": totals["product"][0] / 1e9 / seconds * 100,
            "product_wakeups_per_min": totals["product"][1] * 60.0 / seconds,
            "standin_cpu_pct": totals["standin"][0] / 1e9 / seconds * 100,
            "standin_wakeups_per_min": totals["standin"][1] * 60.0 / seconds,
            "tools_cpu_pct": tools / seconds * 100,
            "threads": threads, "memory": last["memory"]}


def main():
    if sys.argv[1] == "--compare":
        try:
            with open(sys.argv[2]) as a, open(sys.argv[3]) as b:
                print(json.dumps(compare(json.load(a), json.load(b))))
        except (OSError, ValueError) as e:
            print(json.dumps({"error": "no idle samples: %s" % e}))
        return
    print(json.dumps(sample(int(sys.argv[1]))))


if __name__ == "__main__":
    main()
