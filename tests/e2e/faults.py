#!/usr/bin/env python3
"""Fault runs of qexExecutive against a misbehaving simulated RMC.

  faults.py silent     the RMC stops answering
  faults.py refused    the RMC refuses every command with transfer status 3
  faults.py completion the RMC answers every command with completion code 0xC0
  faults.py gone       the RMC's socket goes away and comes back
  faults.py doorbell   push and door-bell intervals of one minute: timed pushes and a push on the door bell

In each fault run the daemon keeps running and answering the client, recovers when the RMC is
well again, and SIGTERM ends it with status 0 within SIGTERM_BOUND seconds.
The runner has set QEX_HOST_ROOT, QEX_SIM_DIR, PATH and the library path.
"""
import subprocess
import sys
import time

from e2elib import (check, cli, commands, event_ids, finish, rmc_records, set_rmc, start_daemon, start_rmc,
                    stop, terminate_within, wait_for, wait_for_event, wait_first_push)

# The longest shutdown the daemon's own time-outs allow: the main loop's 1-second wait, then every
# RMC exchange still under way (a push, a door-bell query, the stop event) waiting out the 5-second
# answer bound one after the other, serialised on the IPMI lock.
SIGTERM_BOUND = 25
SENT = "qexCli: Test Event sent to RMC. Please check logs for details.\n"
NOT_SENT = ("qexCli: Test Event couldn't be sent to RMC. Please check logs for details.\n"
            "qexCli: The test event was not sent: the RMC refused it or did not answer.\n")


def client_answered(what, sent):
    """qexCli -t 708 is answered, and truthfully: sent when the RMC took the event, else not sent."""
    try:
        r = cli("-t", "708")
    except subprocess.TimeoutExpired:
        return check(False, what + ": the request server answered qexCli -t 708 (it hung)")
    expected = (0, SENT) if sent else (1, NOT_SENT)
    return check((r.returncode, r.stdout) == expected,
                 what + ": the request server answered qexCli -t 708 " + ("sent" if sent else "not sent"))


def recovered(what):
    """A test event sent now reaches the RMC."""
    mark = len(event_ids(rmc_records()))
    client_answered(what, True)
    check(wait_for_event(708, 30, after=mark) is not None, what + ": the event reached the RMC again")


def apply_fault(mode, rmc):
    """Makes the RMC misbehave; gives the RMC process (None once it is gone)."""
    if mode == "silent":
        set_rmc(silent=True)
    elif mode == "refused":
        set_rmc(refuseStatus=3)
    elif mode == "completion":
        set_rmc(completionCode=0xC0)
    elif mode == "gone":
        stop(rmc)
    return rmc


def fault_run(mode):
    rmc = start_rmc()
    daemon = start_daemon()
    try:
        # Until the first push is complete events are held back, which the client reports as such.
        if not check(wait_first_push(90), "first push reached the RMC"):
            return
        rmc = apply_fault(mode, rmc)
        client_answered(mode, False)
        client_answered(mode + ", again", False)
        check(daemon.poll() is None, mode + ": the daemon still runs")
        if mode == "gone":
            rmc = start_rmc()
        else:
            set_rmc(doorbell="")
        recovered(mode)
        # The stop comes while the RMC misbehaves again: the stop event meets the fault too.
        rmc = apply_fault(mode, rmc)
        status, took = terminate_within(daemon, SIGTERM_BOUND)
        print("     SIGTERM took %.1f s" % took, flush=True)
        check(status == 0, "SIGTERM ends the daemon with status 0 (got %s)" % status)
        check(took < SIGTERM_BOUND, "SIGTERM ends the daemon within %d s (took %.1f s)" % (SIGTERM_BOUND, took))
    finally:
        stop(daemon)
        stop(rmc)


def pushes_and_bells():
    """The RMC's log as a list of "push" and "bell" in the order they came."""
    order = []
    for r in rmc_records():
        if r.get("name") == "WriteInventory":
            order.append("push")
        elif "doorbell" in r:
            order.append("bell")
    return order


def doorbell_run():
    # The door bell answers nothing at first, so the pushes until then are the timed ones.
    set_rmc(doorbell="")
    rmc = start_rmc()
    daemon = start_daemon()
    try:
        check(wait_for(lambda: pushes_and_bells().count("push") >= 2, 150),
              "two timed pushes: the first and one a push interval later")
        before = pushes_and_bells()
        check(before.count("push") == 2, "no other push before the door bell asks: %s" % before)
        set_rmc(doorbell="WriteInventory")
        bells = before.count("bell")
        asked = wait_for(lambda: pushes_and_bells().count("bell") > bells, 90)
        check(asked, "the door bell was queried again")
        after = wait_for(lambda: pushes_and_bells()[len(before):].count("push") >= 1 and pushes_and_bells(), 30)
        tail = (after or pushes_and_bells())[len(before):]
        print("     RMC log since the timed pushes: %s" % tail, flush=True)
        check("bell" in tail and "push" in tail[tail.index("bell"):], "a push followed the door bell's request")
        status, took = terminate_within(daemon, SIGTERM_BOUND)
        check(status == 0 and took < SIGTERM_BOUND, "SIGTERM ends the daemon with status 0 (got %s, %.1f s)"
              % (status, took))
    finally:
        stop(daemon)
        stop(rmc)


def main():
    mode = sys.argv[1] if len(sys.argv) > 1 else ""
    if mode in ("silent", "refused", "completion", "gone"):
        fault_run(mode)
    elif mode == "doorbell":
        doorbell_run()
    else:
        sys.exit("unknown mode " + mode)
    finish()


if __name__ == "__main__":
    main()
