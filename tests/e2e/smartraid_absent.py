#!/usr/bin/env python3
"""A host without the storage-core libraries: no SmartRAID controller, the other storage reported as
before, every discovery pass tries the libraries again, the daemon keeps running."""
import json
import os

from e2elib import LOG, ROOT, check, commands, daemon_run, read, rmc_records, wait_for

ERROR = "Failed to load syscore host library to monitor SmartRAID devices: ("


def main():
    lib = os.path.join(os.path.dirname(ROOT), "lib")
    check(not any(os.path.exists(os.path.join(lib, name)) for name in ("libsyscore_host.so", "libstoragecore.so")),
          "the host has no storage-core library")
    daemon_run(lambda daemon: checks())


def checks():
    first = wait_for(lambda: commands(rmc_records(), "WriteInventory"), 120)
    if check(bool(first), "first WriteInventory reached the RMC"):
        section = json.loads(first[0]["payload"]).get("HostDataCollection", {})
        controllers = section.get("StorageControllers", [])
        check(not any("SmartRAID" in c.get("Model", "") for c in controllers), "no SmartRAID controller")
        check(any(c.get("Protocol") == "NVMe" for c in controllers),
              "the other storage controllers are reported (got %r)" % [c.get("Model") for c in controllers])
    check(wait_for(lambda: read(LOG).count(ERROR) >= 2, 60), "a later discovery pass tries the libraries again")


if __name__ == "__main__":
    main()
