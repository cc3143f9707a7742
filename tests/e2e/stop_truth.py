#!/usr/bin/env python3
"""A stop is a stop: SIGTERM ends the daemon in time whatever its clients do, and they are told the truth.

  stop_truth.py queue     -t 708 before the first push is answered at once (not sent); records that are
                          not JSON, written straight into the daemon's pipe, are each answered 1 and
                          nothing reaches the RMC; 16 clients queued, then SIGTERM: the daemon ends
                          within 25 s with status 0 and 435 at the RMC, every client ends, and a client
                          exits 0 exactly when the RMC took its 708
  stop_truth.py startup   SIGTERM as soon as the start is logged: status 0 before the host manager's
                          20-second boot delay is over (a stop cuts it short), the stop record written,
                          435 at the RMC
  stop_truth.py silent    SIGTERM while the start event waits on an RMC that stays silent: status 0
                          within 25 s, the stop record written, 435 at the RMC
  stop_truth.py deaf      12 records of clients that no longer read their replies queued ahead of a live
                          client, then SIGTERM: the live client is told the daemon is stopping (not that the
                          outcome is unknown), and its refusal is logged right after the others'

The runner has set QEX_HOST_ROOT, QEX_SIM_DIR, PATH and the library path.
"""
import fcntl
import json
import os
import select
import stat
import struct
import subprocess
import sys
import termios
import time

from e2elib import (LOG, ROOT, check, cli, event_ids, events, finish, read, rmc_records, set_rmc, start_daemon,
                    start_rmc, stop, terminate_within, wait_for, wait_first_push)

SIGTERM_BOUND = 25
# The host manager's wait before its boot logic, from its start.
BOOT_DELAY = 20
CLIENTS = 16
NOT_SENT = "qexCli: Test Event couldn't be sent to RMC. Please check logs for details.\n"
SENT = "qexCli: Test Event sent to RMC. Please check logs for details.\n"
PIPE = ROOT + "/var/run/ozrqex"
START_STOP = os.path.join(ROOT, "opt/ozrqex/vital/ozrQEXStartStop.txt")
# Reply status of a request refused because its payload is not JSON: failed (1), reason 7.
NOT_JSON = (7 << 32) | 1


def request_server_up(seconds=60):
    return wait_for(lambda: os.path.exists(PIPE) and stat.S_ISFIFO(os.lstat(PIPE).st_mode), seconds)


def record(code, payload, pid):
    """One 4096-byte request record: header size 9, code, payload length; the client's pid; the payload."""
    body = payload[:4078]
    head = struct.pack("<B2sHIi4s", 9, b"\0\0", code, len(body), pid, b"\0\0\0\0")
    return (head + body).ljust(4096, b"\0")


def foreign_request(code, payload, pid):
    """Writes a record straight into the daemon's pipe and reads the reply from a reply pipe of our own,
    as a client does; gives the reply's status or None when none came within 30 s."""
    reply_path = ROOT + "/var/run/ozrqexcli%d" % pid
    if os.path.lexists(reply_path):
        os.unlink(reply_path)
    os.mkfifo(reply_path, 0o600)
    reply = os.open(reply_path, os.O_RDWR | os.O_NONBLOCK)
    try:
        out = os.open(PIPE, os.O_WRONLY | os.O_NONBLOCK)
        os.write(out, record(code, payload, pid))
        os.close(out)
        got = b""
        deadline = time.monotonic() + 30
        while len(got) < 4096 and time.monotonic() < deadline:
            if select.select([reply], [], [], 0.5)[0]:
                got += os.read(reply, 4096 - len(got))
        return struct.unpack_from("<Q", got, 17)[0] if len(got) == 4096 else None
    finally:
        os.close(reply)
        os.unlink(reply_path)


def foreign_events(after):
    """The events at the RMC past the first AFTER that the daemon did not raise itself."""
    return [e for e in events(rmc_records())[after:] if not isinstance(e, dict) or e.get("ID") not in (434, 356, 359, 360)]


def check_held_back_708_at_once():
    started = time.monotonic()
    r = cli("-t", "708")
    took = time.monotonic() - started
    check(r.returncode == 1 and r.stdout.startswith(NOT_SENT), "-t 708 before the first push: exit 1, not sent")
    check(took < 3, "-t 708 before the first push answered in %.1f s, not after the managers' checks (9 s)" % took)


def check_foreign_records():
    mark = len(events(rmc_records()))
    cases = [(256, b"this is {not json", "a code-256 record that is not JSON"),
             (256, b"", "an empty code-256 record"),
             (999, b"", "an unknown code 999 with an empty payload"),
             (256, b"[" * 1001, "a record of 1,001 nested ["),]
    for pid, (code, payload, what) in enumerate(cases, start=61001):
        status = foreign_request(code, payload, pid)
        check(status == NOT_JSON, "%s: answered 1, not JSON (status %s)" % (what, status))
    check(foreign_events(mark) == [], "none of them reached the RMC")


def run_queue():
    rmc = start_rmc()
    daemon = start_daemon()
    clients = []
    try:
        if not check(request_server_up(), "the request server is up"):
            return
        check_held_back_708_at_once()
        check_foreign_records()
        check(daemon.poll() is None, "the daemon still runs after the foreign records")
        if not check(wait_first_push(120), "the first push reached the RMC"):
            return
        r = cli("-t", "708")
        check((r.returncode, r.stdout) == (0, SENT), "a later -t 708 is sent")

        mark = len(event_ids(rmc_records()))
        clients = [subprocess.Popen(["qexCli", "-t", "708"], stdout=subprocess.PIPE, text=True)
                   for _ in range(CLIENTS)]
        # The daemon is serving them: the first of their events is at the RMC.
        check(wait_for(lambda: 708 in event_ids(rmc_records())[mark:], 30), "the daemon serves the queued clients")
        status, took = terminate_within(daemon, SIGTERM_BOUND)
        print("     SIGTERM took %.1f s" % took, flush=True)
        check(status == 0 and took < SIGTERM_BOUND,
              "SIGTERM with %d clients queued: status 0 within %d s (got %s, %.1f s)" % (CLIENTS, SIGTERM_BOUND, status, took))
        answers = []
        for c in clients:
            try:
                out, _ = c.communicate(timeout=30)
            except subprocess.TimeoutExpired:
                c.kill()
                out, _ = c.communicate()
            answers.append((c.returncode, out))
        sent = sum(1 for code, _ in answers if code == 0)
        print("     %d of %d clients told sent; the others: %s" % (sent, CLIENTS, sorted(set(a for a in answers if a[0] != 0))[:3]),
              flush=True)
        check(all(code is not None and code >= 0 for code, _ in answers), "every client ended by itself")
        check(all(code in (0, 1) for code, _ in answers), "every client exits 0 or 1")
        at_rmc = event_ids(rmc_records())[mark:].count(708)
        check(at_rmc == sent, "a client exits 0 exactly when the RMC took its 708 (%d exit 0, %d at the RMC)"
              % (sent, at_rmc))
        check(sent < CLIENTS, "the stop cut the queue short (%d of %d sent)" % (sent, CLIENTS))
        check(435 in event_ids(rmc_records())[mark:], "435 reached the RMC")
        check(not os.path.exists(PIPE), "the request pipe is gone")
        check_requests_end_when_the_stop_begins()
    finally:
        for c in clients:
            if c.poll() is None:
                c.kill()
        stop(daemon)
        stop(rmc)


def check_requests_end_when_the_stop_begins():
    """The server carries out no request from the moment the stop begins, before the managers are stopped:
    after that line the log holds at most the 708 that was under way."""
    log = read(LOG)
    begun = log.find("QEX_SERVER: The daemon is stopping: requests are no longer carried out.")
    managers = log.find("JOB_MGR: stopping all the RM")
    check(0 <= begun < managers, "the request server stops carrying out requests before the managers are stopped")
    later = [l for l in log[max(begun, 0):].splitlines() if "EVT_HANDLER: {" in l and '"ID":708' in l]
    check(begun >= 0 and len(later) <= 1, "no 708 raised after the stop began but the one under way (%d)" % len(later))


DEAF = 12
STOPPING_TEXT = NOT_SENT + "qexCli: The test event was not sent: the daemon is stopping.\n"


def refusal_line(pid):
    return "QEX_SERVER: Request 258 of client %d not carried out: the daemon is stopping." % pid


def bytes_queued():
    """The bytes waiting in the daemon's request pipe."""
    fd = os.open(PIPE, os.O_WRONLY | os.O_NONBLOCK)
    try:
        return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]
    finally:
        os.close(fd)


def deaf_clients(pids):
    """Reply pipes that nobody reads: clients that sent their request and went."""
    for pid in pids:
        path = ROOT + "/var/run/ozrqexcli%d" % pid
        if os.path.lexists(path):
            os.unlink(path)
        os.mkfifo(path, 0o600)


def first_seen(lines, seconds):
    """When (monotonic) each of the log lines was first seen, polling the log for up to SECONDS."""
    seen = {}
    deadline = time.monotonic() + seconds
    while len(seen) < len(lines) and time.monotonic() < deadline:
        log = read(LOG)
        for line in lines:
            if line not in seen and line in log:
                seen[line] = time.monotonic()
        time.sleep(0.02)
    return seen


def run_deaf_ahead():
    rmc = start_rmc()
    daemon = start_daemon()
    # One more than DEAF: the daemon is busy with the first (before the stop a reply waits 2 s for its
    # client) while the others and the live client queue up behind it.
    pids = list(range(62001, 62002 + DEAF))
    live = None
    try:
        if not check(request_server_up() and wait_first_push(120), "the request server is up, the first push out"):
            return
        deaf_clients(pids)
        out = os.open(PIPE, os.O_WRONLY | os.O_NONBLOCK)
        for pid in pids:
            os.write(out, record(258, b"99999", pid))
        os.close(out)
        live = subprocess.Popen(["qexCli", "-t", "708"], stdout=subprocess.PIPE, text=True)
        queued = wait_for(lambda: bytes_queued() == (DEAF + 1) * 4096, 10, step=0.01)
        if not check(queued, "%d records of deaf clients and the live client's are queued" % DEAF):
            return
        daemon.send_signal(15)
        seen = first_seen([refusal_line(pids[1]), refusal_line(live.pid)], 30)
        try:
            answer, _ = live.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            live.kill()
            answer, _ = live.communicate()
        print("     the live client: %s" % answer.strip().replace("\n", " | "), flush=True)
        check((live.returncode, answer) == (1, STOPPING_TEXT), "the live client is told the daemon is stopping")
        refused = [refusal_line(pid) in read(LOG) for pid in pids[1:]]
        check(all(refused), "each queued deaf client's request is refused (%d of %d)" % (sum(refused), DEAF))
        if check(len(seen) == 2, "the refusals are logged"):
            gap = seen[refusal_line(live.pid)] - seen[refusal_line(pids[1])]
            print("     the live client's refusal %.2f s after the first deaf one" % gap, flush=True)
            check(gap < 1, "a deaf client costs the refusals behind it no wait (%.2f s for %d)" % (gap, DEAF))
        status, took = terminate_within(daemon, SIGTERM_BOUND)
        check(status == 0, "the daemon ends with status 0 (got %s)" % status)
    finally:
        if live is not None and live.poll() is None:
            live.kill()
        for pid in pids:
            path = ROOT + "/var/run/ozrqexcli%d" % pid
            if os.path.lexists(path):
                os.unlink(path)
        stop(daemon)
        stop(rmc)


def stop_record_written():
    times = {}
    for line in open(START_STOP).read().splitlines() if os.path.exists(START_STOP) else []:
        parts = line.split()
        if len(parts) == 2:
            times[parts[0]] = int(parts[1])
    return times.get("last_stop", 0) > 0 and times.get("current_start") == 0, times


def check_orderly_stop(daemon, what):
    """Sends SIGTERM: status 0 within SIGTERM_BOUND, and the start/stop record tells an orderly stop."""
    status, took = terminate_within(daemon, SIGTERM_BOUND)
    print("     SIGTERM took %.1f s" % took, flush=True)
    check(status == 0 and took < SIGTERM_BOUND,
          "SIGTERM %s: status 0 within %d s (got %s, %.1f s)" % (what, SIGTERM_BOUND, status, took))
    written, times = stop_record_written()
    check(written, "the start/stop record tells an orderly stop: %s" % times)


def run_stop_during_startup(silent):
    if silent:
        set_rmc(silent=True)
    rmc = start_rmc()
    daemon = start_daemon()
    try:
        # The stop comes while the daemon starts: as soon as its start line is logged, or once its start
        # event is offered to the silent RMC (which stays silent) and waits out the 5-second answer bound.
        started = "EVT_HANDLER: {" if silent else "*** Started Quexal (QEX)"
        check(wait_for(lambda: os.path.exists(LOG) and started in read(LOG), 30) and daemon.poll() is None,
              "the daemon is starting (%s)" % ("its start event offered" if silent else "its start line logged"))
        status, took = terminate_within(daemon, SIGTERM_BOUND)
        print("     SIGTERM took %.1f s" % took, flush=True)
        check(status == 0 and took < SIGTERM_BOUND,
              "SIGTERM during start-up: status 0 within %d s (got %s, %.1f s)" % (SIGTERM_BOUND, status, took))
        if not silent:
            check(took < BOOT_DELAY - 5, "the stop does not wait out the %d-second boot delay (%.1f s)" %
                  (BOOT_DELAY, took))
        written, times = stop_record_written()
        check(written, "the stop record is written: %s" % times)
        if silent:
            # A silent RMC takes nothing in; the daemon still raised its stop event and gave up on it.
            raised = [l for l in read(LOG).splitlines() if "EVT_HANDLER: {" in l and '"ID":435' in l]
            check(len(raised) == 1, "435 was raised and offered to the silent RMC")
        else:
            check(435 in event_ids(rmc_records()), "435 reached the RMC")
    finally:
        stop(daemon)
        stop(rmc)


def main():
    mode = sys.argv[1] if len(sys.argv) > 1 else ""
    if mode == "queue":
        run_queue()
    elif mode == "deaf":
        run_deaf_ahead()
    elif mode in ("startup", "silent"):
        run_stop_during_startup(mode == "silent")
    else:
        sys.exit("unknown mode " + mode)
    finish()


if __name__ == "__main__":
    main()
