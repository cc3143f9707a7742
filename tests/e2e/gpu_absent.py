#!/usr/bin/env python3
"""A host without the NVIDIA library: no GPU element, one warning, the daemon keeps running and
test event 708 still lists the GPU class as operational."""
import json
import os

from e2elib import (DEBUG_LOG, LOG, ROOT, check, check_sigterm_ends, cli, commands, finish, read, rmc_records,
                    start_daemon, start_rmc, stop, wait_for, wait_for_event)

WARNING = "Cannot open Dynamic Library: [libnvidia-ml.so], Error = ["


def main():
    # The scenario's vendor-libs drops the library; the device file goes too.
    nvml = os.path.join(os.path.dirname(ROOT), "nvml.json")
    if os.path.exists(nvml):
        os.remove(nvml)
    check(not os.path.exists(os.path.join(os.path.dirname(ROOT), "lib", "libnvidia-ml.so")),
          "the host has no NVML library")
    rmc = start_rmc()
    daemon = start_daemon()
    try:
        first = wait_for(lambda: commands(rmc_records(), "WriteInventory"), 120)
        if check(bool(first), "first WriteInventory reached the RMC"):
            processors = json.loads(first[0]["payload"]).get("HostDataCollection", {}).get("Processors", [])
            check(processors == [], "no GPU element (got %r)" % processors)
        # Two more GPU refreshes try the library again, silently.
        builds = read(DEBUG_LOG).count("Building GPU Cache.")
        wait_for(lambda: read(DEBUG_LOG).count("Building GPU Cache.") >= builds + 2, 60)
        check(read(LOG).count(WARNING) == 1, "the missing library is reported once (got %d)" % read(LOG).count(WARNING))
        check("NVidia drivers not installed." in read(DEBUG_LOG), "the collector saw no library")
        check(daemon.poll() is None, "the daemon keeps running")
        r = cli("-t", "708")
        check(r.returncode == 0, "test event 708 sent")
        event = wait_for_event(708, 60)
        operational = (event or {}).get("VariableData", {}).get("OperationalResourceType", [])
        check("GPUDevices" in operational, "708 lists GPUDevices as operational (got %r)" % operational)
        check_sigterm_ends(daemon)
    finally:
        stop(daemon)
        stop(rmc)
    finish()


if __name__ == "__main__":
    main()
