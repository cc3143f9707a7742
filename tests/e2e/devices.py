#!/usr/bin/env python3
"""End-to-end device run: the daemon inventories the device classes of the simulated host.

  devices.py [MODULE...]   the named modules of devices/ (all of them without a name)

Each device class keeps its part of the run in a module of its own under devices/ (loaded in
name order). The modules are independent of one another, so a run may take any of them: the test
suite runs them in a few groups side by side, one daemon per group. A module may define:
  first_push(document)  checks on the first inventory document that reached the RMC
  drive()               fixture edits while the daemon runs, and what the RMC then receives
  after(records)        checks on the whole RMC log once the daemon has stopped
The runner starts the simulated RMC and the daemon, waits for the first push, calls every
first_push, then every drive, stops the daemon with SIGTERM and calls every after.
"""
import glob
import json
import importlib.util
import os
import sys

from e2elib import (ROOT, check, check_sigterm_ends, cli, finish, rmc_records, start_daemon, start_drives,
                    start_rmc, stop, wait_first_push)

HERE = os.path.dirname(os.path.abspath(__file__))


def load_modules(wanted):
    modules = []
    paths = sorted(glob.glob(os.path.join(HERE, "devices", "*.py")))
    known = {os.path.splitext(os.path.basename(path))[0] for path in paths}
    unknown = sorted(set(wanted) - known)
    if unknown:
        sys.exit("devices.py: no module %s under devices/ (there are %s)" % (", ".join(unknown), ", ".join(sorted(known))))
    for path in paths:
        name = os.path.splitext(os.path.basename(path))[0]
        if name.startswith("_") or (wanted and name not in wanted):
            continue
        found = importlib.util.spec_from_file_location("devices_" + name, path)
        module = importlib.util.module_from_spec(found)
        found.loader.exec_module(module)
        modules.append(module)
    return modules


def call_each(modules, hook, *args):
    for module in modules:
        function = getattr(module, hook, None)
        if function:
            print("---- %s: %s" % (module.__name__[len("devices_"):], hook), flush=True)
            function(*args)


def main():
    modules = load_modules(sys.argv[1:])
    rmc = start_rmc()
    drives = start_drives()
    daemon = start_daemon()
    try:
        first = wait_first_push(120)
        if check(bool(first), "first WriteInventory reached the RMC"):
            call_each(modules, "first_push", json.loads(first["payload"]))
            call_each(modules, "drive")
            r = cli("-t", "708")
            check(r.returncode == 0, "generic test event 708 sent")
        check_sigterm_ends(daemon)
    finally:
        stop(daemon)
        stop(drives)
        stop(rmc)
    call_each(modules, "after", rmc_records())
    check(os.path.isdir(ROOT), "host root still there")
    finish()


if __name__ == "__main__":
    main()
