"""SmartRAID controllers (storage-core libraries): the controller in the first push, a firmware build
change and the controller's removal as the library reports them."""
import json
import os

from e2elib import SIM, check, commands, last_document, rmc_records, wait_for, write_beside

SCENARIO = os.path.join(SIM, "storagecore.json")
MODEL = "Adaptec SmartRAID 3154-8i"


def smartraid(document):
    section = document.get("HostDataCollection", {})
    return [c for c in section.get("StorageControllers", []) if c.get("Model") == MODEL]


def first_push(document):
    found = smartraid(document)
    if not check(len(found) == 1, "the SmartRAID controller is in the first push"):
        return
    c = found[0]
    print("     %s" % json.dumps(c), flush=True)
    check(c.get("FirmwareVersion") == "3.21-7", "SmartRAID firmware version 3.21-7")
    check(c.get("Protocol") == "SAS/SATA", "SmartRAID protocol SAS/SATA")
    check(c.get("PartNumber") == "VQ-RAID-EP680i", "SmartRAID part number from the controller table")
    check(c.get("Manufacturer") == "Adaptec", "SmartRAID manufacturer is the vendor name of 9005")
    check(c.get("SerialNumber") == "7A4263EAB1C", "SmartRAID serial number from the manufacturing data")
    oem = c.get("Oem", {})
    check(oem.get("Description") == "PCI 0000:c2:00.0 r001u01p1i08", "SmartRAID description with PCI address and GeoID")
    location = oem.get("PhysicalLocation", "")
    check(bool(location) and location != "F" * 16, "SmartRAID physical location is known (%s)" % location)
    status = c.get("Status", {})
    check(status.get("State") == "Running" and status.get("Health") == "OK", "SmartRAID status Running/OK")


def edit(change):
    with open(SCENARIO) as f:
        data = json.load(f)
    change(data)
    write_beside(SCENARIO, json.dumps(data))


def pushed_after(count, predicate, seconds=60):
    def test():
        pushes = commands(rmc_records(), "WriteInventory")
        return any(predicate(json.loads(p["payload"])) for p in pushes[count:])
    return wait_for(test, seconds)


def drive():
    count = len(commands(rmc_records(), "WriteInventory"))
    edit(lambda d: d["controllers"][0].update({"build": 8}))
    check(pushed_after(count, lambda doc: any(c.get("FirmwareVersion") == "3.21-8" for c in smartraid(doc))),
          "a new build number brings a push with 3.21-8")
    count = len(commands(rmc_records(), "WriteInventory"))
    edit(lambda d: d.update({"controllers": []}))
    check(pushed_after(count, lambda doc: not smartraid(doc)), "a removed SmartRAID controller leaves the next push")


def after(records):
    log = os.path.join(SIM, "storagecore.log")
    text = open(log).read() if os.path.exists(log) else ""
    check("ERROR" not in text, "the storage-core stand-ins saw no freed CDA used and no unknown block freed")
