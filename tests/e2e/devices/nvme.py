"""NVMe: the add-in adapters in the first inventory, SMART health events (counters in hexadecimal, as ESXi
prints them), an adapter listing that fails, an injected NVMe event."""
import json
import os

from e2elib import DEBUG_LOG, LOG, ROOT, SIM, check, cli, events, last_document, read, rmc_records, wait_for, \
    wait_for_event, write_beside

COMMANDS = os.path.join(SIM, "commands")
SMART = os.path.join(COMMANDS, "nvme-vmhba8-smart.txt")
INDEX = os.path.join(COMMANDS, "nvme.index")
LISTING_ERROR = os.path.join(COMMANDS, "nvme-device-list-error.txt")
LISTING_FAILED = "The NVMe adapter listing failed; keeping the last known NVMe adapters."
MATRIX_ADAPTER = "PCI 0000:d8:00.0 r001u01p1i06"
OTHER_ADAPTER = "PCI 0000:db:00.0 r001u01p1i07"
SERIAL = "S64FNE0R501234"


def controller(document, description):
    items = document.get("HostDataCollection", {}).get("StorageControllers", [])
    return next((c for c in items if c.get("Oem", {}).get("Description") == description), None)


def drive_of(document, serial):
    items = document.get("HostDataCollection", {}).get("Drives", [])
    return next((d for d in items if d.get("SerialNumber") == serial), None)


def status(item):
    s = (item or {}).get("Status", {})
    return s.get("State"), s.get("Health")


def first_push(document):
    c = controller(document, MATRIX_ADAPTER)
    if check(c is not None, "NVMe: the 0000:d8:00.0 adapter is among the StorageControllers"):
        check(c["Model"] == "Samsung PM9A3 1.92TB NVMe U.2 SSD", "NVMe: controller model from the matrix")
        check(c["PartNumber"] == "A3C40246-SP", "NVMe: controller part number from the matrix")
        check(c["Protocol"] == "NVMe", "NVMe: controller protocol")
        location = c["Oem"]["PhysicalLocation"]
        check(len(location) == 16 and location != "F" * 16, "NVMe: controller location %s" % location)
        check(status(c) == ("Running", "OK"), "NVMe: controller Running/OK")
    d = drive_of(document, SERIAL)
    if check(d is not None, "NVMe: its drive is among the Drives"):
        check(d["Model"] == "SAMSUNG MZQL21T9HCJR-00A07", "NVMe: drive model as reported")
        check(d["CapacityBytes"] == 1920383410176, "NVMe: drive capacity from the matrix")
        check(d["MediaType"] == "SSD", "NVMe: drive media type")
        check(d["Oem"]["CapacityBytesDetected"] == 1920394248192, "NVMe: detected capacity is the namespaces' sum")
        check(d["Oem"]["Slot"] == -1, "NVMe: drive slot -1")
        check(status(d) == ("Running", "OK"), "NVMe: drive Running/OK")
    other = controller(document, OTHER_ADAPTER)
    if check(other is not None, "NVMe: the adapter the matrix lacks is inventoried"):
        check((other["Model"], other["PartNumber"], other["Protocol"]) == ("", "", ""),
              "NVMe: no matrix model, part number or protocol for it")
    text = json.dumps(document)
    check("0000:02:00.0" not in text and "PHM2913000QL280AGN" not in text, "NVMe: nothing of the on-board adapter")


def saved_inventory():
    saved = os.path.join(ROOT, "tmp", "nvme-inventory.json")
    if not check(cli("-j", "/tmp/nvme-inventory.json").returncode == 0, "NVMe: qexCli -j saved the inventory"):
        return {}
    return json.loads(read(saved) or "{}")


def listing_calls():
    return read(os.path.join(SIM, "commands.log")).count("localcli nvme device list\n")


def pushed_with(state):
    """The last pushed document once it shows the matrix adapter in that state (None after a minute)."""
    def document():
        d = last_document(rmc_records())
        return d if status(controller(d, MATRIX_ADAPTER)) == state else None
    return wait_for(document, 60)


def both_adapters(document, state, when):
    c, other = controller(document, MATRIX_ADAPTER), controller(document, OTHER_ADAPTER)
    check(c is not None and other is not None and drive_of(document, SERIAL) is not None,
          "NVMe: both adapters and the drive " + when)
    check(status(c) == state and status(drive_of(document, SERIAL)) == state and status(other) == ("Running", "OK"),
          "NVMe: the adapters' health " + when)


def failed_listing():
    # A listing that prints only an error is no listing: the adapters stay
    # (still polled, still in the inventory), it is logged once, nothing is
    # raised for it, and the next listing that works finds them as before.
    # Health changes of an adapter make the pushes that show it.
    index = read(INDEX)
    healthy = read(SMART)
    seen = len(events(rmc_records()))
    warned = read(LOG).count(LISTING_FAILED)
    write_beside(LISTING_ERROR, "Error: Unable to get the NVMe device list.\n")
    write_beside(INDEX, index.replace("localcli nvme device list\tnvme-device-list.txt\n",
                                      "localcli nvme device list\tnvme-device-list-error.txt\t1\n"))
    calls = listing_calls()
    check(wait_for(lambda: listing_calls() >= calls + 2, 90), "NVMe: the listing runs while it fails")
    write_beside(SMART, healthy.replace("Read Only Mode: false", "Read Only Mode: true"))
    check(wait_for_event(837, 90, seen) is not None, "NVMe: the adapters are still polled while the listing fails")
    both_adapters(pushed_with(("Failed", "Critical")) or {}, ("Failed", "Critical"), "while the listing fails")
    check(read(LOG).count(LISTING_FAILED) == warned + 1, "NVMe: the failed listing is logged once")

    write_beside(INDEX, index)
    check(wait_for(lambda: "The NVMe adapter listing works again." in read(LOG), 90), "NVMe: the listing works again")
    calls = listing_calls()
    check(wait_for(lambda: listing_calls() >= calls + 1, 30), "NVMe: a build on the working listing")
    write_beside(SMART, healthy)
    check(wait_for_event(835, 90, seen) is not None, "NVMe: the adapter recovered")
    both_adapters(pushed_with(("Running", "OK")) or {}, ("Running", "OK"), "after the listing works again")
    ids = [e["ID"] for e in nvme_events(seen)]
    check(ids == [837, 538, 835, 540], "NVMe: only the health changes raised events (%s)" % ids)


def smart_calls():
    return read(os.path.join(SIM, "commands.log")).count("localcli nvme device log smart get -A vmhba8\n")


def nvme_events(after):
    return [e for e in events(rmc_records())[after:] if e.get("ID") in (535, 538, 539, 540, 835, 836, 837)]


def drive():
    # Polls judge a reading against the status of the poll before: the change
    # comes after the first poll.
    check(wait_for(lambda: "NVMe_RM: Polling devices." in read(DEBUG_LOG), 90), "NVMe: the health poll runs")
    healthy = read(SMART)
    check("Power On Hours: 0x2208\n" in healthy, "NVMe: the SMART fixture prints its counters in hexadecimal")
    seen = len(events(rmc_records()))
    write_beside(SMART, healthy.replace("Read Only Mode: false", "Read Only Mode: true"))
    failed = wait_for_event(837, 90, seen)
    drive_failed = wait_for_event(538, 30, seen)
    if check(failed is not None and drive_failed is not None, "NVMe: read-only mode raised 837 and 538"):
        ids = [e["ID"] for e in nvme_events(seen)]
        check(ids[:2] == [837, 538], "NVMe: controller event first (%s)" % ids)
        # Power On Hours 0x2208 is 8712.
        info = "The NVMe media has been placed in Read Only mode, [SMART Info : 0x8, PercentageUsed : 1, " \
               "PowerOnHours : 8712]"
        check(failed["VariableData"]["EventInfo"] == info, "NVMe: 837 describes read-only mode")
        check(drive_failed["VariableData"]["EventInfo"] == info, "NVMe: 538 describes read-only mode")
        check(failed.get("PhysicalLocation", "F" * 16) != "F" * 16, "NVMe: 837 carries the adapter's location")
        check(failed["Source"] == "QEX", "NVMe: health events come from QEX")
    pushed = wait_for(lambda: status(controller(last_document(rmc_records()), MATRIX_ADAPTER)) == ("Failed", "Critical"), 60)
    check(pushed, "NVMe: an inventory push shows the failed adapter")
    document = saved_inventory()
    if document:
        check(status(controller(document, MATRIX_ADAPTER)) == ("Failed", "Critical"), "NVMe: saved controller Failed/Critical")
        check(status(drive_of(document, SERIAL)) == ("Failed", "Critical"), "NVMe: saved drive Failed/Critical")

    # A SMART command that fails is no reading: nothing is raised.
    index = read(INDEX)
    seen = len(events(rmc_records()))
    calls = smart_calls()
    write_beside(SMART, "Error: unable to read the SMART log page\n")
    write_beside(INDEX, index.replace("nvme-vmhba8-smart.txt\n", "nvme-vmhba8-smart.txt\t1\n"))
    check(wait_for(lambda: smart_calls() >= calls + 3, 90), "NVMe: SMART polled while it fails")
    check(nvme_events(seen) == [], "NVMe: a failing SMART command raises nothing")

    write_beside(INDEX, index)
    write_beside(SMART, healthy)
    recovered = wait_for_event(835, 90, seen)
    drive_recovered = wait_for_event(540, 30, seen)
    if check(recovered is not None and drive_recovered is not None, "NVMe: all flags false raised 835 and 540"):
        check([e["ID"] for e in nvme_events(seen)][:2] == [835, 540], "NVMe: 835 before 540")
        check(recovered["VariableData"]["EventInfo"] == "" and drive_recovered["VariableData"]["EventInfo"] == "",
              "NVMe: recovery events carry an empty EventInfo")

    failed_listing()

    seen = len(events(rmc_records()))
    check(cli("-t", "836").returncode == 0, "NVMe: qexCli -t 836 sent")
    injected = wait_for_event(836, 30, seen)
    check(injected is not None and injected["Source"] == "QEX-CLI", "NVMe: injected 836 reached the RMC from QEX-CLI")
