#!/usr/bin/env python3
"""A host whose tool outputs carry hostile bytes (scenario hostile-text): NUL bytes inside the OS
product line, an NVMe model number, a NIC firmware version and a port's name and PCI address in the
NIC list; "bad\\xff\\xfe\\xc3(...end" as a NIC firmware, an NVMe serial number, in the OS product
line and as the serial number of a MegaRAID drive that is a member of a volume; terminal escapes and
long names as a port name, a PCI address and a Fibre Channel alias.

The inventory the RMC gets is valid JSON holding every valid byte, nothing after a NUL is
lost, and the daemon's logs show the hostile names escaped and cut to 80 bytes, every line of
them one logger line of valid UTF-8.
"""
import json
import re

from e2elib import DEBUG_LOG, LOG, check, commands, daemon_run, read, rmc_records, wait_for

MENDED = "bad\ufffd\ufffd\ufffd(\u2026end"
VMHBA8 = "0006000101010005"
MR_RAID1 = "600062b20c4d5e000000000000000001"


def by_location(items, location):
    return next((i for i in items if i.get("Oem", {}).get("PhysicalLocation") == location), {})


def by_name(ports, name):
    return next((p for p in ports if p.get("Oem", {}).get("DeviceName") == name), {})


def by_durable_name(volumes, name):
    return next((v for v in volumes if v.get("DurableName") == name), {})


def check_document(payload):
    check(all(ord(c) < 0x80 for c in payload), "the inventory text is ASCII (the rest as \\u escapes)")
    check("\\u0000" not in payload, "no NUL byte reaches the inventory")
    try:
        collection = json.loads(payload)["HostDataCollection"]
    except (ValueError, KeyError) as e:
        check(False, "the inventory is a JSON document (%s)" % e)
        return
    host = collection.get("Oem", {}).get("HostOSInfo", {})
    ports = collection.get("EthernetDevices", [])
    controller = by_location(collection.get("StorageControllers", []), VMHBA8)
    drive = by_location(collection.get("Drives", []), VMHBA8)
    raid1 = by_durable_name(collection.get("Volumes", []), MR_RAID1)
    mr_drive = next((d for d in collection.get("Drives", []) if d.get("Oem", {}).get("Slot") == "251:1"), {})
    for what, got, expected in [
            ("OSName (a NUL and invalid bytes)", host.get("OSName"), "VMwareESXi" + MENDED),
            ("OSVersion (the line after a NUL)", host.get("OSVersion"), "7.0.3"),
            ("vmnic0 firmware (a NUL inside)", by_name(ports, "vmnic0").get("FirmwareVersion"),
             "4.10 0x80001a3c 1.2829.0"),
            ("vmnic1 firmware (invalid bytes)", by_name(ports, "vmnic1").get("FirmwareVersion"), MENDED),
            ("NVMe serial number (invalid bytes)", controller.get("SerialNumber"), MENDED),
            ("NVMe model number (a NUL inside)", drive.get("Model"), "SAMSUNG MZQL21T9HCJR-00A07"),
            ("NVMe firmware revision (after the NUL)", drive.get("Revision"), "GDC5602Q"),
            ("MegaRAID drive serial (invalid bytes)", mr_drive.get("SerialNumber"), MENDED),
            ("RAID 1 member serials (invalid bytes)", raid1.get("Drives"), [MENDED, "WFK0MR02"]),
            ("vmnic2 (NUL bytes in its name in the NIC list)", by_name(ports, "vmnic2").get("Oem", {})
             .get("Description", "").startswith("PCI 0000:5e:00.1 "), True)]:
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
    for name, path in [("log", LOG), ("debug log", DEBUG_LOG)]:
        check_logger_lines(name, path)


# A line as the logger writes it: time stamp, level tag, thread number, source line, module tag.
LOGGER_LINE = re.compile(r"[A-Z][a-z]{2} [1-9][0-9]? [0-9]{2}:[0-9]{2}:[0-9]{2} "
                         r"\[(INFO\]   |ERROR\]   |WARNING\]|DEBUG\]  ) [0-9]+ [0-9]{3,4} [^ ]+: ")


def check_logger_lines(name, path):
    """Every line of the file is one logger line: valid UTF-8, no control character."""
    with open(path, "rb") as f:
        data = f.read()
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as e:
        check(False, "%s: valid UTF-8 (%s)" % (name, e))
        return
    lines = text.split("\n")
    check(bool(lines) and lines[-1] == "", "%s: ends with a whole line" % name)
    lines = lines[:-1]
    stray = [l for l in lines if not LOGGER_LINE.match(l)]
    check(bool(lines) and not stray, "%s: every one of its %d lines is a logger line (%d are not, first %r)" %
          (name, len(lines), len(stray), stray[:1]))
    controls = sorted({c for c in text if c != "\n" and (ord(c) < 0x20 or 0x7f <= ord(c) < 0xa0)})
    check(not controls, "%s: no control character (got %r)" % (name, controls[:8]))


def run(daemon):
    # The host's facts come with the push the host manager asks for after its boot wait.
    pushes = wait_for(lambda: [p for p in commands(rmc_records(), "WriteInventory") if "HostOSInfo" in p["payload"]],
                      120)
    if check(bool(pushes), "a WriteInventory with the host's facts reached the RMC"):
        check_document(pushes[0]["payload"])
    check_log()


if __name__ == "__main__":
    daemon_run(run)
