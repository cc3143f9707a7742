"""SmartRAID controllers (storage-core libraries): the controller in the first push, events the library
raises for it, a firmware build change, and the controller's removal and return as the library reports
them, with their status events."""
import json
import os

from e2elib import SIM, check, commands, events, last_document, rmc_records, wait_for, write_beside

SCENARIO = os.path.join(SIM, "storagecore.json")
SPOOL = os.path.join(SIM, "storagecore-events")
OFFLINE = "The SmartRAID storage controller is offline. This may have been caused by controller driver unload."
ONLINE = "The SmartRAID storage controller is online."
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


def raise_event(name, event):
    """Hands one event to the storage-core stand-in's event thread."""
    os.makedirs(SPOOL, exist_ok=True)
    write_beside(os.path.join(SPOOL, name + ".json"), json.dumps(event))


def events_after(count, number):
    return [e for e in events(rmc_records())[count:] if e.get("ID") == number]


def wait_events(count, number, how_many, seconds=30):
    return wait_for(lambda: len(events_after(count, number)) >= how_many and events_after(count, number), seconds)


def library_events():
    count = len(events(rmc_records()))
    hot = {"class": 2, "subclass": 11, "detail": 0xD0, "message": "Temperature above threshold"}
    raise_event("hot1", hot)
    wait_events(count, 1183, 1, 15)
    raise_event("hot2", hot)
    found = wait_events(count, 1183, 2) or []
    check(len(found) == 2, "SmartRAID: hardware event 2/11/0xD0 twice gives 1183 twice (%d)" % len(found))
    if found:
        info = found[0].get("VariableData", {}).get("EventInfo")
        check(info == "[CC# 2, SC# 11, D# 208] Temperature above threshold", "SmartRAID: 1183 text (%r)" % info)


def removal_and_return():
    with open(SCENARIO) as f:
        original = f.read()
    count = len(events(rmc_records()))
    pushes = len(commands(rmc_records(), "WriteInventory"))
    edit(lambda d: d.update({"controllers": []}))
    check(pushed_after(pushes, lambda doc: not smartraid(doc)), "a removed SmartRAID controller leaves the next push")
    offline = wait_events(count, 398, 1, 30) or []
    check(len(offline) == 1 and offline[0].get("VariableData", {}).get("EventInfo") == OFFLINE,
          "SmartRAID: a removed controller raises 398 saying it is offline")
    count = len(events(rmc_records()))
    pushes = len(commands(rmc_records(), "WriteInventory"))
    write_beside(SCENARIO, original)
    online = wait_events(count, 397, 1, 60) or []
    check(len(online) == 1 and online[0].get("VariableData", {}).get("EventInfo") == ONLINE,
          "SmartRAID: a controller that comes back raises 397 saying it is online")
    check(pushed_after(pushes, lambda doc: len(smartraid(doc)) == 1), "the returned SmartRAID controller is pushed")


def drive():
    library_events()
    count = len(commands(rmc_records(), "WriteInventory"))
    edit(lambda d: d["controllers"][0].update({"build": 8}))
    check(pushed_after(count, lambda doc: any(c.get("FirmwareVersion") == "3.21-8" for c in smartraid(doc))),
          "a new build number brings a push with 3.21-8")
    removal_and_return()


def after(records):
    log = os.path.join(SIM, "storagecore.log")
    text = open(log).read() if os.path.exists(log) else ""
    check("ERROR" not in text, "the storage-core stand-ins saw no freed CDA used and no unknown block freed")
