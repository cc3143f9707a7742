"""Ethernet ports: the inventory of the three ports, link changes turned into events, the test event."""
import json
import os

from e2elib import ROOT, SIM, check, cli, events, rmc_records, wait_for, wait_for_event, write_beside

NIC_LIST = os.path.join(SIM, "commands", "network-nic-list.txt")
ALL_F = "FFFFFFFFFFFFFFFF"
LOST = "The connectivity between the Ethernet port and the switch has been lost."
ERRORS = "Errors detected on NIC, use 'ip' command for status. Refer to syslog for further details."
# Refresh (5 s) plus a poll (10 s), with room for a loaded machine.
EVENT_WAIT = 90

X710 = "Intel Ethernet Converged Network Adapter X710-DA2 2x10GbE SFP+"
EXPECTED = {
    "vmnic0": {"MACAddress": "3c:fd:fe:a1:1a:00", "SpeedMbps": 10000, "FirmwareVersion": "4.10 0x80001a3c 1.2829.0",
               "Model": "Intel Ethernet Connection X722 2x10GbE (on-board)", "PartNumber": "A3C40188-SP", "Description": "PCI 0000:1a:00.0 r001u01p0i00",
               "Status": {"State": "Online", "Health": "OK"}},
    "vmnic1": {"MACAddress": "3c:fd:fe:b2:5e:00", "SpeedMbps": 10000, "FirmwareVersion": "8.30 0x8000a4e8 1.2926.0",
               "Model": X710, "PartNumber": "A3C40190-SP", "Description": "PCI 0000:5e:00.0 r001u01p0i02",
               "Status": {"State": "Online", "Health": "OK"}},
    "vmnic2": {"MACAddress": "3c:fd:fe:b2:5e:01", "SpeedMbps": 0, "FirmwareVersion": "8.30 0x8000a4e8 1.2926.0",
               "Model": X710, "PartNumber": "A3C40190-SP", "Description": "PCI 0000:5e:00.1 ",
               "Status": {"State": "Linkdown", "Health": "OK"}},
}
locations = {}
ORIGINAL = open(NIC_LIST).read() if os.path.exists(NIC_LIST) else ""


def ports(document):
    return {p.get("Oem", {}).get("DeviceName"): p
            for p in document.get("HostDataCollection", {}).get("EthernetDevices", [])}


def first_push(document):
    found = ports(document)
    check(sorted(found) == ["vmnic0", "vmnic1", "vmnic2"], "Ethernet: vmnic0 to vmnic2 inventoried (got %s)" % sorted(found))
    for name, want in EXPECTED.items():
        port = found.get(name, {})
        for key in ("MACAddress", "SpeedMbps", "FirmwareVersion", "Model", "PartNumber", "Status"):
            check(port.get(key) == want[key], "Ethernet: %s %s is %s (got %s)" % (name, key, want[key], port.get(key)))
        oem = port.get("Oem", {})
        check(oem.get("Description") == want["Description"], "Ethernet: %s description (got %r)" % (name, oem.get("Description")))
        locations[name] = oem.get("PhysicalLocation", "")
        check(port.get("Manufacturer") is not None and port.get("SerialNumber") == "", "Ethernet: %s maker and serial" % name)
    check(len(locations.get("vmnic0", "")) == 16 and locations["vmnic0"] != ALL_F, "Ethernet: vmnic0 has a location")
    check(len(locations.get("vmnic1", "")) == 16 and locations["vmnic1"] != ALL_F, "Ethernet: vmnic1 has a location")
    check(locations.get("vmnic2") == ALL_F, "Ethernet: vmnic2 (function 1 of the slot) has the all-F location")


def set_link(state):
    """Sets vmnic1's link status column in the NIC list."""
    lines = []
    for line in ORIGINAL.splitlines():
        if line.startswith("vmnic1 "):
            columns = line.split(None, 9)
            columns[4] = state
            line = "  ".join(columns)
        lines.append(line)
    write_beside(NIC_LIST, "\n".join(lines) + "\n")


def events_after(after):
    return events(rmc_records())[after:]


def count():
    return len(events(rmc_records()))


def check_port_event(event, number, info, what):
    if not check(event is not None, "Ethernet: %s raises %d" % (what, number)):
        return
    data = event.get("VariableData", {})
    check(event.get("Source") == "QEX", "Ethernet: %d source QEX" % number)
    check(event.get("PhysicalLocation") == locations.get("vmnic1"), "Ethernet: %d carries vmnic1's location" % number)
    check(data.get("Type") == "EthernetDevice", "Ethernet: %d type EthernetDevice" % number)
    check(data.get("EventInfo") == info, "Ethernet: %d event text (got %r)" % (number, data.get("EventInfo")))
    check(data.get("Data", {}).get("Oem", {}).get("DeviceName") == "vmnic1", "Ethernet: %d names vmnic1" % number)


def saved_state(name):
    r = cli("-j", "/tmp/ethernet-inventory.json")
    if r.returncode != 0:
        return None
    with open(os.path.join(ROOT, "tmp/ethernet-inventory.json")) as f:
        document = json.load(f)
    return ports(document).get(name, {}).get("Status")


def drive():
    start = count()
    set_link("Down")
    check_port_event(wait_for_event(1384, EVENT_WAIT, start), 1384, LOST, "link of vmnic1 lost")
    check(wait_for(lambda: saved_state("vmnic1") == {"State": "Linkdown", "Health": "OK"}, 30),
          "Ethernet: the saved inventory shows vmnic1 Linkdown/OK")

    mark = count()
    set_link("Up")
    check_port_event(wait_for_event(1390, EVENT_WAIT, mark), 1390, "", "vmnic1 back up")

    mark = count()
    set_link("Unknown")
    check_port_event(wait_for_event(678, EVENT_WAIT, mark), 678, ERRORS, "vmnic1 link unknown")
    mark = count()
    set_link("Up")
    check_port_event(wait_for_event(680, EVENT_WAIT, mark), 680, "", "vmnic1 errors cleared")
    check_port_event(wait_for_event(1390, EVENT_WAIT, mark), 1390, "", "vmnic1 online after errors")
    ids = [e.get("ID") for e in events_after(start) if e.get("ID") in (678, 680, 1384, 1390)]
    check(ids == [1384, 1390, 678, 680, 1390], "Ethernet: one event per change, in order (got %s)" % ids)

    mark = count()
    r = cli("-t", "1384", "-l", "0123456789ABCDEF")
    check(r.returncode == 0, "Ethernet: test event 1384 sent")
    event = wait_for_event(1384, 30, mark)
    if check(event is not None, "Ethernet: test event 1384 reached the RMC"):
        data = event.get("VariableData", {})
        port = data.get("Data", {})
        check(event.get("Source") == "QEX-CLI", "Ethernet: test event source QEX-CLI")
        check(event.get("PhysicalLocation") == "0123456789ABCDEF", "Ethernet: test event location")
        check(data.get("EventInfo") == "Injected Event", "Ethernet: test event text")
        check(port.get("Oem", {}).get("DeviceName") == "/sys/class/net/eth0", "Ethernet: test port name")
        check(port.get("Oem", {}).get("Description") == "PCI 0000:c3:00.0 r001u01p0i00", "Ethernet: test port description")


def after(records):
    tests = [e for e in events(records) if e.get("ID") == 708]
    if check(bool(tests), "Ethernet: 708 reached the RMC"):
        operational = tests[-1].get("VariableData", {}).get("OperationalResourceType", [])
        check("EthernetDevices" in operational, "Ethernet: 708 lists EthernetDevices as operational (got %s)" % operational)
