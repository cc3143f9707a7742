"""MegaRAID (storelib and Scrutiny stand-ins): the controller, its drives, volumes and UBM backplanes in
the first push; firmware events raised with sim/tools/megaraid-event become the numbered events and
inventory pushes; the controller dropped from megaraid.json leaves the inventory with its devices, and
comes back when restored."""
import json
import os
import re
import subprocess
import sys
import time

from e2elib import ROOT, check, cli, commands, events, last_document, read, rmc_records, wait_for, wait_for_event

SIM = os.environ.get("QEX_SIM_DIR", "")
MEGARAID = os.path.join(SIM, "megaraid.json")
PCI = "0000:18:00.0"
SERIAL = "SKC3100001"
DRIVES = {"251:1": "WFK0MR01", "251:2": "WFK0MR02", "251:3": "S45PNA0MR03", "252:1": "Y7K0MR04LT1E",
          "252:2": "S4YNNA0MR05"}


def section(document, key):
    return document.get("HostDataCollection", {}).get(key, [])


def controllers(document):
    return [c for c in section(document, "StorageControllers") if c.get("SerialNumber") == SERIAL]


def drives(document):
    return [d for d in section(document, "Drives") if d.get("SerialNumber") in DRIVES.values()]


def volumes(document):
    return [v for v in section(document, "Volumes") if v.get("DurableName", "").startswith("600062b20c4d5e")]


BACKPLANES = {1: ("UBM BP 8x2.5", "3C53-UBM8-0010", "QJBP31000001", 8),
              2: ("UBM BP 4x2.5", "3C53-UBM4-0020", "QJBP31000002", 4)}


def backplanes(document):
    """The UBM backplanes behind the controller (through Scrutiny), and each drive's location."""
    serials = {serial for (_, _, serial, _) in BACKPLANES.values()}
    found = {e.get("Oem", {}).get("Box"): e for e in section(document, "StorageEnclosures")
             if e.get("Type") == "UBM" and e.get("SerialNumber") in serials}
    check(sorted(found) == [1, 2], "MegaRAID: UBM backplanes in boxes 1 and 2 (%s)" % sorted(found))
    for box, (model, part, serial, bays) in BACKPLANES.items():
        e = found.get(box, {})
        oem = e.get("Oem", {})
        location = oem.get("PhysicalLocation", "")
        check(e.get("FirmwareVersion") == "1.12" and e.get("Model") == model and e.get("PartNumber") == part and
              e.get("SerialNumber") == serial and e.get("Status") == {"State": "Running", "Health": "OK"} and
              oem.get("BayCount") == bays and re.fullmatch(r"[0-9A-F]{16}", location) is not None and
              location != "F" * 16, "MegaRAID: backplane box %d from its FRU, Running/OK, at %s" % (box, location))
    placed = {d.get("Oem", {}).get("Slot"): d.get("Oem", {}).get("PhysicalLocation", "") for d in drives(document)}
    check(all(re.fullmatch(r"[0-9A-F]{16}", v) and v != "F" * 16 for v in placed.values()),
          "MegaRAID: every drive placed in its backplane (%s)" % placed)
    check(placed.get("251:1") != placed.get("252:1"), "MegaRAID: bay 1 of box 1 and bay 1 of box 2 differ")


def first_push(document):
    if not check(os.path.exists(MEGARAID), "MegaRAID: the host carries megaraid.json"):
        return
    found = controllers(document)
    if check(len(found) == 1, "MegaRAID: controller listed once (%d)" % len(found)):
        c = found[0]
        oem = c.get("Oem", {})
        check(c.get("FirmwareVersion") == "52.26.0-5179", "MegaRAID: firmware from megaraid.json")
        check(c.get("Protocol") == "SAS/SATA/NVMe", "MegaRAID: protocol SAS/SATA/NVMe (%s)" % c.get("Protocol"))
        check(c.get("Status") == {"State": "Running", "Health": "OK"}, "MegaRAID: controller Running/OK")
        check(oem.get("Description") == "PCI %s r001u01p0i05" % PCI, "MegaRAID: description (%s)" % oem.get("Description"))
        location = oem.get("PhysicalLocation", "")
        check(re.fullmatch(r"[0-9A-F]{16}", location) is not None and location != "F" * 16,
              "MegaRAID: controller location %s" % location)
    listed = {d.get("Oem", {}).get("Slot"): d for d in drives(document)}
    check(sorted(listed) == sorted(DRIVES), "MegaRAID: each drive once by enclosure:slot (%s)" % sorted(listed))
    for slot, serial in DRIVES.items():
        d = listed.get(slot, {})
        check(d.get("SerialNumber") == serial and " " not in d.get("Model", " ") and
              d.get("Status") == {"State": "Online", "Health": "OK"}, "MegaRAID: drive %s %s Online/OK" % (slot, serial))
    check(listed.get("251:3", {}).get("Manufacturer") == "OZR", "MegaRAID: the marked SATA SSD is made by OZR")
    vols = {v.get("VolumeType"): v for v in volumes(document)}
    check(sorted(vols) == ["RAID0", "RAID1"], "MegaRAID: volumes RAID1 and RAID0 (%s)" % sorted(vols))
    for v in vols.values():
        check(re.fullmatch(r"[0-9a-f]{32}", v.get("DurableName", "")) is not None and
              v.get("CapacityBytes", 1) % 1048576 == 0 and v.get("Status") == {"State": "Optimal", "Health": "OK"},
              "MegaRAID: volume %s" % v.get("DurableName"))
    check(vols.get("RAID1", {}).get("Drives") == ["WFK0MR01", "WFK0MR02"] and
          vols.get("RAID0", {}).get("Drives") == ["Y7K0MR04LT1E"], "MegaRAID: volume member serials")
    backplanes(document)


def no_blank_serial(document):
    return all(c.get("SerialNumber") for c in section(document, "StorageControllers")
               if c.get("Oem", {}).get("Description", "").startswith("PCI " + PCI))


TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "sim", "tools", "megaraid-event")
CLOSING = ". Please refer to MegaRAID Software User Guide for further details."
EVENT_WAIT = 20


def raise_event(*args):
    """Raises one firmware event and waits until the stand-in's callback has returned; gives its record."""
    r = subprocess.run([sys.executable, TOOL, *args], capture_output=True, text=True, timeout=30)
    dropped = r.stdout.strip()
    if not check(r.returncode == 0 and dropped, "MegaRAID: megaraid-event %s (%s)" % (" ".join(args), r.stderr.strip())):
        return {}
    check(bool(wait_for(lambda: os.path.exists(dropped + ".done"), EVENT_WAIT)),
          "MegaRAID: the stand-in delivered %s" % " ".join(args))
    with open(dropped + ".done") as f:
        return json.load(f)


def count():
    return len(events(rmc_records()))


NUMBERS = {397, 398, 538, 539, 540, 681, 683, 1179, 1181, 1182, 1183, 1385, 1387, 1388}


def megaraid_events(after):
    return [e for e in events(rmc_records())[after:] if e.get("ID") in NUMBERS]


def saved(key, match):
    """The status of the first saved-inventory record of section KEY that MATCH accepts."""
    r = cli("-j", "/tmp/megaraid-inventory.json")
    if r.returncode != 0:
        return None
    document = json.loads(read(os.path.join(ROOT, "tmp", "megaraid-inventory.json")) or "{}")
    for record in section(document, key):
        if match(record):
            return record.get("Status")
    return None


def drive_location(slot):
    for d in drives(last_document(rmc_records())):
        if d.get("Oem", {}).get("Slot") == slot:
            return d.get("Oem", {}).get("PhysicalLocation")
    return None


def expect_drive_event(number, seen, serial, info, location, what):
    e = wait_for_event(number, EVENT_WAIT, seen)
    if not check(e is not None, "MegaRAID: %s raises %d" % (what, number)):
        return
    data = e.get("VariableData", {})
    check(data.get("Type") == "Drive" and data.get("Data", {}).get("SerialNumber") == serial,
          "MegaRAID: %d is about drive %s" % (number, serial))
    check(data.get("EventInfo") == info, "MegaRAID: %d text (got %r)" % (number, data.get("EventInfo")))
    check(e.get("PhysicalLocation") == location, "MegaRAID: %d carries the drive's location (%s)" %
          (number, e.get("PhysicalLocation")))


def drive_events():
    location = drive_location("251:1")
    seen = count()
    raise_event("fail-drive", "251:1")
    expect_drive_event(538, seen, "WFK0MR01", "[Msg # 0x0072] State change on PD 0a(e0xfb/s1)" + CLOSING, location,
                       "a failed drive")
    seen = count()
    raise_event("fail-drive", "251:1")
    time.sleep(1)
    check(megaraid_events(seen) == [], "MegaRAID: the same failure again raises nothing")
    raise_event("restore-drive", "251:1")
    expect_drive_event(540, seen, "WFK0MR01", "", location, "a restored drive")

    seen = count()
    raise_event("predictive", "251:2")
    e = wait_for_event(539, EVENT_WAIT, seen)
    check(e is not None and e.get("VariableData", {}).get("Data", {}).get("SerialNumber") == "WFK0MR02",
          "MegaRAID: a predictive failure raises 539")

    seen = count()
    pushes = len(commands(rmc_records(), "WriteInventory"))
    raise_event("pull", "251:3")
    e = wait_for_event(538, EVENT_WAIT, seen)
    check(e is not None and e["VariableData"]["EventInfo"].startswith("[Msg # 0x0070] ") and
          e["VariableData"]["EventInfo"].endswith(CLOSING), "MegaRAID: a pulled drive raises 538 with 0x0070")
    check(bool(wait_for(lambda: any("S45PNA0MR03" not in [d.get("SerialNumber") for d in drives(json.loads(p["payload"]))]
                                    for p in commands(rmc_records(), "WriteInventory")[pushes:]), EVENT_WAIT)),
          "MegaRAID: an inventory without the pulled drive follows")
    seen = count()
    pushes = len(commands(rmc_records(), "WriteInventory"))
    raise_event("insert", "251:3")
    check(wait_for_event(540, EVENT_WAIT, seen) is not None, "MegaRAID: an inserted drive raises 540")
    check(bool(wait_for(lambda: any("S45PNA0MR03" in [d.get("SerialNumber") for d in drives(json.loads(p["payload"]))]
                                    for p in commands(rmc_records(), "WriteInventory")[pushes:]), EVENT_WAIT)),
          "MegaRAID: an inventory with the inserted drive follows")
    seen = count()
    raise_event("pull", "252:2")
    wait_for_event(538, EVENT_WAIT, seen)
    seen = count()
    raise_event("insert", "252:2", "--state", "0x11")
    e = wait_for_event(538, EVENT_WAIT, seen)
    check(e is not None and e["VariableData"]["EventInfo"].endswith(". Drive is in Failed state" + CLOSING),
          "MegaRAID: a failed drive inserted raises 538 with its state (%s)" %
          (e or {}).get("VariableData", {}).get("EventInfo"))


def volume_events():
    seen = count()
    raise_event("volume-degraded", "0")
    e = wait_for_event(681, EVENT_WAIT, seen)
    if check(e is not None, "MegaRAID: a degraded volume raises 681"):
        members = e["VariableData"].get("Data", {}).get("Drives", [])
        check("PhysicalLocation" not in e, "MegaRAID: 681 carries no physical location")
        check(len(members) == 2 and all(isinstance(m, dict) and m.get("SerialNumber") for m in members),
              "MegaRAID: 681 holds the member drives' records")
    raise_event("volume-optimal", "0")
    check(wait_for_event(683, EVENT_WAIT, seen) is not None, "MegaRAID: an optimal volume raises 683")
    pushes = len(commands(rmc_records(), "WriteInventory"))
    raise_event("volume-new", "13")
    check(bool(wait_for(lambda: any(len(volumes(json.loads(p["payload"]))) == 3
                                    for p in commands(rmc_records(), "WriteInventory")[pushes:]), EVENT_WAIT)),
          "MegaRAID: a new volume brings a prompt inventory with it")
    seen = count()
    raise_event("cc", "0", "57")
    raise_event("cc", "0", "58")
    e = wait_for_event(1387, EVENT_WAIT, seen)
    check(e is not None and e["VariableData"]["EventInfo"].endswith(", (# Corrected medium errors = 1)" + CLOSING),
          "MegaRAID: a check with a corrected error raises 1387 (%s)" % (e or {}).get("VariableData", {}).get("EventInfo"))
    raise_event("cc", "1", "58")
    check(wait_for_event(1388, EVENT_WAIT, seen) is not None, "MegaRAID: a clean check raises 1388")


def controller_events(location):
    seen = count()
    raise_event("raw", "--code", "15", "--locale", "0x10", "--class", "3")
    raise_event("raw", "--code", "15", "--locale", "0x20", "--class", "-1")
    time.sleep(1)
    check(megaraid_events(seen) == [], "MegaRAID: nothing for locale 0x10 or class -1")
    raise_event("controller-fault")
    e = wait_for_event(398, EVENT_WAIT, seen)
    check(e is not None and e.get("PhysicalLocation") == location, "MegaRAID: a controller fault raises 398 at %s" %
          location)
    expect_saved_controller({"State": "Failed", "Health": "Critical"})
    raise_event("controller-ok")
    check(wait_for_event(397, EVENT_WAIT, seen) is not None, "MegaRAID: 452 raises 397")
    expect_saved_controller({"State": "Running", "Health": "OK"})
    raise_event("battery", "211")
    check(wait_for_event(1179, EVENT_WAIT, seen) is not None, "MegaRAID: battery 211 raises 1179")
    expect_saved_controller({"State": "Degraded", "Health": "Warning"})


def expect_saved_controller(status):
    """Controller events ask for no rebuild: a volume event that does (0x8A for a listed volume) brings the
    controller's status into the saved inventory."""
    pushes = len(commands(rmc_records(), "WriteInventory"))
    raise_event("raw", "--code", "0x8A", "--locale", "0x01", "--arg-type", "2", "--arg", "0:2:0")
    wait_for(lambda: len(commands(rmc_records(), "WriteInventory")) > pushes, EVENT_WAIT)
    check(bool(wait_for(lambda: saved("StorageControllers", lambda c: c.get("SerialNumber") == SERIAL) == status,
                        EVENT_WAIT, step=1)),
          "MegaRAID: the saved inventory shows the controller %s/%s" % (status["State"], status["Health"]))


def drive():
    if not os.path.exists(MEGARAID):
        return
    original = open(MEGARAID).read()
    registered = [json.loads(line) for line in read(os.path.join(os.path.dirname(MEGARAID), "storelib.log")).splitlines()
                  if '"registered"' in line]
    if check(bool(registered), "MegaRAID: the daemon registered for storelib events"):
        location = (controllers(last_document(rmc_records())) or [{}])[0].get("Oem", {}).get("PhysicalLocation")
        drive_events()
        volume_events()
        controller_events(location)
        with open(MEGARAID, "w") as out:
            out.write(original)

    scenario = json.loads("\n".join(line for line in original.splitlines() if not line.lstrip().startswith("//")))
    emptied = dict(scenario, controllers=[])
    with open(MEGARAID, "w") as out:
        json.dump(emptied, out)
    gone = wait_for(lambda: (lambda doc: not controllers(doc) and not drives(doc) and not volumes(doc) and
                             no_blank_serial(doc))(last_document(rmc_records())), 60)
    check(bool(gone), "MegaRAID: controller dropped from megaraid.json leaves the inventory with its devices")
    with open(MEGARAID, "w") as out:
        out.write(original)
    back = wait_for(lambda: (lambda doc: len(controllers(doc)) == 1 and len(drives(doc)) == 5 and
                             len(volumes(doc)) == 2)(last_document(rmc_records())), 60)
    check(bool(back), "MegaRAID: controller restored in megaraid.json comes back with its devices")


def after(records):
    calls = [json.loads(line) for line in read(os.path.join(os.path.dirname(MEGARAID), "storelib.log")).splitlines()
             if line.strip()] if os.path.exists(MEGARAID) else []
    registrations = [c for c in calls if c.get("type") == 0 and c.get("cmd") == 1 and c.get("status") == 0]
    unregistrations = [c for c in calls if c.get("type") == 0 and c.get("cmd") == 2 and c.get("status") == 0]
    check(len(registrations) >= 2 and unregistrations and unregistrations[0].get("uniqueId") ==
          registrations[0].get("uniqueId"), "MegaRAID: the controller's removal unregistered, its return registered again")
    check(not [c for c in calls if "mismatch" in c], "MegaRAID: storelib saw no malformed request")
    documents = [json.loads(r["payload"]) for r in records if r.get("name") == "WriteInventory"]
    check(all(no_blank_serial(d) for d in documents), "MegaRAID: no push lists the controller with a blank serial")
