"""Storage (SAS resource manager): arrays of the first push, injected storage test events with their
sample payloads, the storage class operational in the generic test event, and an orderly stop."""
import os
from e2elib import LOG, check, cli, events, read, rmc_records, wait_for_event

LOCATION = "0123456789ABCDEF"

DRIVE = {"SerialNumber": "9XG3EKS5", "PartNumber": "", "Model": "ST91000640NS", "CapacityBytes": 1000204886016,
         "Protocol": "SAS/SATA", "MediaType": "HDD", "Revision": "SN03", "Manufacturer": "VQ",
         "Oem": {"Slot": "2", "PhysicalLocation": LOCATION}}
VOLUME = {"DurableName": "600605B00C70BA40220AE7772BABEEB3", "VolumeType": "RAID1", "CapacityBytes": 999653638144,
          "Drives": ["9XG3EKS5"], "Oem": {"DeviceName": "/dev/sde", "HostControllerPhysicalLocation": LOCATION}}
CONTROLLER = {"Model": "Intel C600/X79 series chipset SATA RAID Controller", "SerialNumber": "", "PartNumber": "",
              "FirmwareVersion": "5.0.0.1139", "Protocol": "SAS/SATA", "Manufacturer": "Intel Corporation",
              "Oem": {"PhysicalLocation": LOCATION, "Description": "PCI 0000:00:17.0 r001u01p0i00"}}


def first_push(document):
    section = document.get("HostDataCollection", {})
    # Volumes come only from the RAID controllers, enclosures only from the SmartRAID one.
    volumes = section.get("Volumes", [])
    check(all(v.get("DurableName", "").startswith(("600062b20c4d5e", "600508B1001C4D3A")) for v in volumes),
          "no storage volumes but the MegaRAID and SmartRAID ones in the first push")
    check(all(e.get("SerialNumber") == "BPSR00012345" for e in section.get("StorageEnclosures", [])),
          "no storage enclosure but the SmartRAID backplane in the first push")
    check(all(isinstance(section.get(key, []), list) for key in ("StorageControllers", "Drives")),
          "storage arrays, where present, are arrays")


def injected(number, kind, data):
    seen = len(events(rmc_records()))
    r = cli("-t", str(number), "-l", LOCATION)
    check(r.returncode == 0, "test event %d sent" % number)
    event = wait_for_event(number, 30, seen)
    if not check(event is not None, "event %d reached the RMC" % number):
        return
    check(event.get("PhysicalLocation") == LOCATION, "event %d carries the client's location" % number)
    check(event.get("Source") == "QEX-CLI", "event %d has source QEX-CLI" % number)
    expected = {"Type": kind, "EventInfo": "Injected Event", "Data": data}
    check(event.get("VariableData") == expected, "event %d carries the %s sample: %s" % (number, kind,
                                                                                         event.get("VariableData")))


def drive():
    injected(538, "Drive", DRIVE)
    injected(1385, "Volume", VOLUME)
    injected(397, "Controller", CONTROLLER)


def after(records):
    generic = [e for e in events(records) if e.get("ID") == 708]
    # A MegaRAID controller has no storelib event registration yet, so the class is not operational with one.
    megaraid = os.path.exists(os.path.join(os.environ.get("QEX_SIM_DIR", ""), "megaraid.json"))
    check(bool(generic) and megaraid != ("StorageControllers" in
                                         generic[-1].get("VariableData", {}).get("OperationalResourceType", [])),
          "the generic test event lists StorageControllers as operational unless a MegaRAID controller is present")
    check("Resource manager stopped." in read(LOG),
          "qex.log: Resource manager stopped.")
