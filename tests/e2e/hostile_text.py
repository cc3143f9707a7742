#!/usr/bin/env python3
"""A host whose tool outputs carry hostile bytes (scenario hostile-text): NUL bytes inside the OS
product line, an NVMe model number and a NIC firmware version; "bad\\xff\\xfe\\xc3(...end" as a NIC
firmware, an NVMe serial number and in the OS product line; terminal escapes and long names as a
port name, a PCI address and a Fibre Channel alias.

The inventory the RMC gets is valid JSON holding every valid byte, nothing after a NUL is
lost, and the daemon's log shows the hostile names escaped and cut to 80 bytes.
"""
import json

from e2elib import LOG, check, commands, daemon_run, read, rmc_records, wait_for

MENDED = "bad\ufffd\ufffd\ufffd(\u2026end"
VMHBA8 = "0006000101010005"


def by_location(items, location):
    return next((i for i in items if i.get("Oem", {}).get("PhysicalLocation") == location), {})


def by_name(ports, name):
    return next((p for p in ports if p.get("Oem", {}).get("DeviceName") == name), {})


def check_document(payload):
    check(all(ord(c) < 0x80 for c in payload), "the inventory text is ASCII (the rest as \\u escapes)")
    try:
        collection = json.loads(payload)["HostDataCollection"]
    except (ValueError, KeyError) as e:
        check(False, "the inventory is a JSON document (%s)" % e)
        return
    host = collection.get("Oem", {}).get("HostOSInfo", {})
    ports = collection.get("EthernetDevices", [])
    controller = by_location(collection.get("StorageControllers", []), VMHBA8)
    drive = by_location(collection.get("Drives", []), VMHBA8)
    for what, got, expected in [
            ("OSName (a NUL and invalid bytes)", host.get("OSName"), "VMwareESXi" + MENDED),
            ("OSVersion (the line after a NUL)", host.get("OSVersion"), "7.0.3"),
            ("vmnic0 firmware (a NUL inside)", by_name(ports, "vmnic0").get("FirmwareVersion"),
             "4.10 0x80001a3c 1.2829.0"),
            ("vmnic1 firmware (invalid bytes)", by_name(ports, "vmnic1").get("FirmwareVersion"), MENDED),
            ("NVMe serial number (invalid bytes)", controller.get("SerialNumber"), MENDED),
            ("NVMe model number (a NUL inside)", drive.get("Model"), "SAMSUNG MZQL21T9HCJR-00A07"),
            ("NVMe firmware revision (after the NUL)", drive.get("Revision"), "GDC5602Q")]:
        check(got == expected, "%s: %r (expected %r)" % (what, got, expected))


def check_log():
    log = read(LOG)
    for marker, expected in [
            ("Refused port name [", "Refused port name [\\x1b[2J\\x1b[31m" + "N" * 71 + "...]"),
            ("Refused PCI address [", "Refused PCI address [\\x1b]0;owned\\x07\\x5cx41]"),
            ("FC HBA alias [", "FC HBA alias [\\x1b[1m\\x07vmhba" + "Z" * 70 + "...] refused")]:
        lines = [l for l in log.splitlines() if marker in l]
        check(bool(lines) and all(expected in l for l in lines), "log: %s...] escaped and cut (%d lines)" %
              (marker, len(lines)))
    raw = sorted({c for c in log if c != "\n" and not " " <= c <= "~"})
    check(not raw, "log: no raw control byte or byte above 0x7e (got %r)" % raw[:8])


def run(daemon):
    # The host's facts come with the push the host manager asks for after its boot wait.
    pushes = wait_for(lambda: [p for p in commands(rmc_records(), "WriteInventory") if "HostOSInfo" in p["payload"]],
                      120)
    if check(bool(pushes), "a WriteInventory with the host's facts reached the RMC"):
        check_document(pushes[0]["payload"])
    check_log()


if __name__ == "__main__":
    daemon_run(run)
