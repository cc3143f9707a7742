#!/usr/bin/env python3
"""The stop keeps its bound however slowly the RMC answers, and no wait hangs on the wall clock.

Every mode but sane and clock has the RMC answer 4.9 s late (inside the 5 s answer bound); each then sends
SIGTERM and checks: status 0 within 25 s, the start/stop record an orderly stop, and the 435 either whole at
the RMC or named in the log as not sent.

  stop_slow_rmc.py startup LIB   every request late; SIGTERM 1 s after the start line, the start event under
                                 way: the start-up ends there (no manager but the host's starts)
  stop_slow_rmc.py push LIB      every request late; SIGTERM once the first push is under way
  stop_slow_rmc.py event708 LIB  events late; SIGTERM while a qexCli -t 708 is being sent and another client
                                 holds the request pipe open: the 708 whole or named as not sent, before the 435
  stop_slow_rmc.py longname LIB  every request late and a host name of 58 characters (a 435 of five frames);
                                 SIGTERM once the start event is at the RMC
  stop_slow_rmc.py doorbell LIB  door-bell queries and events late; SIGTERM during a door-bell query
  stop_slow_rmc.py sane LIB      events 0.5 s late; SIGTERM while a 708 is being sent: the 708 and the 435
                                 both whole at the RMC, in that order
  stop_slow_rmc.py clock LIB     the daemon reads the wall clock an hour ahead: the first push within 30 s,
                                 the door-bell query after a minute and the host manager's refresh a minute
                                 after its first build, as without it

LIB (preloaded) moves the daemon's wall clock and host name. The runner has set QEX_HOST_ROOT, QEX_SIM_DIR,
PATH and the library path.
"""
import os
import subprocess
import sys
import time

from e2elib import (DEBUG_LOG, LOG, ROOT, check, commands, event_ids, events, finish, read, rmc_records, set_rmc,
                    start_daemon, start_rmc, stop, wait_for, wait_first_push)
from stop_truth import check_orderly_stop

STARTED = "*** Started Quexal (QEX)"
LATE_MS = 4900
LONG_NAME = "qex-" + "h" * 50 + ".lab"  # 58 characters


def not_sent(number):
    return "Event %d not sent to RMC" % number in read(LOG)


def whole_or_named(number, what):
    at_rmc = event_ids(rmc_records()).count(number)
    named = not_sent(number)
    check(at_rmc == 1 or (at_rmc == 0 and named),
          "%s: whole at the RMC (%d) or named in the log as not sent (%s)" % (what, at_rmc, named))
    return at_rmc == 1


def preload(library, **variables):
    os.environ["LD_PRELOAD"] = library
    os.environ["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
    os.environ.update(variables)


def check_stopped(daemon, what):
    check_orderly_stop(daemon, what)
    whole_or_named(435, "the 435")


def begun(name, after=0):
    return [r for r in rmc_records()[after:] if r.get("begin") == name]


def end(*processes):
    for p in processes:
        try:
            stop(p)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait(10)


def run_startup(library):
    set_rmc(answerDelayMs=LATE_MS, logTransfers=True)
    rmc = start_rmc()
    daemon = start_daemon()
    try:
        if not check(wait_for(lambda: STARTED in read(LOG), 30), "the start line is logged"):
            return
        time.sleep(1)
        offered = '"ID":434' in read(LOG) and not event_ids(rmc_records())
        check(offered and daemon.poll() is None, "the start event is under way, not yet at the RMC")
        check_stopped(daemon, "1 s after the start line")
        log = read(LOG)
        check("Stop received during start-up" in log, "the start-up was ended by the stop")
        check("initializing resourcemanager" not in log, "no resource manager but the host's was started")
        check(commands(rmc_records(), "WriteInventory") == [] and not begun("WriteInventory"), "no push began")
    finally:
        end(daemon, rmc)


def run_push(library):
    set_rmc(answerDelayMs=LATE_MS, logTransfers=True)
    rmc = start_rmc()
    daemon = start_daemon()
    try:
        if not check(wait_for(lambda: begun("WriteInventory"), 90) and daemon.poll() is None,
                     "the first push is under way"):
            return
        check_stopped(daemon, "during the first push")
        broken = [r for r in rmc_records() if r.get("broken") == "WriteInventory"]
        check(len(broken) == 1 and commands(rmc_records(), "WriteInventory") == [],
              "the push was broken off between two frames: %s" % broken)
    finally:
        end(daemon, rmc)


def send_708_and_stop(daemon, delay_ms, after=0.0):
    """Starts qexCli -t 708 once the first push is done, and SIGTERM AFTER seconds past the moment the RMC
    shows it under way (its first frame answered)."""
    set_rmc(answerDelayMs=delay_ms, delayCommands=["MPEventGen"], logTransfers=True)
    if not check(wait_first_push(120) is not None, "the first push reached the RMC"):
        return None
    mark = len(rmc_records())
    client = subprocess.Popen(["qexCli", "-t", "708"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if not check(wait_for(lambda: begun("MPEventGen", mark), 30, step=0.05), "the 708 is under way at the RMC"):
        return client
    time.sleep(after)
    # A client that holds the request pipe open and writes nothing: the drain that answers what is left in
    # the pipe waits for it, but only within the stop's time.
    holder = os.open(os.path.join(ROOT, "var/run/ozrqex"), os.O_WRONLY | os.O_NONBLOCK)
    try:
        check_stopped(daemon, "while a 708 is being sent (%.1f s a frame)" % (delay_ms / 1000.0))
    finally:
        os.close(holder)
    try:
        client.wait(30)
    except subprocess.TimeoutExpired:
        pass
    check(client.poll() is not None, "the client ended with the daemon (%s)" % client.poll())
    return client


def run_event708(library):
    set_rmc(answerDelayMs=LATE_MS, delayCommands=["MPEventGen"], logTransfers=True)
    rmc = start_rmc()
    daemon = start_daemon()
    client = None
    try:
        # The stop 2.9 s after the 708's first answer: its sixth frame starts 16.7 s into the stop, just inside
        # the stop's 17 s of sending, so that the 708 ends late (21.6 s) and the drain has no time left.
        client = send_708_and_stop(daemon, LATE_MS, 2.9)
        if client is not None:
            whole_or_named(708, "the 708")
            ids = event_ids(rmc_records())
            if 708 in ids and 435 in ids:
                check(ids.index(708) < ids.index(435), "the 708 went out before the 435")
    finally:
        end(*[p for p in (client, daemon, rmc) if p is not None])


def run_sane(library):
    set_rmc(answerDelayMs=500, delayCommands=["MPEventGen"], logTransfers=True)
    rmc = start_rmc()
    daemon = start_daemon()
    client = None
    try:
        client = send_708_and_stop(daemon, 500)
        if client is not None:
            ids = event_ids(rmc_records())
            check(708 in ids and 435 in ids and ids.index(708) < ids.index(435),
                  "the 708 and the 435 both whole at the RMC, in that order: %s" % ids)
            check(not not_sent(708) and not not_sent(435), "nothing is named as not sent")
    finally:
        end(*[p for p in (client, daemon, rmc) if p is not None])


def run_longname(library):
    set_rmc(answerDelayMs=LATE_MS, logTransfers=True)
    rmc = start_rmc()
    preload(library, SHIFTED_NODE_NAME=LONG_NAME)
    daemon = start_daemon()
    try:
        start = wait_for(lambda: [e for e in events(rmc_records()) if e.get("ID") == 434], 60)
        if not check(start and daemon.poll() is None, "the start event is at the RMC"):
            return
        check(start[0].get("HostName") == LONG_NAME, "the events carry the 58-character host name")
        check_stopped(daemon, "with a 58-character host name")
    finally:
        end(daemon, rmc)


def run_doorbell(library):
    set_rmc(answerDelayMs=LATE_MS, delayCommands=["doorbell", "MPEventGen"], logTransfers=True)
    rmc = start_rmc()
    daemon = start_daemon()
    try:
        asked = wait_for(lambda: [r for r in rmc_records() if "asked" in r], 150)
        if not check(asked and daemon.poll() is None, "a door-bell query is under way at the RMC"):
            return
        check_stopped(daemon, "during a door-bell query")
    finally:
        end(daemon, rmc)


def run_clock(library):
    set_rmc(logTransfers=True)
    rmc = start_rmc()
    preload(library, SHIFTED_WALL_CLOCK_SECONDS="3600")
    daemon = start_daemon()
    started = time.monotonic()
    try:
        pushed = wait_for(lambda: commands(rmc_records(), "WriteInventory"), 30)
        check(pushed, "the first push within 30 s of the start (%.1f s)" % (time.monotonic() - started))
        asked = wait_for(lambda: [r for r in rmc_records() if "asked" in r], 90 - (time.monotonic() - started))
        check(asked, "a door-bell query within 90 s of the start (%.1f s)" % (time.monotonic() - started))
        builds = lambda: read(DEBUG_LOG).count("Starting Host resource manager cache build.")
        wait_for(lambda: builds() >= 2, 115 - (time.monotonic() - started))
        check(builds() >= 2, "the host manager's minute refresh within 115 s of the start (%d builds, %.1f s)" %
              (builds(), time.monotonic() - started))
        check("Failed to get current time" not in read(DEBUG_LOG), "every wait read its clock")
        check_stopped(daemon, "with the wall clock an hour ahead")
    finally:
        end(daemon, rmc)


MODES = {"startup": run_startup, "push": run_push, "event708": run_event708, "sane": run_sane,
         "longname": run_longname, "doorbell": run_doorbell, "clock": run_clock}


def main():
    mode = sys.argv[1] if len(sys.argv) > 1 else ""
    library = sys.argv[2] if len(sys.argv) > 2 else ""
    if mode not in MODES:
        sys.exit("unknown mode " + mode)
    MODES[mode](library)
    finish()


if __name__ == "__main__":
    main()
