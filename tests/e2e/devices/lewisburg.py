"""The chipset's SATA RAID controller at 0000:00:11.5 (four hosts ata7-ata10, a SATA HDD on ata7 and a
SATA SSD on ata9): its firmware version from mdadm, its drives' slots, a pulled drive and a drive replaced
in its bay while the daemon runs."""
import os

from e2elib import ROOT, SIM, check, events, last_document, rmc_records, wait_for, write_beside

PCI = "0000:00:11.5"
HDD, SSD, NEW_HDD = "W470K1AB", "S47NNA0M612345", "W470K9ZZ"
SSD_LINK = os.path.join(ROOT, "sys/class/scsi_device/9:0:0:0")
HDD_MODEL = os.path.join(SIM, "drives", "lbg-sata-hdd-sg4.json")
locations = {}


def controller(document):
    for c in document.get("HostDataCollection", {}).get("StorageControllers", []):
        if c.get("Oem", {}).get("Description", "").startswith("PCI " + PCI):
            return c
    return None


def find_drive(document, serial):
    for d in document.get("HostDataCollection", {}).get("Drives", []):
        if d.get("SerialNumber") == serial:
            return d
    return None


def first_push(document):
    c = controller(document)
    if check(c is not None, "the SATA RAID controller is in the first inventory"):
        check(c.get("FirmwareVersion") == "6.2.0.1034", "SATA RAID firmware version from mdadm (%s)" % c.get("FirmwareVersion"))
        check(c.get("Protocol") == "SATA", "SATA RAID controller protocol SATA (%s)" % c.get("Protocol"))
        check(c.get("Model") == "Intel Lewisburg SATA RAID Controller", "SATA RAID controller model (%s)" % c.get("Model"))
        check(c.get("Status") == {"State": "Running", "Health": "OK"}, "SATA RAID controller Running/OK")
    for serial, slot in ((HDD, "1"), (SSD, "3")):
        d = find_drive(document, serial)
        if not check(d is not None, "SATA RAID drive %s in the first inventory" % serial):
            continue
        oem = d.get("Oem", {})
        check(oem.get("Slot") == slot, "drive %s in slot %s: ATA offset + 1 (%s)" % (serial, slot, oem.get("Slot")))
        location = oem.get("PhysicalLocation", "")
        check(len(location) == 16 and location != "FFFFFFFFFFFFFFFF", "drive %s has a bay location (%s)" % (serial, location))
        check(d.get("Protocol") == "SATA" and d.get("Status") == {"State": "Running", "Health": "OK"},
              "drive %s SATA, Running/OK" % serial)
        locations[serial] = location


def drive_event(number, location, after):
    def found():
        for i, e in enumerate(events(rmc_records())[after:]):
            if e.get("ID") == number and e.get("PhysicalLocation") == location:
                return (after + i, e)
        return None
    return wait_for(found, 60) or (None, None)


def pull_ssd():
    location = locations.get(SSD)
    mark = len(events(rmc_records()))
    target = os.readlink(SSD_LINK)
    os.unlink(SSD_LINK)
    at, e = drive_event(538, location, mark)
    if check(e is not None, "pulled SSD: event 538 at %s" % location):
        check(e.get("VariableData", {}).get("EventInfo") ==
              "Disk (SCSI link: 9:0:0:0) detected to be offline in the current discovery cycle.",
              "pulled SSD: text (%s)" % e.get("VariableData", {}).get("EventInfo"))
        check(e.get("VariableData", {}).get("Data", {}).get("SerialNumber") == SSD, "pulled SSD: the event names it")
    gone = wait_for(lambda: controller(last_document(rmc_records())) is not None and
                    find_drive(last_document(rmc_records()), SSD) is None, 30)
    check(bool(gone), "pulled SSD is gone from the next push")
    mark = len(events(rmc_records()))
    os.symlink(target, SSD_LINK)
    at, e = drive_event(540, location, mark)
    check(e is not None, "SSD back in its bay: event 540")


def replace_hdd():
    location = locations.get(HDD)
    mark = len(events(rmc_records()))
    model = open(HDD_MODEL).read()
    old = '"at": 20, "ata": "            %s"' % HDD
    check(old in model, "the HDD's model holds its serial number")
    write_beside(HDD_MODEL, model.replace(old, '"at": 20, "ata": "            %s"' % NEW_HDD))
    gone_at, gone = drive_event(538, location, mark)
    if check(gone is not None, "HDD replaced in its bay: event 538 at %s" % location):
        data = gone.get("VariableData", {})
        check(data.get("EventInfo") == "Detected change in disk serial number (Current serial number: %s; "
                                       "Last known serial number: %s)." % (NEW_HDD, HDD),
              "replaced HDD: serial-change text (%s)" % data.get("EventInfo"))
        check(data.get("Data", {}).get("SerialNumber") == HDD, "replaced HDD: 538 names the departed drive")
    new_at, new = drive_event(540, location, mark)
    if check(new is not None, "HDD replaced in its bay: event 540 for the new drive"):
        check(new.get("VariableData", {}).get("Data", {}).get("SerialNumber") == NEW_HDD, "540 names the new drive")
        check(gone_at is not None and gone_at < new_at, "538 comes before 540")
    pushed = wait_for(lambda: find_drive(last_document(rmc_records()), NEW_HDD), 30)
    check(bool(pushed) and pushed.get("Oem", {}).get("Slot") == "1", "the new HDD is pushed in slot 1")


def drive():
    if len(locations) != 2:
        check(False, "SATA RAID drives located in the first push")
        return
    pull_ssd()
    replace_hdd()
