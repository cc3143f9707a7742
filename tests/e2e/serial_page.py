#!/usr/bin/env python3
"""A SATA drive behind the SAS adapter whose VPD page 0x80 gives another text than its IDENTIFY serial
number, as a translating adapter can: the drive is reported by its IDENTIFY serial and stays
Running/OK and the storage cache is built at its usual pace."""
import json
import os
import re

from e2elib import DEBUG_LOG, ROOT, check, cli, daemon_run, read, start_drives, stop, wait_first_push, wait_for

SERIAL = "S45PNA0M501234"
PAGE = os.path.join(ROOT, "sys/devices/pci0000:3a/0000:3a:00.0/0000:3b:00.0/host0/target0:0:1/0:0:1:0/vpd_pg80")
BUILD = "SAS_RM: Building storage cache."
POLL = "SAS_RM: Polling devices."
INVALIDATE = "SAS_RM: Invalidating inventory cache."
CHANGED = "Detected change in disk serial number"
POLLS = 4      # device polls watched after the first push
# The loop wakes every 5 s (the scenario's refresh) and builds at each wake,
# polling at every second one: at most two builds up to each poll. A drive
# taken for changed asks for one more build at each poll, or at each build.
BUILDS_PER_POLL = 2


def main():
    page = open(PAGE, "rb").read()
    check(page[4:].decode() == "5002538E40A1B2C3", "page 0x80 differs from the IDENTIFY serial (%r)" % page)
    drives = start_drives()
    try:
        daemon_run(lambda daemon: checks())
    finally:
        stop(drives)


def checks():
    if not check(bool(wait_first_push(120)), "first WriteInventory reached the RMC"):
        return
    start = len(read(DEBUG_LOG))

    def watched():
        """The debug log since the first push once it holds POLLS polls, or more builds than
        POLLS polls allow."""
        text = read(DEBUG_LOG)[start:]
        return text if text.count(POLL) >= POLLS or text.count(BUILD) > BUILDS_PER_POLL * POLLS else None
    text = wait_for(watched, 40 * POLLS) or read(DEBUG_LOG)[start:]
    polls = [m.start() for m in re.finditer(re.escape(POLL), text)][:POLLS]
    watched_text = text[:polls[-1]] if len(polls) == POLLS else text
    builds = watched_text.count(BUILD)
    check(len(polls) == POLLS and builds <= BUILDS_PER_POLL * POLLS,
          "%d storage builds after the first push up to device poll %d (a refresh every 5 s, a poll "
          "every 10 s; %d polls seen)" % (builds, POLLS, len(polls)))
    check(watched_text.count(INVALIDATE) == 0 and CHANGED not in watched_text,
          "no rebuild asked for (%d requests)" % watched_text.count(INVALIDATE))
    r = cli("-j", "/tmp/inventory.json")
    saved = read(os.path.join(ROOT, "tmp/inventory.json"))
    if check(r.returncode == 0 and saved != "", "inventory saved"):
        drives = json.loads(saved).get("HostDataCollection", {}).get("Drives", [])
        drive = next((d for d in drives if d.get("SerialNumber") == SERIAL), None)
        if check(drive is not None, "the SATA drive is reported by its IDENTIFY serial"):
            check(drive.get("Status") == {"State": "Running", "Health": "OK"},
                  "the SATA drive is Running/OK (%s)" % drive.get("Status"))


if __name__ == "__main__":
    main()
