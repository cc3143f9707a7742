"""The demo as a new user runs it: the device table, the injected fault and its recovery at the RMC, the saved files.

  demo.py SOURCE BUILD DEST   runs SOURCE/scripts/demo-run.sh on a host assembled in DEST
"""
import json
import os
import re
import subprocess
import sys

CLASSES = ["Storage controllers", "Drives", "Volumes", "Enclosures", "NVMe", "Ethernet", "Fibre Channel", "GPUs"]
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


def table(lines):
    """The class headings of the device table with the rows under each."""
    found, current = {}, None
    heading = re.compile(r"^   (%s) \((\d+)\)$" % "|".join(re.escape(c) for c in CLASSES))
    for line in lines:
        m = heading.match(line)
        if m:
            current = m.group(1)
            found[current] = (int(m.group(2)), [])
        elif current and line.startswith("     "):
            found[current][1].append(line)
        else:
            current = None
    return found


def event_ids(lines):
    return [int(m.group(1)) for m in (re.match(r"^   #\d+\s+(\d+) ", line) for line in lines) if m]


def main(source, build, dest):
    run = subprocess.run([os.path.join(source, "scripts/demo-run.sh"), build, dest],
                         capture_output=True, text=True, timeout=400)
    out = run.stdout
    print(out)
    lines = out.splitlines()
    check(run.returncode == 0, "the demo ends with status 0 (got %d; %s)" % (run.returncode, run.stderr.strip()[-300:]))
    check("   exit status 0" in lines, "the daemon's exit status 0 is shown")
    check("\033" not in out, "no colour codes when the output is not a terminal")
    wide = [line for line in lines if line.startswith("   ") and len(line) > 100]
    check(not wide, "the table and the event list fit 100 columns (%s)" % wide[:2])

    found = table(lines)
    check(list(found) == CLASSES, "the table has every device class, in order (got %s)" % list(found))
    for name, (count, rows) in found.items():
        check(count > 0 and len(rows) == count, "%s: %d rows under its heading (got %d)" % (name, count, len(rows)))
        check(all(re.search(r" \S+/(OK|Warning|Critical)$", row) for row in rows), "%s: every row has State/Health" % name)
    check(any(line.startswith("   Host ") and "VMwareESXi" in line for line in lines), "the host line follows the table")

    ids = event_ids(lines)
    injected = [i for i in ids if i in (538, 1384, 540, 1390)]
    check(sorted(injected[:2]) == [538, 1384] and sorted(injected[2:]) == [540, 1390],
          "the failures, then their recoveries, reached the RMC (got %s)" % injected)
    check(any(re.match(r"^   #\d+\s+538 .* Drive \S+$", line) for line in lines), "538 names the failed drive")
    check(any("The connectivity between the Ethernet port and the switch has been lost." in line for line in lines),
          "1384 carries its text")

    with open(os.path.join(dest, "rmc.log")) as f:
        pushes = [json.loads(line) for line in f if '"name":"WriteInventory"' in line]
    saved = sorted(n for n in os.listdir(dest) if re.match(r"^inventory-\d+\.json$", n))
    check(len(pushes) > 0 and len(saved) == len(pushes), "one saved file per inventory (%d pushes, %s)" % (len(pushes), saved))
    for number, push in enumerate(pushes, 1):
        with open(os.path.join(dest, "inventory-%d.json" % number)) as f:
            check(json.load(f) == json.loads(push["payload"]), "inventory-%d.json holds the whole document" % number)
    check(any("inventory-1.json" in line for line in lines[-3:]), "the demo names the saved files")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
