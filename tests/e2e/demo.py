"""The demo as a new user runs it: the device table, the injected fault and its recovery at the RMC, the
inventory during the fault, the events in words, the saved files, and a clean end when the output pipe closes.

  demo.py SOURCE BUILD DEST   runs SOURCE/scripts/demo-run.sh on a host assembled in DEST, then
                              SOURCE/scripts/demo.sh | head -n 5 on one in DEST-head
"""
import json
import os
import re
import signal
import subprocess
import sys
import time

from e2elib import check, failures

CLASSES = ["Storage controllers", "Drives", "Volumes", "Enclosures", "NVMe", "Ethernet", "Fibre Channel", "GPUs"]
WORDS = {434: "daemon started", 435: "daemon stopping", 538: "drive failed", 540: "drive restored",
         1384: "link lost", 1390: "link restored", 708: "test event"}
EVENT_ROW = re.compile(r"^   +(\d+) (\d+) +(.*?) +(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d) ")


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


def section(lines, start):
    """The lines after the first heading that starts with START, up to the next heading."""
    for i, line in enumerate(lines):
        if line.startswith(start):
            rest = lines[i + 1:]
            end = next((j for j, other in enumerate(rest) if other.startswith("== ")), len(rest))
            return line, rest[:end]
    return "", []


def status(device):
    value = device.get("Status", {})
    return "%s/%s" % (value.get("State", "?"), value.get("Health", "?"))


def device(document, key, match):
    return next((d for d in document.get("HostDataCollection", {}).get(key, []) if match(d)), {})


def drive_251_1(d):
    return d.get("Oem", {}).get("Slot") == "251:1"


def vmnic1(d):
    return d.get("Oem", {}).get("DeviceName") == "vmnic1"


def check_changes(lines, dest):
    """The rows of the drive and the port as the daemon reported them during the fault and after the recovery."""
    heading, rows = section(lines, "== what the fault changed: ")
    m = re.match(r"^== what the fault changed: (inventory-\d+\.json) \(during the fault\), then "
                 r"(inventory-\d+\.json) \(restored\)$", heading)
    if not check(m is not None, "the report compares the inventory during the fault with the last (%r)" % heading):
        return
    with open(os.path.join(dest, m.group(1))) as f:
        during = json.load(f)
    with open(os.path.join(dest, m.group(2))) as f:
        after = json.load(f)
    for name, key, match, row_match in (("drive 251:1", "Drives", drive_251_1, lambda r: " slot 251:1, " in r),
                                        ("vmnic1", "EthernetDevices", vmnic1, lambda r: r.startswith("   vmnic1 "))):
        then, now = status(device(during, key, match)), status(device(after, key, match))
        check(then != now and now.endswith("/OK"),
              "%s: its State/Health during the fault (%s) differs from the restored one (%s)" % (name, then, now))
        found = [r for r in rows if row_match(r)]
        check(len(found) == 1 and found[0].split()[-2:] == [then, now],
              "%s: one row with %s during the fault, then %s (got %s)" % (name, then, now, found))
    check(len(rows) == 3, "only the failed drive and the lost link are listed as changed (%s)" % rows[1:])
    drive_then = status(device(during, "Drives", drive_251_1))
    link_then = status(device(during, "EthernetDevices", vmnic1))
    check(drive_then.endswith("/Critical") and link_then.startswith("Linkdown/"),
          "during the fault the daemon reports the drive Critical and the link down (%s, %s)" % (drive_then, link_then))


def check_events(lines):
    _, rows = section(lines, "== events the RMC received")
    numbered = [EVENT_ROW.match(r) for r in rows if not r.startswith("        ")]
    check(numbered and all(numbered), "every event row has a number, an event number and words (%s)" % rows[:3])
    numbered = [m for m in numbered if m]
    check([int(m.group(1)) for m in numbered] == list(range(1, len(numbered) + 1)), "the event rows are numbered 1..N")
    ids = [int(m.group(2)) for m in numbered]
    for m in numbered:
        number, words = int(m.group(2)), m.group(3)
        check(words == WORDS.get(number, "event not raised by the demo"),
              "event %d reads as %r (got %r)" % (number, WORDS.get(number), words))
    injected = [i for i in ids if i in (538, 1384, 540, 1390)]
    check(sorted(injected[:2]) == [538, 1384] and sorted(injected[2:]) == [540, 1390],
          "the failures, then their recoveries, reached the RMC (got %s)" % injected)
    check(ids[:1] == [434] and ids[-1:] == [435] and 708 in ids, "the start, the test event and the stop (got %s)" % ids)
    text = "\n".join(rows)
    joined = " ".join(r.strip() for r in rows)
    check(re.search(r"^ {8}Drive WFK0MR01: \[Msg # 0x0072\] State change on PD", text, re.M) is not None,
          "538 names the failed drive and carries its text")
    check("EthernetDevice vmnic1: The connectivity between the Ethernet port and the switch has been lost." in joined,
          "1384 names the port and carries its text")


def run_bounded(args, timeout, **options):
    """subprocess.run with its output captured, bounded: past the time-out the run's process group gets
    SIGTERM (the demo's trap then stops the daemon, the RMC and the drive service in order), and SIGKILL
    30 s later. The result's returncode is None after a time-out."""
    process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                               start_new_session=True, **options)
    try:
        out, err = process.communicate(timeout=timeout)
        return subprocess.CompletedProcess(args, process.returncode, out, err)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGTERM)
        try:
            out, err = process.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            out, err = process.communicate()
        return subprocess.CompletedProcess(args, None, out, err + "\n(timed out after %d s)" % timeout)


def full_run(source, build, dest):
    run = run_bounded([os.path.join(source, "scripts/demo-run.sh"), build, dest], 330)
    out = run.stdout
    print(out)
    lines = out.splitlines()
    check(run.returncode == 0, "the demo ends with status 0 (got %s; %s)" % (run.returncode, run.stderr.strip()[-300:]))
    check("   exit status 0" in lines, "the daemon's exit status 0 is shown")
    check("\033" not in out, "no colour codes when the output is not a terminal")
    wide = [line for line in lines if len(line) > 100 and dest not in line]
    check(not wide, "the lines fit 100 columns, but for the paths (%s)" % wide[:2])
    check(any("vmnic2" in line and "no cable" in line for line in lines[:2]),
          "the opening lines say vmnic2 is unplugged on purpose")

    found = table(lines)
    check(list(found) == CLASSES, "the table has every device class, in order (got %s)" % list(found))
    for name, (count, rows) in found.items():
        check(count > 0 and len(rows) == count, "%s: %d rows under its heading (got %d)" % (name, count, len(rows)))
        check(all(re.search(r" \S+/(OK|Warning|Critical)$", row) for row in rows), "%s: every row has State/Health" % name)
    check(any(line.startswith("   Host ") and "VMwareESXi" in line for line in lines), "the host line follows the table")

    with open(os.path.join(dest, "rmc.log")) as f:
        pushes = [json.loads(line) for line in f if '"name":"WriteInventory"' in line]
    check("== devices in inventory-%d.json, the last inventory the RMC received" % len(pushes) in lines,
          "the table's heading names the file it shows")
    check_changes(lines, dest)
    check_events(lines)

    saved = sorted(n for n in os.listdir(dest) if re.match(r"^inventory-\d+\.json$", n))
    check(len(pushes) > 0 and len(saved) == len(pushes), "one saved file per inventory (%d pushes, %s)" % (len(pushes), saved))
    for number, push in enumerate(pushes, 1):
        with open(os.path.join(dest, "inventory-%d.json" % number)) as f:
            check(json.load(f) == json.loads(push["payload"]), "inventory-%d.json holds the whole document" % number)
    _, tail = section(lines, "== every inventory the RMC received")
    check(any("inventory-1.json" in line for line in tail), "the demo names the saved files")
    check(any(re.match(r"^   inventory-\d+\.json is the one during the fault", line) for line in tail),
          "the demo names the file taken during the fault")
    copy = os.path.join(dest, "root/tmp/qex-inventory.json")
    forms = {copy, os.path.relpath(copy)}
    check(os.path.isfile(copy) and any(line.split()[-1:] and line.split()[-1] in forms for line in lines),
          "qexCli's copy is shown where it is (%s)" % copy)


def demo_processes(dest):
    """Processes that run on the host in DEST (their environment names it)."""
    marker = ("QEX_SIM_DIR=" + dest).encode()
    found = []
    for pid in (p for p in os.listdir("/proc") if p.isdigit()):
        try:
            with open("/proc/%s/environ" % pid, "rb") as f:
                env = f.read().split(b"\0")
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                cmd = f.read().replace(b"\0", b" ").decode(errors="replace")
        except OSError:
            continue
        if marker in env and int(pid) != os.getpid():
            found.append("%s %s" % (pid, cmd))
    return found


def head_run(source, build, dest):
    """demo.sh | head -n 5: the pipe closes while the daemon runs; the demo stops it in order and leaves nothing."""
    env = dict(os.environ, QEX_DEMO_BUILD=build, QEX_DEMO_HOST=dest, QEX_JOBS="2")
    started = time.monotonic()
    run = run_bounded(["bash", "-c", '"$0"/scripts/demo.sh | head -n 5', source], 150, env=env)
    took = time.monotonic() - started
    print(run.stdout + run.stderr)
    lines = run.stdout.splitlines()
    check(len(lines) == 5 and lines[-1].startswith("== starting"), "head got the first 5 lines (%s)" % lines)
    left = demo_processes(os.path.realpath(dest))
    check(not left, "no process of the demo is left after the pipe closed (%s)" % left)
    try:
        with open(os.path.join(dest, "rmc.log")) as f:
            ids = [json.loads(r["payload"]).get("ID") for r in map(json.loads, f) if r.get("name") == "MPEventGen"]
    except OSError:
        ids = []
    check(ids[:1] == [434] and ids[-1:] == [435], "the daemon ran and its stop event reached the RMC (got %s)" % ids)
    check(took < 120, "the demo ended soon after the pipe closed (%.0f s)" % took)


def main(source, build, dest):
    full_run(source, build, dest)
    head_run(source, build, dest + "-head")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
