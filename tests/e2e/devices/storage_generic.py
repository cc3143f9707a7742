"""Plain SAS/SATA adapters: the SAS HBA at 0000:3b:00.0 (one SCSI host, three drives) and the chipset's
AHCI controller at 0000:00:17.0 (six hosts ata1-ata6, a SATA HDD on ata1). Host states, a drive's
Informational Exceptions page and the adapter's host link are edited while the daemon runs."""
import os
import re

from e2elib import ROOT, SIM, check, events, last_document, rmc_records, wait_for, wait_for_event, write_beside

SAS_PCI, AHCI_PCI = "0000:3b:00.0", "0000:00:17.0"
SAS_LOC, AHCI_LOC = "0001000101000005", "0000000101000005"
SAS_HOST = os.path.join(ROOT, "sys/devices/pci0000:3a/0000:3a:00.0/0000:3b:00.0/host0/scsi_host/host0")
SAS_LINK = os.path.join(ROOT, "sys/class/scsi_host/host0")
HDD_MODEL = os.path.join(SIM, "drives", "sas-hdd-sg0.json")
ONE_PORT_TEXT = ("The storage controller port has gone offline or will be removed from the system, or has been "
                 "in recovery state for >= 60 seconds.")
ONLINE_TEXT = "The storage controller port(s) are now online."


def ahci_state(n):
    return os.path.join(ROOT, "sys/devices/pci0000:00/0000:00:17.0/ata%d/host%d/scsi_host/host%d/state" % (n, n, n))


def controller(document, pci):
    for c in document.get("HostDataCollection", {}).get("StorageControllers", []):
        if c.get("Oem", {}).get("Description", "").startswith("PCI " + pci):
            return c
    return None


def drives(document):
    return document.get("HostDataCollection", {}).get("Drives", [])


def find_drive(document, serial):
    for d in drives(document):
        if d.get("SerialNumber") == serial:
            return d
    return None


def first_push(document):
    sas, ahci = controller(document, SAS_PCI), controller(document, AHCI_PCI)
    if check(sas is not None, "the SAS adapter is in the first inventory"):
        check(sas.get("Protocol") == "SAS/SATA", "SAS adapter protocol SAS/SATA")
        check(sas.get("Status") == {"State": "Running", "Health": "OK"}, "SAS adapter Running/OK")
        check(sas.get("Oem") == {"Description": "PCI 0000:3b:00.0 r001u01p0i01", "PhysicalLocation": SAS_LOC},
              "SAS adapter description and location (%s)" % sas.get("Oem"))
        check(sas.get("SerialNumber") == "SP73400123", "SAS adapter serial from board_tracer")
        check(sas.get("FirmwareVersion") == "16.00.01.00", "SAS adapter firmware from firmware_revision")
    if check(ahci is not None, "the AHCI controller is in the first inventory"):
        check(ahci.get("Oem") == {"Description": "PCI 0000:00:17.0 r001u01p0i00", "PhysicalLocation": AHCI_LOC},
              "AHCI controller description and location (%s)" % ahci.get("Oem"))
        check(ahci.get("Status") == {"State": "Running", "Health": "OK"}, "AHCI controller Running/OK")
    expected = {"WAF0A1B2": ("SAS", 1172123568), "Y7K0A00LT1EF": ("SAS", 781422768),
                "S45PNA0M501234": ("SATA", 937703088), "ZC20A1B3": ("SATA", 3907029168)}
    for serial, (protocol, blocks) in expected.items():
        d = find_drive(document, serial)
        if not check(d is not None, "drive %s in the first inventory" % serial):
            continue
        check(d.get("Protocol") == protocol, "drive %s protocol %s (%s)" % (serial, protocol, d.get("Protocol")))
        check(d.get("CapacityBytes") == 512 * blocks, "drive %s capacity 512 x %d" % (serial, blocks))
        check(d.get("Status") == {"State": "Running", "Health": "OK"}, "drive %s Running/OK (%s)" % (serial, d.get("Status")))
        check(d.get("Oem") == {"Slot": "-1", "PhysicalLocation": "FFFFFFFFFFFFFFFF"}, "drive %s without a slot" % serial)
    ssd = find_drive(document, "S45PNA0M501234") or {}
    check(ssd.get("Manufacturer") == "OZR", "the marked SATA SSD is the platform maker's (%s)" % ssd.get("Manufacturer"))
    check(ssd.get("MediaType") == "SSD", "SATA SSD media type from IDENTIFY word 217")
    hdd = find_drive(document, "ZC20A1B3") or {}
    check(hdd.get("MediaType") == "HDD" and hdd.get("Manufacturer") == "ATA", "AHCI SATA HDD media type and vendor")


def controller_event(number, location, after):
    def found():
        for e in events(rmc_records())[after:]:
            if e.get("ID") == number and e.get("PhysicalLocation") == location:
                return e
        return None
    return wait_for(found, 90)


def check_event(mark, number, location, text, what):
    e = controller_event(number, location, mark)
    if check(e is not None, "%s: event %d at %s" % (what, number, location)):
        data = e.get("VariableData", {})
        check(data.get("Type") == "Controller", "%s: event of a controller" % what)
        check(re.match(re.escape(text), data.get("EventInfo", "")) is not None,
              "%s: text (%s)" % (what, data.get("EventInfo")))


def set_state(path, state):
    write_beside(path, state + "\n")


def drive():
    mark = len(events(rmc_records()))
    set_state(os.path.join(SAS_HOST, "state"), "offline")
    check_event(mark, 398, SAS_LOC, ONE_PORT_TEXT, "SAS host offline")
    mark = len(events(rmc_records()))
    set_state(os.path.join(SAS_HOST, "state"), "running")
    check_event(mark, 397, SAS_LOC, ONLINE_TEXT, "SAS host running again")

    mark = len(events(rmc_records()))
    for n in range(2, 7):
        set_state(ahci_state(n), "offline")
    check_event(mark, 398, AHCI_LOC, "At least 5 of 6 ports of the storage controller have gone offline", "five AHCI hosts offline")
    mark = len(events(rmc_records()))
    for n in range(2, 7):
        set_state(ahci_state(n), "running")
    check_event(mark, 397, AHCI_LOC, ONLINE_TEXT, "AHCI hosts running again")

    # The SAS HDD predicts its failure (Informational Exceptions ASC 5Dh): its slot is unknown, so no event.
    model = open(HDD_MODEL).read()
    write_beside(HDD_MODEL, model.replace('"2f 00 00 08  00 00 03 04 00 00 24 44"', '"2f 00 00 08  00 00 03 04 5d 00 24 44"'))

    mark = len(events(rmc_records()))
    target = os.readlink(SAS_LINK)
    os.unlink(SAS_LINK)
    check_event(mark, 398, SAS_LOC, ONE_PORT_TEXT, "SAS adapter's host removed")
    gone = wait_for(lambda: controller(last_document(rmc_records()), SAS_PCI) is None and
                    find_drive(last_document(rmc_records()), "WAF0A1B2") is None, 60)
    check(bool(gone), "inventory without the SAS adapter and its drives")
    check(controller(last_document(rmc_records()), AHCI_PCI) is not None, "the AHCI controller stays")

    mark = len(events(rmc_records()))
    os.symlink(target, SAS_LINK)
    check_event(mark, 397, SAS_LOC, ONLINE_TEXT, "SAS adapter's host back")
    back = wait_for(lambda: controller(last_document(rmc_records()), SAS_PCI) is not None and
                    (find_drive(last_document(rmc_records()), "WAF0A1B2") or {}).get("Status") ==
                    {"State": "Predictive failure", "Health": "Warning"}, 60)
    check(bool(back), "inventory with the SAS adapter again, its HDD Predictive failure/Warning")


def after(records):
    # NVMe drives and RAID controllers' drives (which have a slot) raise drive events of their own;
    # only the plain adapters' drives count here.
    def plain(e):
        data = e.get("VariableData", {}).get("Data", {})
        return data.get("Protocol") != "NVMe" and data.get("Oem", {}).get("Slot", "-1") in ("-1", -1, "")
    ids = [e.get("ID") for e in events(records) if e.get("Source") != "QEX-CLI" and plain(e)]
    check(not any(i in (538, 539, 540) for i in ids), "no drive events for drives without a slot (%s)" % ids)
