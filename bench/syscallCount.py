#!/usr/bin/env python3
"""The system calls of the marked stretches of a benchmark program, from a
trace written by "strace -f -o TRACE PROGRAM" (see bench/syscallMark.h).

  syscallCount.py TRACE      prints JSON: {"stretch name": [calls, ...], ...}

Only the program's own calls are counted: those of its threads, not of the
processes it starts (a thread that executes another program is one of
those, and all of its calls are left out). A call that strace shows in two
parts (unfinished, resumed) is one call; the marks themselves are not
counted. The calls between the marks are those of every thread of the
program, as strace printed them in time order.
"""
import json
import re
import sys

LINE = re.compile(r"^(\d+)\s+(.*)$")
MARK = re.compile(r'^access\("qex-bench-calls:(begin|end):([^"]*)"')


def parse(lines):
    entries = []
    for line in lines:
        match = LINE.match(line)
        if match:
            entries.append((int(match.group(1)), match.group(2)))
    return entries


def count(entries):
    if not entries:
        return {}
    main = entries[0][0]  # strace starts the program: its first line is the program's execve
    others = {tid for tid, call in entries if tid != main and call.startswith("execve(")}
    stretches, open_ = {}, {}
    for tid, call in entries:
        if tid in others or call.startswith(("<...", "+++", "---")):
            continue
        mark = MARK.match(call)
        if mark:
            edge, name = mark.groups()
            if edge == "begin":
                open_[name] = 0
            elif name in open_:
                stretches.setdefault(name, []).append(open_.pop(name))
            continue
        for name in open_:
            open_[name] += 1
    return stretches


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: syscallCount.py TRACE\n")
        return 2
    with open(argv[1], errors="replace") as f:
        print(json.dumps(count(parse(f))))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
