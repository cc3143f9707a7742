#!/usr/bin/env python3
"""A push under way and a push thread that starts late do not hold the stop.

  stop_push.py slow LIB     the RMC answers every request 0.3 s late; SIGTERM once it shows the first push
                            begun: status 0 within 25 s, the push broken off at the RMC short of its frames,
                            exactly one 435 at the RMC, the stop record written
  stop_push.py slower LIB   the same with the push's frames answered 4.9 s late (inside the 5 s answer bound;
                            the daemon's events are answered at once, so the 435 fits the bound too)
  stop_push.py late LIB     InventoryQueryIntervalInSeconds 60 and the push thread started 3 s late (LIB,
                            preloaded, delays the thread whose start routine is startInventoryPushThread);
                            SIGTERM once the thread is created: the stop is signalled before its first wait,
                            and the daemon still ends with status 0 within 25 s and one 435

The runner has set QEX_HOST_ROOT, QEX_SIM_DIR, PATH and the library path.
"""
import os
import subprocess
import sys

from e2elib import (DEBUG_LOG, check, commands, event_ids, finish, read, rmc_records, set_rmc, start_daemon,
                    start_rmc, stop, wait_for)
from stop_truth import check_orderly_stop



def begun(records, name):
    return [r for r in records if r.get("begin") == name]


def frames_for(length):
    return 1 if length <= 33 else 1 + (length - 33 + 56) // 57


def end(process):
    """Stops PROCESS; one that outlives its SIGTERM (a daemon still held by its push) is killed."""
    try:
        stop(process)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(10)


def check_stopped(daemon, what):
    check_orderly_stop(daemon, what)
    stops = event_ids(rmc_records()).count(435)
    check(stops == 1, "exactly one 435 at the RMC (%d)" % stops)


def run_push_under_way(delay_ms, push_only):
    behaviour = {"answerDelayMs": delay_ms, "logTransfers": True}
    if push_only:
        behaviour["delayCommands"] = ["WriteInventory"]
    set_rmc(**behaviour)
    rmc = start_rmc()
    daemon = start_daemon()
    try:
        push = wait_for(lambda: begun(rmc_records(), "WriteInventory"), 120)
        if not check(push and daemon.poll() is None, "the first push is under way at the RMC"):
            return
        whole = frames_for(push[0]["length"])
        check(whole > 3, "the document takes %d frames" % whole)
        check_stopped(daemon, "during a push answered %.1f s late" % (delay_ms / 1000.0))
        records = rmc_records()
        broken = [r for r in records if r.get("broken") == "WriteInventory"]
        check(len(broken) == 1 and broken[0]["frames"] < whole,
              "the push stayed unfinished at the RMC: %s of %d frames" % ([b["frames"] for b in broken], whole))
        check(commands(records, "WriteInventory") == [], "no whole document reached the RMC")
    finally:
        end(daemon)
        end(rmc)


def run_late_push_thread(library):
    rmc = start_rmc()
    os.environ["LD_PRELOAD"] = library
    os.environ["LATE_THREAD_SYMBOL"] = "startInventoryPushThread"
    os.environ["LATE_THREAD_SECONDS"] = "3"
    os.environ["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
    daemon = start_daemon()
    for name in ("LD_PRELOAD", "LATE_THREAD_SYMBOL", "LATE_THREAD_SECONDS"):
        del os.environ[name]
    try:
        created = "JSON_AGGR: Creating Json Aggregator thread"
        if not check(wait_for(lambda: created in read(DEBUG_LOG), 30) and daemon.poll() is None,
                     "the daemon has created its push thread"):
            return
        check_stopped(daemon, "with the push thread created and started late")
        log = read(DEBUG_LOG)
        signalled = log.find("JSON_AGGR: Signaled for stop.")
        entered = log.find("JSON_AGGR: Entry checkIfInventoryReady")
        check(0 <= signalled < entered,
              "the stop was signalled before the push thread began its readiness wait (%d, %d)" % (signalled, entered))
    finally:
        end(daemon)
        end(rmc)


def main():
    mode = sys.argv[1] if len(sys.argv) > 1 else ""
    library = sys.argv[2] if len(sys.argv) > 2 else ""
    if mode == "slow":
        run_push_under_way(300, False)
    elif mode == "slower":
        run_push_under_way(4900, True)
    elif mode == "late":
        run_late_push_thread(library)
    else:
        sys.exit("unknown mode " + mode)
    finish()


if __name__ == "__main__":
    main()
