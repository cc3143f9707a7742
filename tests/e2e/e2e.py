#!/usr/bin/env python3
"""End-to-end runs of qexExecutive and qexCli on the simulated host.

  e2e.py main        full run: first push, client requests, SIGHUP, SIGTERM
  e2e.py noipmi      no IPMI device: exit status 1, nothing else started
  e2e.py refused     platform family PLATFORMID00004: 434, 435, exit status 1
  e2e.py crash-segv  simulated SIGSEGV: crash report, death by SIGSEGV
  e2e.py crash-abrt  simulated SIGABRT: crash report, death by SIGABRT

The runner has set QEX_HOST_ROOT, QEX_SIM_DIR, PATH and the library path.
"""
import errno
import json
import os
import select
import signal
import struct
import subprocess
import sys
import time

from e2elib import (DEBUG_LOG, LOG, ROOT, check, cli, commands, event_ids, finish, read, rmc_records,
                    start_daemon, start_rmc, stop, wait_for, wait_first_push)

def event_text(number, **extra):
    event = {"EventTime": "2024-03-07 09:05:03", "HostName": "e2e", "ID": number,
             "IPv4Addresses": [{"Address": "192.0.2.9"}], "OSType": 104, "OSVersion": "7.0.3",
             "Source": "TEST"}
    event.update(extra)
    return json.dumps(event)


def raw_request(code, payload, pid=77001):
    """One request record written straight to the daemon's pipe; the reply's status, or None."""
    reply_pipe = os.path.join(ROOT, "var/run/ozrqexcli%d" % pid)
    if os.path.lexists(reply_pipe):
        os.unlink(reply_pipe)
    os.mkfifo(reply_pipe, 0o600)
    reader = os.open(reply_pipe, os.O_RDONLY | os.O_NONBLOCK)
    try:
        text = payload.encode()
        record = struct.pack("<B2xHIi4x", 9, code, len(text), pid) + text
        record += b"\0" * (4096 - len(record))
        writer = os.open(os.path.join(ROOT, "var/run/ozrqex"), os.O_WRONLY | os.O_NONBLOCK)
        os.write(writer, record)
        os.close(writer)
        reply = b""
        deadline = time.time() + 60
        while len(reply) < 4096 and time.time() < deadline:
            if select.select([reader], [], [], 0.5)[0]:
                piece = os.read(reader, 4096 - len(reply))
                if not piece:
                    break  # the daemon closed the pipe: no more of the reply comes
                reply += piece
        return struct.unpack("<Q", reply[17:25])[0] if len(reply) == 4096 else None
    finally:
        os.close(reader)
        os.unlink(reply_pipe)


def check_unsent_test_events():
    """Test events that raise nothing are reported as not sent."""
    for argument in (" 708", "708abc"):
        r = cli("-t", argument)
        check(r.returncode == 1 and "The test event was not sent." in r.stdout
              and "sent to RMC" not in r.stdout, "-t %r refused as not sent" % argument)
    for payload in ("99999", " 708"):
        # Failed (1), with the reason "no event raised" (3) in the high 32 bits.
        check(raw_request(258, payload) == (3 << 32) | 1, "daemon answers %r, which raises nothing, with 1" % payload)


def check_unwritable_saves():
    """Inventory saves that cannot be written name the file and the reason."""
    long_name = "/tmp/" + "n" * 300
    for target, err in (("/tmp/no-such-folder/inventory.json", errno.ENOENT), ("/tmp", errno.EISDIR),
                        (long_name, errno.ENAMETOOLONG)):
        r = cli("-j", target)
        expected = "qexCli: could not write %s: %s\n" % (target, os.strerror(err))
        check(r.returncode == 1 and r.stdout == expected, "save to %s... fails with %s" % (target[:40], os.strerror(err)))
    log = read(LOG)
    check("Unable to save the inventory to /tmp/no-such-folder/inventory.json: No such file or directory" in log,
          "the daemon logged the reason of the failed save")


def run_main():
    rmc = start_rmc()
    daemon = start_daemon()
    try:
        # The first push is complete, and the event gate open, only once the daemon has its answer.
        pushed = wait_first_push(90)
        if not check(pushed, "first WriteInventory reached the RMC"):
            return
        sent = "qexCli: Test Event sent to RMC. Please check logs for details.\n"
        r = cli("-t", "708")
        check(r.returncode == 0 and r.stdout == sent, "generic test event 708 sent")
        r = cli("-t", "359")
        check(r.returncode == 0 and r.stdout == sent, "host test event 359 sent")
        r = cli("-p", event_text(1441))
        check(r.returncode == 0 and r.stdout == sent, "JSON packet sent")
        # The host section may come with a later push than the first; the save below is made once
        # the RMC has it, so that a save of an older push shows.
        complete = wait_for(lambda: any("Oem" in json.loads(p["payload"]).get("HostDataCollection", {})
                                        for p in commands(rmc_records(), "WriteInventory")), 90)
        check(complete, "a push with the host section reached the RMC before the save")
        with open(os.path.join(ROOT, "tmp/event.json"), "w") as f:
            f.write(event_text(388, PhysicalLocation="0123456789ABCDEF"))
        r = cli("-f", "/tmp/event.json")
        check(r.returncode == 0 and r.stdout == sent, "JSON file sent")
        r = cli("-j", "/tmp/inventory.json")
        check(r.returncode == 0 and "saved to file (/tmp/inventory.json)" in r.stdout, "inventory saved")
        r = cli("-j", "relative.json", cwd=os.path.join(ROOT, "tmp"))
        check(r.returncode == 0 and "saved to file (relative.json)" in r.stdout
              and os.path.exists(os.path.join(ROOT, "tmp/relative.json")),
              "relative inventory name saved beside the client")
        r = cli("-p", event_text(388))
        check(r.returncode == 1 and "PhysicalLocation is missing" in r.stdout, "incomplete packet refused")
        check_unsent_test_events()
        check_unwritable_saves()

        os.kill(daemon.pid, signal.SIGHUP)
        time.sleep(1.5)
        check(daemon.poll() is None, "SIGHUP leaves the daemon running")
        os.kill(daemon.pid, signal.SIGTERM)
        try:
            status = daemon.wait(60)
        except subprocess.TimeoutExpired:
            status = None
        check(status == 0, "SIGTERM ends the daemon with status 0 (got %s)" % status)
    finally:
        stop(daemon)
        stop(rmc)

    records = rmc_records()
    ids = event_ids(records)
    print("     events at the RMC: %s" % ids)
    check(ids[:1] == [434] and ids[-1:] == [435], "434 first, 435 last")
    check(ids[1:-1] == [708, 359, 1441, 388], "client events in the order they were sent")
    events = [json.loads(r["payload"]) for r in commands(records, "MPEventGen")]
    check(all(e.get("Source") == "QEX-CLI" for e in events[3:5]), "forwarded JSON events carry Source QEX-CLI")
    check("PhysicalLocation" not in events[0], "434 carries no physical location")

    first_push = next(i for i, r in enumerate(records) if r["name"] == "WriteInventory")
    first_client = [i for i, r in enumerate(records) if r["name"] == "MPEventGen"][1]
    check(first_push < first_client, "client events come after the first push")
    pushes = commands(records, "WriteInventory")
    document = json.loads(pushes[-1]["payload"])
    keys = set(document.get("HostDataCollection", {}).keys())
    print("     inventory keys: %s" % sorted(keys))
    check("Oem" in keys and keys <= {"Oem", "StorageControllers", "Drives", "Volumes", "StorageEnclosures",
                                     "EthernetDevices", "Processors", "FibreChannelDevices"},
          "inventory document has the host section and only known keys")
    # A save writes the document of the daemon's latest push. The event from the file was sent just
    # before the save: the push saved is the last one the RMC had received before that event, or one
    # it received after it (a push under way at the save, or made since).
    marks = [i for i, r in enumerate(records) if r["name"] == "MPEventGen"
             and json.loads(r["payload"]).get("PhysicalLocation") == "0123456789ABCDEF"]
    before = [i for i, r in enumerate(records[:marks[0]] if marks else []) if r["name"] == "WriteInventory"]
    candidates = [json.loads(r["payload"]) for r in commands(records[before[-1]:] if before else [], "WriteInventory")]
    saved = read(os.path.join(ROOT, "tmp/inventory.json"))
    print("     pushes that the save may hold: %d" % len(candidates))
    check(saved != "" and json.loads(saved) in candidates,
          "saved inventory equals the last push before the save or a later one")

    times = dict(line.split() for line in read(os.path.join(ROOT, "opt/ozrqex/vital/ozrQEXStartStop.txt")).splitlines()
                 if len(line.split()) == 2)
    check(times.get("current_start") == "0" and int(times.get("last_start", 0)) > 0
          and int(times.get("last_stop", 0)) >= int(times.get("last_start", 0)),
          "start/stop file holds last_start, last_stop and current_start 0: %s" % times)

    debug = read(DEBUG_LOG)
    me = os.getpid()
    check("Ignoring signal [1] received from PID [%d]." % me in debug, "SIGHUP logged with its sender")
    check("(Signal: 15; Sender PID: %d)" % me in debug, "SIGTERM logged with its sender")
    log = read(LOG)
    order = ["*** Started Quexal (QEX) - Version-3.7.0.1 ***", "IPMI channel is successfully initialised.",
             "initializing resourcemanager", "QEXExecutive received shutdown notification. Stopping..."]
    positions = [log.find(text) for text in order]
    check(all(p >= 0 for p in positions) and positions == sorted(positions), "start-up and shutdown lines in order")


def run_noipmi():
    daemon = start_daemon()
    status = daemon.wait(60)
    check(status == 1, "no IPMI device: exit status 1 (got %s)" % status)
    log = read(LOG)
    check("Error occurred in initializing the IPMI channel - QEX Exiting." in log, "IPMI failure logged")
    check("Kindly check if IPMI BT is enabled/disabled on the RMC." in log, "IPMI hint logged")
    check("initializing resourcemanager" not in log, "nothing was started")


def run_refused():
    rmc = start_rmc()
    try:
        daemon = start_daemon()
        status = daemon.wait(60)
    finally:
        stop(rmc)
    check(status == 1, "refused platform: exit status 1 (got %s)" % status)
    check(event_ids(rmc_records()) == [434, 435], "refused platform: events 434 then 435")
    log = read(LOG)
    check("This version of QEX is not supported on this server model. Stopping QEX service!" in log,
          "refusal logged")
    check("initializing resourcemanager" not in log, "no resource manager started")
    # This host's configuration enables nothing ([5, null, "StorageControllers"]): the log says why.
    for text in ['EnableResources entry "5" matches no resource class.',
                 'EnableResources ends at its empty entry 2; the entries after it are not read: "StorageControllers".',
                 "EnableResources enables no resource class: no resource manager runs and no inventory is pushed."]:
        check(text in log, "configuration warning logged: " + text)


def run_crash(signal_number, warning):
    rmc = start_rmc()
    try:
        daemon = start_daemon()
        status = daemon.wait(60)
    finally:
        stop(rmc)
    check(status == -signal_number, "the daemon dies by signal %d (got %s)" % (signal_number, status))
    log = read(LOG)
    check(warning in log, "simulation warning logged")
    header = "] Signal %d %s, address is " % (signal_number, signal.strsignal(signal_number))
    at = log.find("Encountered unhandled exception.")
    check(at >= 0 and log.find(header, at) > at, "crash report names signal %d" % signal_number)
    check("    [bt]: (0) " in log[at:], "back-trace lines numbered from 0")


def main():
    mode = sys.argv[1] if len(sys.argv) > 1 else "main"
    if mode == "main":
        run_main()
    elif mode == "noipmi":
        run_noipmi()
    elif mode == "refused":
        run_refused()
    elif mode == "crash-segv":
        run_crash(signal.SIGSEGV, "Simulating unhandled exception SIGSEGV. (11)")
    elif mode == "crash-abrt":
        run_crash(signal.SIGABRT, "Simulating unhandled exception SIGABRT. (6)")
    else:
        sys.exit("unknown mode " + mode)
    finish()


if __name__ == "__main__":
    main()
