#!/usr/bin/env python3
"""Sets up the simulated host for the idle measurement of scripts/bench.sh.

  idleHost.py CONF [SCENARIO ...]

CONF (the daemon's configuration) gets every class refreshed once an hour;
each SCENARIO that exists and asks for a log of the stand-in's calls
("logCalls") gets it off. The files are read as the JSON they are (comments,
which the simulated host's reader allows, are dropped) and written back as
JSON.
"""
import json
import os
import sys


def without_comments(text):
    """The JSON text without its // and /* */ comments (none inside a string is one)."""
    out, i, in_string = [], 0, False
    while i < len(text):
        c = text[i]
        if in_string:
            out.append(c)
            if c == "\\" and i + 1 < len(text):
                out.append(text[i + 1])
                i += 1
            elif c == '"':
                in_string = False
        elif c == '"':
            in_string = True
            out.append(c)
        elif text.startswith("//", i):
            end = text.find("\n", i)
            i = len(text) if end < 0 else end
            continue
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            i = len(text) if end < 0 else end + 2
            continue
        else:
            out.append(c)
        i += 1
    return "".join(out)


def edit(path, change):
    with open(path) as f:
        document = json.loads(without_comments(f.read()))
    change(document)
    with open(path, "w") as f:
        json.dump(document, f, indent=2)
        f.write("\n")


def main(argv):
    if len(argv) < 2:
        sys.stderr.write("usage: idleHost.py CONF [SCENARIO ...]\n")
        return 2
    edit(argv[1], lambda conf: conf.update(CacheRefreshInSeconds={"Global": 3600}))
    for scenario in argv[2:]:
        if os.path.exists(scenario):
            edit(scenario, lambda s: s.update(logCalls=False) if s.get("logCalls") else None)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
