#!/usr/bin/env python3
"""MegaRAID hosts: "two" lists both MegaRAID controllers and logs the skipped chipset; "nostorelib" has no
storelib library, logs the load error once and still pushes the inventory."""
import json
import os
import signal
import sys

from e2elib import DEBUG_LOG, LOG, check, commands, finish, read, rmc_records, start_daemon, start_rmc, stop, wait_for

SKIP = "Skipping the controller as chipset is not recognized."
LOAD_ERROR = "Failed to load library for monitoring MegaRAID devices."


def megaraid_controllers(document):
    return [c for c in document.get("HostDataCollection", {}).get("StorageControllers", [])
            if c.get("SerialNumber", "").startswith("SKC31")]


def main(mode):
    rmc = start_rmc()
    daemon = start_daemon()
    try:
        first = wait_for(lambda: commands(rmc_records(), "WriteInventory"), 120)
        if not check(bool(first), "first WriteInventory reached the RMC"):
            return
        document = json.loads(first[0]["payload"])
        found = sorted(c["SerialNumber"] for c in megaraid_controllers(document))
        if mode == "two":
            check(found == ["SKC3100001", "SKC3100002"], "two MegaRAID controllers listed (%s)" % found)
            check(SKIP in read(LOG), "the third chipset is skipped with its message")
            protocols = sorted(c.get("Protocol") for c in megaraid_controllers(document))
            check(protocols == ["SAS/SATA", "SAS/SATA/NVMe"], "protocols by chipset and board (%s)" % protocols)
        else:
            check(found == [], "no MegaRAID controller without storelib")
            builds = read(DEBUG_LOG).count("Discovering LSI MR controllers instances list")
            wait_for(lambda: read(DEBUG_LOG).count("qexMegaRAIDControllerFactory::discoverControllers") >= builds + 2, 60)
            check(read(LOG).count(LOAD_ERROR) == 1, "the load error is logged once (%d)" % read(LOG).count(LOAD_ERROR))
        os.kill(daemon.pid, signal.SIGTERM)
        check(daemon.wait(120) == 0, "SIGTERM ends the daemon with status 0")
    finally:
        stop(daemon)
        stop(rmc)
        finish()


if __name__ == "__main__":
    main(sys.argv[1])
