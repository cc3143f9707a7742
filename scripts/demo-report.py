#!/usr/bin/env python3
"""What the simulated RMC received, for the demo.

  demo-report.py --save DIR RMC_LOG [--during N] [--copy FILE] [--json]
      saves every inventory document as DIR/inventory-N.json, then prints a
      table of the devices in the last one, the host line, the devices whose
      State/Health differs between inventory N (taken during the fault) and
      the last one, the events with what each number means, and the saved
      files (FILE: qexCli's copy; --json: every document in full as well)
  demo-report.py --missing RMC_LOG AFTER ID...
      prints the IDs that are not among the events past the first AFTER
"""
import collections
import json
import os
import sys
import textwrap

WIDTH = 100
COLOUR = sys.stdout.isatty()

# What the numbers the demo raises mean.
EVENT_WORDS = {
    434: "daemon started",
    435: "daemon stopping",
    538: "drive failed",
    540: "drive restored",
    1384: "link lost",
    1390: "link restored",
    708: "test event",
}


def records(path):
    """The RMC log's whole lines; a last line still being written is left out."""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
    except OSError:
        return []
    out = []
    for line in text[:text.rfind("\n") + 1].splitlines():
        try:
            out.append(json.loads(line))
        except ValueError:
            pass
    return out


def payload(record):
    try:
        return json.loads(record.get("payload", ""))
    except ValueError:
        return None


def events(recs):
    return [(r, payload(r)) for r in recs if r.get("name") == "MPEventGen"]


def inventories(recs):
    documents = ((r, payload(r)) for r in recs if r.get("name") == "WriteInventory")
    return [(r, document) for r, document in documents if document is not None]


def bold(text):
    return "\033[1m%s\033[0m" % text if COLOUR else text


def plain_status(status):
    status = status if isinstance(status, dict) else {}
    return "%s/%s" % (status.get("State", "?"), status.get("Health", "?"))


def status_text(status):
    text = plain_status(status)
    if COLOUR and isinstance(status, dict) and status.get("Health") not in ("OK", None):
        return "\033[31m%s\033[0m" % text
    return text


def cut(text, width):
    text = " ".join(str(text).split())
    return text if len(text) <= width else text[:width - 1] + "~"


def oem(device):
    value = device.get("Oem", {})
    return value if isinstance(value, dict) else {}


def is_nvme_drive(drive):
    return "CapacityBytesDetected" in oem(drive)


def classes(collection):
    """The document's devices as (class, rows); a row is (name, description or slot, location, status)."""
    controllers = collection.get("StorageControllers", [])
    drives = collection.get("Drives", [])
    nvme_drives = [d for d in drives if is_nvme_drive(d)]
    nvme_places = {oem(d).get("PhysicalLocation") for d in nvme_drives}
    nvme_controllers = [c for c in controllers
                        if c.get("Protocol") == "NVMe" or oem(c).get("PhysicalLocation") in nvme_places]

    def controller_row(c):
        return (c.get("Model") or "(no model)", oem(c).get("Description", ""), oem(c).get("PhysicalLocation", ""),
                c.get("Status"))

    def drive_row(d):
        where = "slot %s, %s" % (oem(d).get("Slot", "?"), d.get("Protocol") or "?")
        return (d.get("Model") or "(no model)", where, oem(d).get("PhysicalLocation", ""), d.get("Status"))

    def volume_row(v):
        members = v.get("Drives", [])
        return (v.get("VolumeType", "volume"), "of " + ", ".join(members) if members else "",
                oem(v).get("HostControllerPhysicalLocation", ""), v.get("Status"))

    def enclosure_row(e):
        return (e.get("Model", ""), "box %s, %s" % (oem(e).get("Box", "?"), e.get("Type", "")),
                oem(e).get("PhysicalLocation", ""), e.get("Status"))

    def port_row(p):
        name = oem(p).get("DeviceName")
        model = p.get("Model", "")
        return ((name + " " + model) if name else model, oem(p).get("Description", ""),
                oem(p).get("PhysicalLocation", ""), p.get("Status"))

    def fc_row(p):
        return (p.get("Model", ""), "WWPN %s" % p.get("WWPN", "?"), oem(p).get("PhysicalLocation", ""),
                p.get("Status"))

    return [
        ("Storage controllers", [controller_row(c) for c in controllers if c not in nvme_controllers]),
        ("Drives", [drive_row(d) for d in drives if not is_nvme_drive(d)]),
        ("Volumes", [volume_row(v) for v in collection.get("Volumes", [])]),
        ("Enclosures", [enclosure_row(e) for e in collection.get("StorageEnclosures", [])]),
        ("NVMe", [controller_row(c) for c in nvme_controllers] + [drive_row(d) for d in nvme_drives]),
        ("Ethernet", [port_row(p) for p in collection.get("EthernetDevices", [])]),
        ("Fibre Channel", [fc_row(p) for p in collection.get("FibreChannelDevices", [])]),
        ("GPUs", [controller_row(g) for g in collection.get("Processors", [])]),
    ]


def host_line(collection):
    info = collection.get("Oem", {}).get("HostOSInfo", {})
    memory = info.get("OSMemorySummary", {})
    return "Host %s, %s %s, memory %s GiB (%s GiB free)" % (
        info.get("HostName", "?"), info.get("OSName", "?"), info.get("OSVersion", "?"),
        memory.get("TotalSystemMemoryGiB", "?"), memory.get("TotalFreeSystemMemoryGiB", "?"))


def print_table(name, document):
    collection = document.get("HostDataCollection", {})
    print("== devices in %s, the last inventory the RMC received" % name)
    print("   " + bold("%-33s %-29s %-16s %s" % ("name or model", "description or slot", "location",
                                                "State/Health")))
    for title, rows in classes(collection):
        print("   " + bold("%s (%d)" % (title, len(rows))))
        for model, where, location, status in rows:
            print("     %-31s %-29s %-16s %s" % (cut(model, 31), cut(where, 29), cut(location, 16),
                                                 status_text(status)))
    print("   " + host_line(collection))


def keyed_rows(document):
    """The document's rows by (class, name, description or slot, location, occurrence)."""
    keyed, seen = {}, collections.Counter()
    for title, rows in classes(document.get("HostDataCollection", {})):
        for model, where, location, status in rows:
            key = (title, model, where, location)
            keyed[key + (seen[key],)] = status
            seen[key] += 1
    return keyed


def changed_rows(during, after):
    """The rows whose State/Health differs between the two documents, in the table's order."""
    then, now = keyed_rows(during), keyed_rows(after)
    return [(key, then[key], now[key]) for key in then
            if key in now and plain_status(then[key]) != plain_status(now[key])]


def print_changes(during_name, during, after_name, after):
    print("== what the fault changed: %s (during the fault), then %s (restored)" % (during_name, after_name))
    rows = changed_rows(during, after)
    if not rows:
        print("   no device's State/Health differs between the two")
        return
    print("   " + bold("%-26s %-20s %-16s %-17s %s" % ("name or model", "description or slot", "location",
                                                       "during the fault", "restored")))
    for (title, model, where, location, _), then, now in rows:
        print("   %-26s %-20s %-16s %-17s %s" % (cut(model, 26), cut(where, 20), cut(location, 16),
                                                 cut(plain_status(then), 17), cut(plain_status(now), 12)))


def about(data):
    """The event's device type and name (serial number or device name), as far as it carries them."""
    device = data.get("Data", {})
    device = device if isinstance(device, dict) else {}
    name = device.get("SerialNumber") or oem(device).get("DeviceName") or ""
    return " ".join(str(part) for part in (data.get("Type", ""), name) if part)


def words(number):
    return EVENT_WORDS.get(number, "event not raised by the demo")


def print_events(recs):
    print("== events the RMC received (number, what it means, time, source, location)")
    for row, (record, event) in enumerate(events(recs), 1):
        if not isinstance(event, dict):
            print("   %2d event (unreadable payload)" % row)
            continue
        data = event.get("VariableData", {})
        data = data if isinstance(data, dict) else {}
        number = event.get("ID")
        print("   %2d %-4s %-15s %s %-7s at %s" % (row, number, words(number), event.get("EventTime", ""),
                                                event.get("Source", ""), event.get("PhysicalLocation", "-")))
        detail = ": ".join(part for part in (about(data), " ".join(str(data.get("EventInfo", "")).split())) if part)
        for line in textwrap.wrap(detail, WIDTH - 8):
            print("        " + line)


def inventory_name(number):
    return "inventory-%d.json" % number


def save(folder, recs, whole):
    pushes = inventories(recs)
    names = []
    for number, (record, document) in enumerate(pushes, 1):
        path = os.path.join(folder, inventory_name(number))
        with open(path, "w") as out:
            json.dump(document, out, indent=2, sort_keys=True)
            out.write("\n")
        names.append(path)
        if whole:
            print("== %s (%d bytes in %d frames)" % (inventory_name(number), record.get("length", 0),
                                                    record.get("frames", 0)))
            print(json.dumps(document, indent=2, sort_keys=True))
    return pushes, names


def shorter(path):
    relative = os.path.relpath(path)
    return path if relative.startswith("..") else relative


def report(folder, log, during, copy, whole):
    recs = records(log)
    pushes, names = save(folder, recs, whole)
    if pushes:
        print_table(inventory_name(len(pushes)), pushes[-1][1])
    else:
        print("== the RMC received no inventory")
    if 0 < during < len(pushes):
        print_changes(inventory_name(during), pushes[during - 1][1], inventory_name(len(pushes)), pushes[-1][1])
    elif during:
        print("== no inventory after the one during the fault (%s) to compare it with" % inventory_name(during))
    print_events(recs)
    if not names:
        print("== no inventory document to save")
        return 0
    shown = [os.path.basename(name) for name in names]
    if len(shown) > 5:
        shown = [shown[0], "...", shown[-1]]
    print("== every inventory the RMC received, in full, in %s/:" % shorter(folder))
    print("   " + " ".join(shown))
    if 0 < during <= len(pushes):
        print("   %s is the one during the fault, %s the last" % (inventory_name(during), inventory_name(len(pushes))))
    if copy and os.path.exists(copy):
        print("   qexCli's copy of the last: %s" % shorter(copy))
    return 0


def missing(log, after, wanted):
    seen = [e.get("ID") for _, e in events(records(log))[after:] if isinstance(e, dict)]
    print(" ".join(str(w) for w in wanted if w not in seen))
    return 0


def option(argv, name, default):
    return argv[argv.index(name) + 1] if name in argv[:-1] else default


def main(argv):
    if len(argv) >= 4 and argv[1] == "--missing":
        return missing(argv[2], int(argv[3]), [int(w) for w in argv[4:]])
    if len(argv) >= 4 and argv[1] == "--save":
        rest = argv[4:]
        return report(argv[2], argv[3], int(option(rest, "--during", "0")), option(rest, "--copy", ""),
                      "--json" in rest)
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    try:
        status = main(sys.argv)
        sys.stdout.flush()
    except BrokenPipeError:
        # The reader went away (demo.sh | head): nothing more to say.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        status = 141
    sys.exit(status)
