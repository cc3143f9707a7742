#!/usr/bin/env python3
"""The tools the daemon runs never hold it: a tool that never ends, or never stops printing, gives way to
the stop; the working files are the daemon's own; a tool gets no descriptor of the daemon's.

  stop_tools.py pcihang       "localcli hardware pci list" never ends; SIGTERM while the start-up waits
                              for it: status 0 within 25 s, exactly one 435 at the RMC
  stop_tools.py smarthang     after the first push the NVMe SMART query never ends; SIGTERM while it
                              runs: status 0 within 25 s, exactly one 435 at the RMC
  stop_tools.py smartendless  after the first push the SMART query prints without end: the daemon's
                              resident memory stays under 100 MB, then SIGTERM as above
  stop_tools.py pcilinger     "localcli hardware pci list" exits 0 and leaves a child holding its output
                              open (scenario e2e-pcilinger): the first push within 60 s, the hardware list
                              written whole, nothing of the child left after the stop
  stop_tools.py files         links planted at tmp/qex_hwlist.txt and tmp/qex_nicAddDetails.txt before
                              the start: the files behind them keep their text, the working files are
                              written; every tool started holds only descriptors 0 to 2

The runner has set QEX_HOST_ROOT, QEX_SIM_DIR, PATH and the library path.
"""
import os
import sys
import time

from e2elib import (ROOT, SIM, check, event_ids, finish, read, rmc_records, start_daemon, start_rmc, stop,
                    terminate_within, wait_first_push, wait_for)

SIGTERM_BOUND = 25
RSS_BOUND_KB = 100 * 1024
COMMANDS_LOG = os.path.join(SIM, "commands.log")
# Read before the scenario's own indexes: its lines win.
OVERRIDE = os.path.join(SIM, "commands", "00-stop-tools.index")
TMP = os.path.join(ROOT, "opt/ozrqex/tmp")
SMART = "localcli nvme device log smart get -A *"


def override(pattern, fixture, delay=""):
    with open(OVERRIDE + ".new", "w") as f:
        f.write("\t".join(x for x in (pattern, fixture, "0", delay) if x) + "\n")
    os.replace(OVERRIDE + ".new", OVERRIDE)


def logged(prefix):
    """Waits up to 60 s for a commands-log line that starts with PREFIX."""
    return wait_for(lambda: any(l.startswith(prefix) for l in read(COMMANDS_LOG).splitlines()), 60)


def resident_kb(pid):
    for line in read("/proc/%d/status" % pid).splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0


def memory_bound_kb(daemon):
    """100 MB; in a sanitizer build, whose shadow memory and pools come on top of the daemon's own,
    100 MB beyond what it holds before the endless output."""
    from e2elib import sanitized  # any sanitizer: ThreadSanitizer's shadow too
    if sanitized("qexExecutive"):
        return resident_kb(daemon.pid) + RSS_BOUND_KB
    return RSS_BOUND_KB


def check_stop(daemon, when):
    status, took = terminate_within(daemon, SIGTERM_BOUND)
    print("     SIGTERM took %.1f s" % took, flush=True)
    check(status == 0 and took < SIGTERM_BOUND,
          "SIGTERM %s: status 0 within %d s (got %s, %.1f s)" % (when, SIGTERM_BOUND, status, took))
    stops = event_ids(rmc_records()).count(435)
    check(stops == 1, "exactly one 435 at the RMC (%d)" % stops)


def run_pci_hang(daemon):
    check(logged("held: localcli hardware pci list") and daemon.poll() is None,
          "the start-up waits on a PCI list that never ends")
    check_stop(daemon, "while the PCI list never ends")


def run_smart(daemon, endless):
    if not check(wait_first_push(120), "the first push reached the RMC"):
        return
    bound = memory_bound_kb(daemon)
    override(SMART, "@endless" if endless else "-", "" if endless else "infinity")
    if endless:
        if not check(logged("endless: localcli nvme device log smart get"), "the SMART query prints without end"):
            return
        # Over more than one 10-second poll of the SMART health.
        peak = 0
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline and daemon.poll() is None:
            peak = max(peak, resident_kb(daemon.pid))
            time.sleep(0.1)
        check(0 < peak < bound, "the daemon's resident memory stays under %d kB (peak %d kB)" % (bound, peak))
        check(daemon.poll() is None, "the daemon still runs")
    else:
        check(logged("held: localcli nvme device log smart get"), "the SMART query never ends")
    check_stop(daemon, "while the SMART query %s" % ("prints without end" if endless else "never ends"))


def lingering_children():
    """The stand-ins' background children still alive, by the pids they logged (a pid taken again by
    another process does not count)."""
    alive = []
    for pid in read(os.path.join(SIM, "lingering.pids")).split():
        if read("/proc/%s/cmdline" % pid).startswith("qex-lingering-child"):
            alive.append(int(pid))
    return alive


def run_pci_linger(daemon):
    started = time.monotonic()
    pushed = wait_first_push(60)
    took = time.monotonic() - started
    check(pushed is not None, "the first push reached the RMC within 60 s (%.1f s)" % took)
    check(logged("lingering: localcli hardware pci list"), "the PCI list left a child holding its output")
    pci = read(os.path.join(SIM, "commands", "hardware-pci-list.txt"))
    hw = read(os.path.join(TMP, "qex_hwlist.txt"))
    check(hw == pci, "the hardware list holds the whole PCI list (%d of %d bytes)" % (len(hw), len(pci)))
    check_stop(daemon, "after the first push")
    left = wait_for(lambda: not lingering_children(), 5) or lingering_children()
    check(left is True, "nothing of the lingering child is left after the stop (alive: %s)" % (left,))


def plant_links():
    os.makedirs(TMP, exist_ok=True)
    planted = {}
    for name in ("qex_hwlist.txt", "qex_nicAddDetails.txt"):
        victim = os.path.join(ROOT, "opt/ozrqex/behind-" + name)
        with open(victim, "w") as f:
            f.write("the file behind the link\n")
        path = os.path.join(TMP, name)
        if os.path.lexists(path):
            os.unlink(path)
        os.symlink(victim, path)
        planted[path] = victim
    return planted


def check_working_file(path, victim, holds):
    written = wait_for(lambda: not os.path.islink(path) and os.path.isfile(path) and holds in read(path), 60)
    check(written, "%s is written as a file of its own" % os.path.basename(path))
    check(read(victim) == "the file behind the link\n", "the file behind the link at %s is unchanged"
          % os.path.basename(path))


def run_files(daemon, planted):
    if not check(wait_first_push(120), "the first push reached the RMC"):
        return
    hw, nic = sorted(planted)
    check_working_file(hw, planted[hw], "Address: 0000:00:00.0")
    pci = read(os.path.join(SIM, "commands", "hardware-pci-list.txt"))
    check(read(hw) == pci, "the hardware list holds the whole PCI list (%d of %d bytes)" % (len(read(hw)), len(pci)))
    check_working_file(nic, planted[nic], "Firmware Version")
    seen = [l for l in read(COMMANDS_LOG).splitlines() if l.startswith("descriptors:")]
    others = sorted(set(l for l in seen if l != "descriptors: 0 1 2"))
    check(len(seen) >= 10 and not others, "the %d tools started hold only descriptors 0 to 2 (others: %s)"
          % (len(seen), others[:3]))
    check_stop(daemon, "after the first push")


def main():
    mode = sys.argv[1] if len(sys.argv) > 1 else ""
    if mode not in ("pcihang", "pcilinger", "smarthang", "smartendless", "files"):
        sys.exit("unknown mode " + mode)
    planted = {}
    if mode == "pcihang":
        override("localcli hardware pci list", "-", "infinity")
    if mode == "smartendless":
        # In a sanitizer build, freed blocks are held back for a while; a few
        # megabytes of them are enough to find a use after free.
        os.environ["ASAN_OPTIONS"] = ":".join(x for x in (os.environ.get("ASAN_OPTIONS", ""), "quarantine_size_mb=4") if x)
    if mode == "files":
        planted = plant_links()
        open(os.path.join(SIM, "record-descriptors"), "w").close()
    rmc = start_rmc()
    daemon = start_daemon()
    try:
        if mode == "pcihang":
            run_pci_hang(daemon)
        elif mode == "pcilinger":
            run_pci_linger(daemon)
        elif mode == "files":
            run_files(daemon, planted)
        else:
            run_smart(daemon, mode == "smartendless")
    finally:
        stop(daemon)
        stop(rmc)
    finish()


if __name__ == "__main__":
    main()
