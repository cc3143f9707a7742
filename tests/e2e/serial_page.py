#!/usr/bin/env python3
"""A SATA drive behind the SAS adapter whose VPD page 0x80 gives another text than its IDENTIFY serial
number, as a translating adapter can: the drive is reported by its IDENTIFY serial and stays
Running/OK and the storage cache is built at its usual pace."""
import json
import os
import time

from e2elib import DEBUG_LOG, ROOT, check, cli, daemon_run, read, start_drives, stop, wait_first_push

SERIAL = "S45PNA0M501234"
PAGE = os.path.join(ROOT, "sys/devices/pci0000:3a/0000:3a:00.0/0000:3b:00.0/host0/target0:0:1/0:0:1:0/vpd_pg80")
BUILD = "SAS_RM: Building storage cache."
REFRESH = 5    # the scenario's CacheRefreshInSeconds
WINDOW = 60    # seconds of polls and rebuilds watched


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
    before = read(DEBUG_LOG).count(BUILD)
    time.sleep(WINDOW)
    builds = read(DEBUG_LOG).count(BUILD) - before
    check(builds <= WINDOW // REFRESH + 2, "%d storage builds in %d s (a refresh every %d s)" % (builds, WINDOW, REFRESH))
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
