#!/usr/bin/env python3
"""The daemon's own files when something else stands at their paths.

  own_files.py conf-dir      vital/qex.conf a folder: the daemon starts (434) on the whole-file defaults
                             with the reason in its log (syslog, on the defaults), SIGTERM ends it with 0,
                             and qexCli -t 708 ends within seconds, not by a signal
  own_files.py conf-zero     the same with vital/qex.conf a link to /dev/zero
  own_files.py conf-fifo     the same with vital/qex.conf a FIFO
  own_files.py log-fifo      a FIFO at the log's path: the daemon starts (434), the log it cannot open told
                             to syslog, and SIGTERM ends it with 0
  own_files.py log-link      the log's path a link to a regular file: the log's lines land in that file
  own_files.py hwlist-fifo   tmp/qex_hwlist.txt replaced by a FIFO after the first push: the daemon says
                             it does not read it, its resident memory stays under 100 MB, SIGTERM ends it
                             with 0 within 25 s and one 435 reaches the RMC
  own_files.py hwlist-zero   the same with tmp/qex_hwlist.txt a link to /dev/zero
  own_files.py record-fifo   the start/stop record a FIFO: SIGTERM ends the daemon within 25 s with 435
  own_files.py record-link   a link planted at the record's temporary file: the file behind it unchanged
  own_files.py restart       a stop at the start line, then a start after a (simulated) host restart: 359,
                             then 356

The daemon runs with the host's syslog stand-in preloaded (libqexsimsyslog.so): what it sends to syslog
lands in the scenario's syslog.log. The runner has set QEX_HOST_ROOT, QEX_SIM_DIR, PATH and the library path.
"""
import os
import resource
import subprocess
import sys
import time

from e2elib import (LOG, ROOT, SIM, check, check_sigterm_ends, event_ids, finish, read, rmc_records, sanitized,
                    start_rmc, terminate_within, wait_first_push, wait_for, wait_for_event)

SIGTERM_BOUND = 25
CONF = ROOT + "/opt/ozrqex/vital/qex.conf"
RECORD = ROOT + "/opt/ozrqex/vital/ozrQEXStartStop.txt"
RECORD_TMP = ROOT + "/opt/ozrqex/vital/ozrQEXStartStoptmp.txt"
SYSLOG = os.path.join(SIM, "syslog.log")
STARTED = "*** Started Quexal (QEX)"
DEFAULTS_REASON = "Failed to parse/read QEX Configuration file with error - not a regular file"


HWLIST = ROOT + "/opt/ozrqex/tmp/qex_hwlist.txt"
RSS_BOUND_KB = 100 * 1024

# A reader that did not stop at its bound on /dev/zero would take all the memory it can get: the daemon
# and the client of the conf-zero and hwlist runs get at most 2 GiB of address space.
MEMORY_BOUND = None


def bounded_memory():
    if MEMORY_BOUND and not SANITIZED:
        resource.setrlimit(resource.RLIMIT_AS, (MEMORY_BOUND, MEMORY_BOUND))


SANITIZED = sanitized("qexExecutive")


def start_daemon():
    out = open(os.path.join(SIM, "daemon.out"), "a")
    # A sanitizer build wants its runtime first among the libraries; the stand-in comes before it.
    asan = ":".join(o for o in (os.environ.get("ASAN_OPTIONS", ""), "verify_asan_link_order=0") if o)
    env = dict(os.environ, LD_PRELOAD="libqexsimsyslog.so", ASAN_OPTIONS=asan)
    return subprocess.Popen(["qexExecutive"], stdout=out, stderr=subprocess.STDOUT, env=env,
                            preexec_fn=bounded_memory)


def stop(process):
    """Ends a process of this run whatever state it is in: SIGTERM, then SIGKILL after 10 s."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(10)


def remove(path):
    if os.path.isdir(path) and not os.path.islink(path):
        os.rmdir(path)
    elif os.path.lexists(path):
        os.unlink(path)


def record_times():
    times = {}
    text = read(RECORD) if os.path.isfile(RECORD) else ""
    for line in text.splitlines():
        parts = line.split()
        if len(parts) == 2:
            times[parts[0]] = int(parts[1])
    return times


def boot_time():
    with open("/proc/uptime") as f:
        return int(time.time() - float(f.read().split()[0]))


def started_on_rmc(what):
    return check(wait_for_event(434, 90) is not None, "the daemon starts with %s: 434 at the RMC" % what)


def client_ends():
    wait_for(lambda: os.path.exists(ROOT + "/var/run/ozrqex"), 30)
    started = time.monotonic()
    try:
        r = subprocess.run(["qexCli", "-t", "708"], capture_output=True, text=True, timeout=20,
                           preexec_fn=bounded_memory)
        status, said = r.returncode, r.stdout.strip().replace("\n", " | ")
    except subprocess.TimeoutExpired:
        status, said = None, "(still running)"
    took = time.monotonic() - started
    check(status is not None and status >= 0 and took < 15,
          "qexCli -t 708 ends within seconds, not by a signal (status %s, %.1f s): %s" % (status, took, said))


def run(body, planted=None):
    """Runs BODY(daemon) on a daemon and RMC of its own; PLANTED, what the run put in place of a file the
    run's end reads (the log), is removed first."""
    rmc = start_rmc()
    daemon = start_daemon()
    try:
        body(daemon)
    finally:
        stop(daemon)
        stop(rmc)
        if planted and not os.path.isfile(planted):
            remove(planted)
    finish()


def configuration(kind):
    global MEMORY_BOUND
    if kind == "zero":
        MEMORY_BOUND = 2 << 30
    remove(CONF)
    if kind == "dir":
        os.mkdir(CONF)
    elif kind == "zero":
        os.symlink("/dev/zero", CONF)
    else:
        os.mkfifo(CONF)

    def body(daemon):
        if not started_on_rmc("qex.conf " + {"dir": "a folder", "zero": "a link to /dev/zero",
                                              "fifo": "a FIFO"}[kind]):
            return
        check(wait_for(lambda: DEFAULTS_REASON in read(SYSLOG), 30),
              "the defaults are applied with their reason in the log: " + DEFAULTS_REASON)
        client_ends()
        check(daemon.poll() is None, "the daemon keeps running")
        check_sigterm_ends(daemon, 60)
    run(body)


def log_fifo():
    remove(LOG)
    os.makedirs(os.path.dirname(LOG), exist_ok=True)
    os.mkfifo(LOG)

    def body(daemon):
        if not started_on_rmc("a FIFO at the log's path"):
            return
        check("Error opening QEX log file [%s]" % LOG in read(SYSLOG), "the log that cannot be opened is told to syslog")
        check(daemon.poll() is None, "the daemon keeps running")
        check_sigterm_ends(daemon, 60)
    run(body, planted=LOG)


def log_link():
    kept = ROOT + "/var/log/kept/qex.log"
    os.makedirs(os.path.dirname(kept), exist_ok=True)
    with open(kept, "w") as f:
        f.write("an earlier line\n")
    remove(LOG)
    os.makedirs(os.path.dirname(LOG), exist_ok=True)
    os.symlink(kept, LOG)

    def body(daemon):
        if not started_on_rmc("the log's path a link to a regular file"):
            return
        check(wait_for(lambda: STARTED in read(kept), 30), "the log's lines land in the file behind the link")
        check(read(kept).startswith("an earlier line\n"), "the file keeps its earlier lines")
        check(os.path.islink(LOG) and os.readlink(LOG) == kept, "the link stays")
        check("Error opening QEX log file" not in read(SYSLOG), "no log that cannot be opened is told to syslog")
        check_sigterm_ends(daemon, 60)
    run(body)


def resident_kb(pid):
    for line in read("/proc/%d/status" % pid).splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0


def watch_memory(daemon, bound, seconds, until=lambda: False):
    """The daemon's peak resident memory over SECONDS, or until UNTIL() holds. A daemon past BOUND is
    killed at once: a reader without its bound would otherwise take all the memory of the machine."""
    peak = 0
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and daemon.poll() is None and not until():
        peak = max(peak, resident_kb(daemon.pid))
        if peak >= bound:
            daemon.kill()
            break
        time.sleep(0.1)
    return peak


def hardware_list(kind):
    """The hardware list is read again whenever it changes; replaced after the first push by what is no
    regular file, it is read no more: no look-up waits on it or takes memory for it."""
    global MEMORY_BOUND
    MEMORY_BOUND = 2 << 30
    refused = "Hardware list %s not read: not a regular file" % HWLIST

    def body(daemon):
        if not check(wait_first_push(120), "the first push reached the RMC"):
            return
        # In a sanitizer build, whose shadow memory and pools come on top of the daemon's own: 100 MB
        # beyond what it holds at the first push.
        bound = resident_kb(daemon.pid) + RSS_BOUND_KB if SANITIZED else RSS_BOUND_KB
        remove(HWLIST)
        if kind == "fifo":
            os.mkfifo(HWLIST)
        else:
            os.symlink("/dev/zero", HWLIST)
        peak = watch_memory(daemon, bound, 60, lambda: refused in read(LOG))
        check(refused in read(LOG), "the daemon says it does not read the list: " + refused)
        # Then over a few cache builds (5 s apart on this host), each looking identities up.
        peak = max(peak, watch_memory(daemon, bound, 12))
        check(0 < peak < bound, "the daemon's resident memory stays under %d kB (peak %d kB)" % (bound, peak))
        check(read(LOG).count(refused) == 1, "the list is told once, not at every look-up")
        status, took = terminate_within(daemon, SIGTERM_BOUND)
        check(status == 0 and took < SIGTERM_BOUND,
              "SIGTERM ends the daemon with 0 within %d s (got %s, %.1f s)" % (SIGTERM_BOUND, status, took))
        stops = event_ids(rmc_records()).count(435)
        check(stops == 1, "exactly one 435 at the RMC (%d)" % stops)
    run(body, planted=HWLIST)


def record_fifo():
    remove(RECORD)
    os.mkfifo(RECORD)

    def body(daemon):
        if not started_on_rmc("the start/stop record a FIFO"):
            return
        check(wait_for(lambda: STARTED in read(LOG), 30), "the start is logged")
        # The host manager is past its start record once it waits for its boot events.
        check(wait_for(lambda: "Boot events are checked in" in read(LOG), 30), "the host manager reaches its boot delay")
        status, took = terminate_within(daemon, SIGTERM_BOUND)
        check(status == 0 and took < SIGTERM_BOUND,
              "SIGTERM ends the daemon with 0 within %d s (got %s, %.1f s)" % (SIGTERM_BOUND, status, took))
        check(wait_for(lambda: 435 in event_ids(rmc_records()), 10), "435 at the RMC")
    run(body)


def record_link():
    victim = ROOT + "/opt/ozrqex/victim.txt"
    with open(victim, "w") as f:
        f.write("victim\n")
    with open(RECORD, "w") as f:
        f.write("current_start 0\nlast_start 0\nlast_stop 0\n")
    remove(RECORD_TMP)
    os.symlink(victim, RECORD_TMP)

    def body(daemon):
        if not started_on_rmc("a link at the record's temporary file"):
            return
        check(wait_for(lambda: record_times().get("current_start", 0) > 0, 30), "the start is recorded")
        check(read(victim) == "victim\n", "the file behind the link is unchanged by the start")
        check_sigterm_ends(daemon, 60)
        check(record_times().get("current_start") == 0 and record_times().get("last_stop", 0) > 0,
              "the stop is recorded: %s" % record_times())
        check(read(victim) == "victim\n", "the file behind the link is unchanged by the stop")
    run(body)


def restart():
    remove(RECORD)
    rmc = start_rmc()
    daemon = start_daemon()
    try:
        check(wait_for(lambda: STARTED in read(LOG), 30), "the first run's start is logged")
        status, took = terminate_within(daemon, SIGTERM_BOUND)
        check(status == 0, "SIGTERM at the start line ends the first run with 0 (%s, %.1f s)" % (status, took))
        times = record_times()
        start, stopped = times.get("last_start", 0), times.get("last_stop", 0)
        check(start > 0 and stopped >= start + 1, "the stop is recorded a second or more after the start: %s" % times)
        # A host restart since: both times moved back before this machine's boot, their difference kept.
        shift = start - (boot_time() - 600)
        with open(RECORD, "w") as f:
            f.write("current_start 0\nlast_start %d\nlast_stop %d\n" % (start - shift, stopped - shift))
        before = len(event_ids(rmc_records()))
        daemon = start_daemon()
        check(wait_for_event(356, 90, after=before) is not None, "the second run raises 356")
        ids = [i for i in event_ids(rmc_records())[before:] if i in (356, 359, 360)]
        check(ids == [359, 356], "after the host restart: 359, then 356 (got %s)" % ids)
        check_sigterm_ends(daemon, 60)
    finally:
        stop(daemon)
        stop(rmc)
    finish()


def main():
    mode = sys.argv[1] if len(sys.argv) > 1 else ""
    modes = {"conf-dir": lambda: configuration("dir"), "conf-zero": lambda: configuration("zero"),
             "conf-fifo": lambda: configuration("fifo"), "log-fifo": log_fifo, "log-link": log_link,
             "hwlist-fifo": lambda: hardware_list("fifo"), "hwlist-zero": lambda: hardware_list("zero"),
             "record-fifo": record_fifo,
             "record-link": record_link, "restart": restart}
    if mode not in modes:
        sys.exit("unknown mode " + mode)
    modes[mode]()


if __name__ == "__main__":
    main()
