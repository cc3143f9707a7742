"""Fibre Channel: both ports of the LPe32002 in the first push, port-state events from hba.json
edits, the injected test event, and the vendor library's call log."""
import json
import os

from e2elib import ROOT, SIM, check, cli, events, wait_for, wait_for_event, write_beside

HBA_JSON = os.path.join(SIM, "hba.json")
CALL_LOG = os.path.join(SIM, "hba-calls.log")
MODEL = "Emulex LPe32002-M2 2x32Gb Fibre Channel HBA"
PART = "A3C40195-SP"
FC_EVENTS = {383, 384, 385, 386, 388, 390, 1391}
TEXTS = {
    384: "",
    385: "The Fibre Channel device port has gone offline. Refer to /var/log/messages for further details.",
    386: "Fibre channel device port has changed to a state of link down. Check the FC cabling to this port.",
    388: "The Fibre Channel device port has failed. Refer to /var/log/messages for further details.",
    1391: "",
}
PORTS = {
    "20:00:00:10:9b:aa:bb:01": ("10:00:00:10:9b:aa:bb:01", "PCI 0000:86:00.0 r001u01p0i03"),
    "20:00:00:10:9b:aa:bb:02": ("10:00:00:10:9b:aa:bb:02", "PCI 0000:86:00.1 "),
}
first_location = {}


def adapters():
    with open(HBA_JSON) as f:
        return json.load(f)["libhba-emulex.so"]["adapters"]


def set_port_state(state):
    with open(HBA_JSON) as f:
        data = json.load(f)
    data["libhba-emulex.so"]["adapters"][0]["portState"] = state
    write_beside(HBA_JSON, json.dumps(data, indent=2))


def first_push(document):
    ports = document.get("HostDataCollection", {}).get("FibreChannelDevices", [])
    check(len(ports) == 2, "two Fibre Channel ports in the first push (got %d)" % len(ports))
    fixture = {a["nodeWWN"]: a for a in adapters()}
    for port in ports:
        wwnn = port.get("WWNN")
        if not check(wwnn in PORTS, "port WWNN %s is one of hba.json's" % wwnn):
            continue
        wwpn, description = PORTS[wwnn]
        a = fixture[wwnn]
        check(port.get("WWPN") == wwpn, "%s: WWPN %s" % (wwnn, port.get("WWPN")))
        check(port.get("SerialNumber") == a["serial"], "%s: serial number of hba.json" % wwnn)
        check(port.get("FirmwareVersion") == a["firmware"], "%s: firmware version of hba.json" % wwnn)
        check(port.get("RomVersion") == a["optionRom"], "%s: option ROM version of hba.json" % wwnn)
        check(port.get("Model") == MODEL and port.get("PartNumber") == PART,
              "%s: model and part number of the LPe32002 row (%s, %s)" % (wwnn, port.get("Model"),
                                                                          port.get("PartNumber")))
        oem = port.get("Oem", {})
        check(sorted(oem) == ["Description", "PhysicalLocation"], "%s: Oem holds only Description and "
              "PhysicalLocation (%s)" % (wwnn, sorted(oem)))
        check(oem.get("Description") == description, "%s: description %r" % (wwnn, oem.get("Description")))
        check(len(oem.get("PhysicalLocation", "")) == 16, "%s: a 16-digit location" % wwnn)
        check(port.get("Status") == {"State": "Online", "Health": "OK"}, "%s: Online/OK" % wwnn)
        first_location[wwnn] = oem.get("PhysicalLocation")
    check(first_location.get("20:00:00:10:9b:aa:bb:02") == "FFFFFFFFFFFFFFFF",
          "the function without an SMBIOS slot has the all-F location")


def fc_events_after(count):
    return [e for e in events_now()[count:] if e.get("ID") in FC_EVENTS]


def events_now():
    from e2elib import rmc_records
    return events(rmc_records())


def expect_port_event(state, number):
    before = len(events_now())
    set_port_state(state)
    event = wait_for_event(number, 40, after=before)
    if not check(event is not None, "port state %d gives event %d" % (state, number)):
        return
    data = event.get("VariableData", {})
    check(event.get("PhysicalLocation") == first_location.get("20:00:00:10:9b:aa:bb:01"),
          "event %d carries vmhba2's location" % number)
    check(event.get("Source") == "QEX", "event %d: source QEX" % number)
    check(data.get("Type") == "FibreChannelDevice", "event %d: Type FibreChannelDevice" % number)
    check(data.get("EventInfo") == TEXTS[number], "event %d: its text (%r)" % (number, data.get("EventInfo")))
    check(data.get("Data", {}).get("WWNN") == "20:00:00:10:9b:aa:bb:01", "event %d: vmhba2's record" % number)
    raised = [e["ID"] for e in fc_events_after(before)]
    check(raised == [number], "event %d comes alone (raised: %s)" % (number, raised))


def drive():
    for state, number in ((3, 385), (2, 384), (6, 386), (2, 1391), (7, 388)):
        expect_port_event(state, number)
    before = len(events_now())
    set_port_state(8)
    wait_for(lambda: False, 25)  # more than two polls
    check(not fc_events_after(before), "port state 8 (loopback) raises nothing")

    before = len(events_now())
    r = cli("-t", "386")
    check(r.returncode == 0, "qexCli -t 386 succeeds")
    event = wait_for(lambda: next((e for e in events_now()[before:] if e.get("ID") == 386), None), 30)
    if check(event is not None, "test event 386 reached the RMC"):
        data = event.get("VariableData", {})
        port = data.get("Data", {})
        check(event.get("PhysicalLocation") == "FFFFFFFFFFFFFFFF", "test event location all-F")
        check(event.get("Source") == "QEX-CLI", "test event source QEX-CLI")
        check(data.get("EventInfo") == "Injected Event", "test event text Injected Event")
        check(port.get("FirmwareVersion") == "8.05.61 (d0d5)" and port.get("RomVersion") == "3.54"
              and port.get("Manufacturer") == "OZR", "test adapter's firmware, ROM version and maker")


def after(records):
    tests = [e for e in events(records) if e.get("ID") == 708]
    check(bool(tests) and "FibreChannelDevices" in json.dumps(tests[-1]), "event 708 lists FibreChannelDevices")
    calls = []
    try:
        with open(CALL_LOG) as f:
            calls = [json.loads(line) for line in f if line.strip()]
    except OSError:
        pass
    registrations = [c for c in calls if c["call"] == "RegisterLibrary"]
    check(len(registrations) == 1, "one registration in the daemon run (got %d)" % len(registrations))
    opened = [c["handle"] for c in calls if c["call"] == "OpenAdapter" and c["handle"] != 0]
    closed = [c["handle"] for c in calls if c["call"] == "CloseAdapter"]
    check(bool(opened), "adapters were opened (%d handles)" % len(opened))
    check(sorted(opened) == sorted(closed), "every opened handle closed exactly once (%d opened, %d closes, "
          "unclosed %s, extra %s)" % (len(opened), len(closed), sorted(set(opened) - set(closed))[:5],
                                      sorted(set(closed) - set(opened))[:5]))
    check(all(c.get("known") for c in calls if c["call"] == "CloseAdapter"), "no close of an unknown handle")
    check(os.path.isdir(ROOT), "host root still there")
