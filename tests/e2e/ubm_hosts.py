#!/usr/bin/env python3
"""UBM backplanes behind the MegaRAID controller: "oldfw" drops the backplane on I2C bus 3 (firmware 1.5) with one
warning and leaves its drives without a location; "family2" (the second platform layout) never uses Scrutiny and
still places every drive; "noscrutiny" has no Scrutiny library, logs its load error three times in all and pushes
storage without enclosures."""
import json
import os
import sys

from e2elib import (DEBUG_LOG, LOG, check, check_sigterm_ends, commands, finish, read, rmc_records, start_daemon,
                    start_rmc, stop, wait_for)

SIM = os.environ.get("QEX_SIM_DIR", "")
ALL_F = "F" * 16
DRIVES = {"WFK0MR01": "251:1", "WFK0MR02": "251:2", "S45PNA0MR03": "251:3", "Y7K0MR04LT1E": "252:1",
          "S4YNNA0MR05": "252:2"}
FIRMWARE_WARNING = "failed to meet minimum firmware version requirement for UBM support; Enclosure will not be reported."
BOX_WARNING = "Unable to determine enclosure box # [-1] for one or more disk drives"
LOAD_ERROR = "Failed to load scrutiny library."
PASSES = "qexMegaRAIDControllerFactory::discoverControllers"


def section(document, key):
    return document.get("HostDataCollection", {}).get(key, [])


def locations(document):
    return {DRIVES[d["SerialNumber"]]: d.get("Oem", {}).get("PhysicalLocation", "")
            for d in section(document, "Drives") if d.get("SerialNumber") in DRIVES}


# The SmartRAID controller's own backplane is reported whatever happens to the MegaRAID ones.
SMARTRAID_BACKPLANE = "BPSR00012345"


def ubm_enclosures(document):
    return [e for e in section(document, "StorageEnclosures")
            if e.get("Type") == "UBM" and e.get("SerialNumber") != SMARTRAID_BACKPLANE]


def more_passes(count):
    done = read(DEBUG_LOG).count(PASSES)
    return wait_for(lambda: read(DEBUG_LOG).count(PASSES) >= done + count, 90)


def main(mode):
    rmc = start_rmc()
    daemon = start_daemon()
    try:
        first = wait_for(lambda: commands(rmc_records(), "WriteInventory"), 120)
        if not check(bool(first), "first WriteInventory reached the RMC"):
            return
        document = json.loads(first[0]["payload"])
        placed = locations(document)
        check(sorted(placed) == sorted(DRIVES.values()), "every MegaRAID drive listed (%s)" % sorted(placed))
        if mode == "oldfw":
            boxes = [e.get("Oem", {}).get("Box") for e in ubm_enclosures(document)]
            check(boxes == [2], "only the bus-6 backplane is reported (%s)" % boxes)
            check(all(placed[s] == ALL_F for s in ("251:1", "251:2", "251:3")),
                  "drives of the old backplane have no location (%s)" % placed)
            check(all(placed[s] not in ("", ALL_F) for s in ("252:1", "252:2")),
                  "drives of the other backplane are placed (%s)" % placed)
            more_passes(2)
            check(read(LOG).count(FIRMWARE_WARNING) == 1,
                  "one firmware warning (%d)" % read(LOG).count(FIRMWARE_WARNING))
            check(read(LOG).count(BOX_WARNING) == 1, "one box warning (%d)" % read(LOG).count(BOX_WARNING))
        elif mode == "family2":
            check(all(v not in ("", ALL_F) for v in placed.values()), "every drive has a location (%s)" % placed)
            check(ubm_enclosures(document) == [], "no UBM enclosure off the first platform family")
            log = os.path.join(SIM, "scrutiny.log")
            check(not os.path.exists(log) or read(log) == "", "Scrutiny is never called")
        else:
            check(ubm_enclosures(document) == [], "no UBM enclosure without Scrutiny")
            check(bool(section(document, "Drives")), "storage is pushed")
            reached = wait_for(lambda: "initialization attempts failure threshold reached" in read(DEBUG_LOG), 120)
            check(bool(reached), "the attempt limit is reached")
            check(read(LOG).count(LOAD_ERROR) == 3, "the load error is logged three times (%d)" % read(LOG).count(LOAD_ERROR))
        check_sigterm_ends(daemon)
    finally:
        stop(daemon)
        stop(rmc)
        finish()


if __name__ == "__main__":
    main(sys.argv[1])
