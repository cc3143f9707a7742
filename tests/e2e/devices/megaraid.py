"""MegaRAID (storelib and Scrutiny stand-ins): the controller, its drives, volumes and UBM backplanes in the first push; the controller
dropped from megaraid.json leaves the inventory with its devices, and comes back when restored."""
import json
import os
import re

from e2elib import check, last_document, rmc_records, wait_for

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


def drive():
    if not os.path.exists(MEGARAID):
        return
    original = open(MEGARAID).read()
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
    documents = [json.loads(r["payload"]) for r in records if r.get("name") == "WriteInventory"]
    check(all(no_blank_serial(d) for d in documents), "MegaRAID: no push lists the controller with a blank serial")
