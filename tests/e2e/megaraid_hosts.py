#!/usr/bin/env python3
"""MegaRAID hosts: "two" lists both MegaRAID controllers and logs the skipped chipset, then keeps one
storelib event registration while either controller remains, cancels it with the last and registers
again when one returns; "nostorelib" has no storelib library, logs the load error once and still pushes
the inventory."""
import json
import os
import subprocess
import sys

from e2elib import (DEBUG_LOG, LOG, SIM, check, check_sigterm_ends, commands, events, finish, last_document, read, rmc_records,
                    start_daemon, start_rmc, stop, wait_for, wait_for_event)

SKIP = "Skipping the controller as chipset is not recognized."
LOAD_ERROR = "Failed to load library for monitoring MegaRAID devices."


def megaraid_controllers(document):
    return [c for c in document.get("HostDataCollection", {}).get("StorageControllers", [])
            if c.get("SerialNumber", "").startswith("SKC31")]


MEGARAID = os.path.join(SIM, "megaraid.json")
TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "sim", "tools", "megaraid-event")


def megaraid_event(*args):
    r = subprocess.run([sys.executable, TOOL, *args], capture_output=True, text=True, timeout=30)
    check(r.returncode == 0, "megaraid-event %s (%s)" % (" ".join(args), r.stderr.strip()))
    return r.stdout.strip()


def storelib_calls(cmd):
    calls = [json.loads(line) for line in read(os.path.join(SIM, "storelib.log")).splitlines() if line.strip()]
    return [c for c in calls if c.get("type") == 0 and c.get("cmd") == cmd and c.get("status") == 0]


def keep_controllers(document, serials):
    kept = dict(document, controllers=[c for c in document["controllers"] if c["serial"] in serials])
    with open(MEGARAID + ".tmp", "w") as out:
        json.dump(kept, out)
    os.replace(MEGARAID + ".tmp", MEGARAID)


def listed(serials):
    return lambda: sorted(c["SerialNumber"] for c in megaraid_controllers(last_document(rmc_records()))) == serials


def failed_drive_event(controller, what):
    seen = len(events(rmc_records()))
    megaraid_event("fail-drive", "251:1", "--controller", str(controller))
    e = wait_for_event(538, 20, seen)
    check(e is not None and e["VariableData"]["EventInfo"].startswith("[Msg # 0x0072] "), what)


def registrations(document):
    """One controller leaves and the other keeps its events; both leave, one unregistration; one returns."""
    registered = storelib_calls(1)
    if not check(len(registered) == 1, "one storelib event registration (%d)" % len(registered)):
        return
    third = [c["serial"] for c in document["controllers"] if c["serial"] not in ("SKC3100001", "SKC3100002")]
    keep_controllers(document, ["SKC3100002"] + third)
    check(bool(wait_for(listed(["SKC3100002"]), 60)), "the first controller dropped leaves the inventory")
    check(storelib_calls(2) == [], "the remaining controller keeps the registration")
    failed_drive_event(1, "the remaining controller's drive failure raises 538")
    keep_controllers(document, third)
    check(bool(wait_for(listed([]), 60)), "both controllers dropped leave the inventory")
    gone = wait_for(lambda: storelib_calls(2), 10)
    check(len(gone) == 1 and gone[0].get("uniqueId") == registered[0].get("uniqueId"),
          "one unregistration with the registered id (%s)" % gone)
    keep_controllers(document, ["SKC3100001"] + third)
    check(bool(wait_for(listed(["SKC3100001"]), 60)), "a controller restored comes back")
    check(bool(wait_for(lambda: len(storelib_calls(1)) == 2, 20)), "the restored controller registers again")
    failed_drive_event(0, "the restored controller's events arrive")


def main(mode):
    rmc = start_rmc()
    early = None
    if mode == "two":
        # Raised before the first push: it must reach nobody.
        early = megaraid_event("controller-fault", "--controller", "1")
    daemon = start_daemon()
    try:
        first = wait_for(lambda: commands(rmc_records(), "WriteInventory"), 120)
        if not check(bool(first), "first WriteInventory reached the RMC"):
            return
        early_done = bool(early) and os.path.exists(early + ".done")
        document = json.loads(first[0]["payload"])
        found = sorted(c["SerialNumber"] for c in megaraid_controllers(document))
        if mode == "two":
            check(found == ["SKC3100001", "SKC3100002"], "two MegaRAID controllers listed (%s)" % found)
            check(SKIP in read(LOG), "the third chipset is skipped with its message")
            protocols = sorted(c.get("Protocol") for c in megaraid_controllers(document))
            check(protocols == ["SAS/SATA", "SAS/SATA/NVMe"], "protocols by chipset and board (%s)" % protocols)
            scenario = json.loads("\n".join(line for line in read(MEGARAID).splitlines()
                                            if not line.lstrip().startswith("//")))
            registrations(scenario)
            if early_done:
                check(398 not in [e.get("ID") for e in events(rmc_records())],
                      "nothing for an event delivered before the first push")
        else:
            check(found == [], "no MegaRAID controller without storelib")
            builds = read(DEBUG_LOG).count("Discovering LSI MR controllers instances list")
            wait_for(lambda: read(DEBUG_LOG).count("qexMegaRAIDControllerFactory::discoverControllers") >= builds + 2, 60)
            check(read(LOG).count(LOAD_ERROR) == 1, "the load error is logged once (%d)" % read(LOG).count(LOAD_ERROR))
        check_sigterm_ends(daemon)
    finally:
        stop(daemon)
        stop(rmc)
        finish()


if __name__ == "__main__":
    main(sys.argv[1])
