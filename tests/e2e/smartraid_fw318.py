#!/usr/bin/env python3
"""A SmartRAID controller whose firmware (3.18 build 9) is older than UBM support needs: the controller
and its drives and volumes are reported, its backplane is not, with one warning."""
import json

from e2elib import (LOG, check, check_sigterm_ends, commands, finish, read, rmc_records, start_daemon,
                    start_rmc, stop, wait_for)

WARNING = "with firmware version (3.18-9) does not meet minimum requirement (3.19) for UBM support."


def main():
    rmc = start_rmc()
    daemon = start_daemon()
    try:
        first = wait_for(lambda: commands(rmc_records(), "WriteInventory"), 120)
        if check(bool(first), "first WriteInventory reached the RMC"):
            section = json.loads(first[0]["payload"]).get("HostDataCollection", {})
            controllers = [c for c in section.get("StorageControllers", []) if "SmartRAID" in c.get("Model", "")]
            check(len(controllers) == 1 and controllers[0].get("FirmwareVersion") == "3.18-9",
                  "the SmartRAID controller at firmware 3.18-9 (got %r)" % controllers)
            check(any(d.get("SerialNumber") == "WFK1SR01" for d in section.get("Drives", [])),
                  "its drives are reported")
            check(any(v.get("VolumeType") == "RAID 5" for v in section.get("Volumes", [])), "its volumes are reported")
            check(not any(e.get("SerialNumber") == "BPSR00012345" for e in section.get("StorageEnclosures", [])),
                  "its backplane is not reported")
        check(read(LOG).count(WARNING) == 1, "one warning about the controller firmware")
        check_sigterm_ends(daemon)
    finally:
        stop(daemon)
        stop(rmc)
    finish()


if __name__ == "__main__":
    main()
