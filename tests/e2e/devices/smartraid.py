"""SmartRAID controllers (storage-core libraries): the controller with its drives, volumes and UBM
backplane in the first push, events the library raises for the controller and its drives, a drive
added, a firmware build change, and the controller's removal and return as the library reports them,
with their status events."""
import json
import os

from e2elib import ROOT, SIM, check, cli, commands, events, last_document, read, rmc_records, wait_for, write_beside

SCENARIO = os.path.join(SIM, "storagecore.json")
SPOOL = os.path.join(SIM, "storagecore-events")
OFFLINE = "The SmartRAID storage controller is offline. This may have been caused by controller driver unload."
ONLINE = "The SmartRAID storage controller is online."
MODEL = "Adaptec SmartRAID 3154-8i"
# Serial number: (slot, protocol, media type, model, part number, manufacturer).
DRIVES = {
    "WFK1SR01": ("CN0:1:1", "SAS", "HDD", "ST600MM0009", "VQ-HD600-15K", "OZR"),
    "Y7K1SR02": ("CN0:1:2", "SAS", "SSD", "PX05SMB080", "", "TOSHIBA"),
    "PHYG1SR03": ("CN0:1:3", "SATA", "SSD", "INTEL SSDSC2KG480G8", "", "ATA     "),
    "ZC1SR04": ("CN1:1:4", "SATA", "HDD", "ST2000NM0055", "", "OZR"),
    "ZC1SR05": ("CN1:1:5", "SATA", "HDD", "ST2000NM0055", "", "ATA     "),
}
VOLUMES = {"600508B1001C4D3A8E2F1B7C9D0E1F21": ("RAID 1", ["WFK1SR01", "Y7K1SR02"]),
           "600508B1001C4D3A8E2F1B7C9D0E1F22": ("RAID 5", ["PHYG1SR03", "ZC1SR04", "ZC1SR05"])}
ADDED = "ZC1SR06"


def smartraid(document):
    section = document.get("HostDataCollection", {})
    return [c for c in section.get("StorageControllers", []) if c.get("Model") == MODEL]


def section(document, key):
    return document.get("HostDataCollection", {}).get(key, [])


def drives(document):
    return {d.get("SerialNumber"): d for d in section(document, "Drives")
            if d.get("SerialNumber") in DRIVES or d.get("SerialNumber") == ADDED}


def check_devices(document):
    found = drives(document)
    check(set(DRIVES) <= set(found), "SmartRAID: every drive is in the first push (%s)" % sorted(found))
    for serial, (slot, protocol, media, model, part, maker) in DRIVES.items():
        d = found.get(serial, {})
        oem = d.get("Oem", {})
        got = (oem.get("Slot"), d.get("Protocol"), d.get("MediaType"), d.get("Model"), d.get("PartNumber"),
               d.get("Manufacturer"))
        check(got == (slot, protocol, media, model, part, maker), "SmartRAID drive %s: %s" % (serial, got))
        location = oem.get("PhysicalLocation", "")
        check(len(location) == 16 and location != "F" * 16, "SmartRAID drive %s located (%s)" % (serial, location))
    volumes = {v.get("DurableName"): v for v in section(document, "Volumes")}
    for name, (level, members) in VOLUMES.items():
        v = volumes.get(name, {})
        check((v.get("VolumeType"), v.get("Drives")) == (level, members),
              "SmartRAID volume %s: %s %s" % (name, v.get("VolumeType"), v.get("Drives")))
    backplanes = [e for e in section(document, "StorageEnclosures") if e.get("SerialNumber") == "BPSR00012345"]
    if check(len(backplanes) == 1, "SmartRAID: the UBM backplane is listed once"):
        e = backplanes[0]
        got = (e.get("Type"), e.get("Model"), e.get("FirmwareVersion"), e.get("PartNumber"), e.get("Oem", {}).get("Box"))
        check(got == ("UBM", "UBM BP 8x2.5", "1.10", "VQ-BP-UBM8", 1), "SmartRAID backplane: %s" % (got,))


def first_push(document):
    check_devices(document)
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


def add_drive(data):
    data["controllers"][0]["drives"].append(
        {"index": 5, "basicInfo": "0x22", "model": "ATA     ST2000NM0055", "serial": ADDED, "firmware": "SN05",
         "vendor": "ATA     ", "size": 2000398934016, "status": 0, "location": "CN1:1:6", "connector": 1})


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


SAVES = []


def saved_drive(serial):
    """The drive's record in the inventory that qexCli -j saves now (to a new file each time)."""
    SAVES.append(1)
    name = "smartraid-inventory-%d.json" % len(SAVES)
    if cli("-j", "/tmp/" + name).returncode != 0:
        return {}
    document = json.loads(read(os.path.join(ROOT, "tmp", name)) or "{}")
    return drives(document).get(serial, {})


def drive_failure():
    """A drive event 4/0/0 for a drive whose status word the library now reports failed."""
    serial, slot = "ZC1SR05", "CN1:1:5"
    located = drives(last_document(rmc_records())).get(serial, {}).get("Oem", {}).get("PhysicalLocation")
    edit(lambda d: d["controllers"][0]["drives"][4].update({"status": "0x8000"}))
    count = len(events(rmc_records()))
    # Class 4: PD number in bytes 0-1, bay at 6, the port as ASCII digits at 8 (low) and 9, box at 10.
    raise_event("failed", {"class": 4, "subclass": 0, "detail": 0, "data": [4, 0, 0, 0, 0, 0, 5, 0, 0x31, 0x30, 1],
                           "message": "Physical drive failed"})
    failed = wait_events(count, 538, 1) or []
    if check(len(failed) == 1, "SmartRAID: drive event 4/0/0 for %s raises 538" % slot):
        e = failed[0]
        info = e.get("VariableData", {}).get("EventInfo")
        check(e.get("PhysicalLocation") == located, "SmartRAID: 538 carries the drive's location (%s)" % located)
        check(info == "[CC# 4, SC# 0, D# 0] Physical drive failed", "SmartRAID: 538 text (%r)" % info)


def failed_drive_saved():
    """qexCli -j saves the last inventory pushed: after the failure, the next push shows the drive failed."""
    status = saved_drive("ZC1SR05").get("Status")
    check(status == {"State": "Failed", "Health": "Critical"}, "SmartRAID: qexCli -j then shows the drive %s" % status)
    edit(lambda d: d["controllers"][0]["drives"][4].update({"status": 0}))


def count_of(found, number):
    return len([e for e in found if e.get("ID") == number])


def removal_and_return():
    with open(SCENARIO) as f:
        original = f.read()
    count = len(events(rmc_records()))
    pushes = len(commands(rmc_records(), "WriteInventory"))
    drive_count, volume_count = len(DRIVES) + 1, len(VOLUMES)
    edit(lambda d: d.update({"controllers": []}))
    check(pushed_after(pushes, lambda doc: not smartraid(doc)), "a removed SmartRAID controller leaves the next push")
    offline = wait_events(count, 681, volume_count, 30) or []
    offline = events(rmc_records())[count:]
    check(count_of(offline, 398) == 1 and count_of(offline, 538) == drive_count and count_of(offline, 681) == volume_count,
          "SmartRAID: a removed controller raises 398, 538 per drive, 681 per volume (%s)" % [e["ID"] for e in offline])
    texts = {e.get("VariableData", {}).get("EventInfo") for e in offline if e.get("ID") in (398, 538, 681)}
    check(texts == {OFFLINE}, "SmartRAID: each says the controller is offline (%s)" % texts)
    count = len(events(rmc_records()))
    pushes = len(commands(rmc_records(), "WriteInventory"))
    write_beside(SCENARIO, original)
    wait_events(count, 683, volume_count, 60)
    online = events(rmc_records())[count:]
    check(count_of(online, 397) == 1 and count_of(online, 540) == drive_count and count_of(online, 683) == volume_count,
          "SmartRAID: a controller that comes back raises 397, 540 per drive, 683 per volume (%s)"
          % [e["ID"] for e in online])
    texts = {e.get("VariableData", {}).get("EventInfo") for e in online if e.get("ID") in (397, 540, 683)}
    check(texts == {ONLINE}, "SmartRAID: each says the controller is online (%s)" % texts)
    check(pushed_after(pushes, lambda doc: len(smartraid(doc)) == 1), "the returned SmartRAID controller is pushed")


def drive():
    library_events()
    drive_failure()
    count = len(commands(rmc_records(), "WriteInventory"))
    edit(lambda d: d["controllers"][0].update({"build": 8}))
    check(pushed_after(count, lambda doc: any(c.get("FirmwareVersion") == "3.21-8" for c in smartraid(doc))),
          "a new build number brings a push with 3.21-8")
    failed_drive_saved()
    count = len(commands(rmc_records(), "WriteInventory"))
    edit(add_drive)
    check(pushed_after(count, lambda doc: drives(doc).get(ADDED, {}).get("Oem", {}).get("Slot") == "CN1:1:6" and
                       drives(doc).get("ZC1SR05", {}).get("Status", {}).get("Health") == "OK"),
          "a drive added to the SmartRAID controller brings a push that holds it")
    removal_and_return()


def after(records):
    log = os.path.join(SIM, "storagecore.log")
    text = open(log).read() if os.path.exists(log) else ""
    check("ERROR" not in text, "the storage-core stand-ins saw no freed CDA used and no unknown block freed")
