#!/usr/bin/env python3
"""Builds an SMBIOS table image (as the ESXi SMBIOS device presents it) from a
readable JSON description.

    smbios-gen.py DESCRIPTION.json OUTPUT

The image is an SMBIOS 2.x entry point ("_SM_", 31 bytes) followed directly
by the structure table. Description (every key optional unless noted):

  {
    "padding": 0,            zero bytes before the entry point
    "anchor": "_SM_",        "_SM3_" for a 3.0 64-bit entry point only, or
                             "none" for a table without an entry point
    "tableLength": N,        entry-point table length (default: the real one)
    "truncate": N,           cut the whole image to N bytes
    "endOfTable": true,      append the type 127 structure
    "structures": [ ... ]
  }

A structure has "type" (required) and "handle"; its decoded fields by type:
  1:  manufacturer, productName, version, serialNumber (strings), uuid
      ("xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx"), wakeUpType, skuNumber, family
  9:  designation, slotType, busDataWidth, currentUsage, slotLength, id,
      characteristics1, characteristics2, and either pciAddress
      ("0000:3b:00.0") or segmentGroupNum, busNum, devFuncNum
  41: designation, deviceType, enabled (default true), deviceTypeInstance,
      and pciAddress or segmentGroupNum, busNum, devFuncNum
String fields are placed in the string set in the order above; null gives
string number 0. Strings are written as Latin-1, so "\\u0001" or "\\u00e9" give
single control or non-ASCII bytes. Malformations for tests:
  "length": N          formatted length (the area is cut or zero-padded)
  "strings": [...]     the string set, replacing the one built from fields
                       (fields may then give string numbers as integers)
  "noTerminator": true the string set is not ended by its extra NUL
  "raw": "hex"         the whole structure as hexadecimal bytes
"""
import json
import struct
import sys

STANDARD_LENGTH = {1: 0x1B, 9: 0x11, 41: 0x0B}
STRING_FIELDS = {
    1: [(0x04, "manufacturer"), (0x05, "productName"), (0x06, "version"),
        (0x07, "serialNumber"), (0x19, "skuNumber"), (0x1A, "family")],
    9: [(0x04, "designation")],
    41: [(0x04, "designation")],
}


def fail(message):
    sys.stderr.write("smbios-gen: %s\n" % message)
    sys.exit(1)


def pci_fields(s):
    """(segment, bus, devfn) from pciAddress or the separate fields."""
    if "pciAddress" in s:
        try:
            seg, bus, rest = s["pciAddress"].split(":")
            dev, fn = rest.split(".")
            return int(seg, 16), int(bus, 16), (int(dev, 16) << 3) | int(fn, 16)
        except ValueError:
            fail("bad pciAddress %r" % s["pciAddress"])
    return s.get("segmentGroupNum", 0), s.get("busNum", 0), s.get("devFuncNum", 0)


def uuid_bytes(text):
    hexdigits = text.replace("-", "")
    if len(hexdigits) != 32:
        fail("bad uuid %r" % text)
    raw = bytes.fromhex(hexdigits)
    # SMBIOS 2.6 and later store the first three fields little-endian.
    return raw[3::-1] + raw[5:3:-1] + raw[7:5:-1] + raw[8:]


def formatted_area(s):
    t = s["type"]
    area = bytearray(max(STANDARD_LENGTH.get(t, 4), 4))
    area[0] = t & 0xFF
    struct.pack_into("<H", area, 2, s.get("handle", 0))
    strings = []
    explicit = "strings" in s
    for offset, name in STRING_FIELDS.get(t, []):
        value = s.get(name)
        if isinstance(value, int):
            area[offset] = value & 0xFF
        elif value is not None and not explicit:
            strings.append(value)
            area[offset] = len(strings)
    if explicit:
        strings = list(s["strings"])
    if t == 1:
        if "uuid" in s:
            area[0x08:0x18] = uuid_bytes(s["uuid"])
        area[0x18] = s.get("wakeUpType", 6)
    elif t == 9:
        for off, name, default in ((5, "slotType", 0xB6), (6, "busDataWidth", 0x0D),
                                   (7, "currentUsage", 4), (8, "slotLength", 4)):
            area[off] = s.get(name, default)
        struct.pack_into("<H", area, 9, s.get("id", 0))
        area[0x0B] = s.get("characteristics1", 0x04)
        area[0x0C] = s.get("characteristics2", 0x01)
        seg, bus, devfn = pci_fields(s)
        struct.pack_into("<HBB", area, 0x0D, seg, bus, devfn)
    elif t == 41:
        kind = s.get("deviceType", 5) & 0x7F
        area[5] = kind | (0x80 if s.get("enabled", True) else 0)
        area[6] = s.get("deviceTypeInstance", 1)
        seg, bus, devfn = pci_fields(s)
        struct.pack_into("<HBB", area, 7, seg, bus, devfn)
    length = s.get("length", len(area))
    area = (area + bytes(max(0, length - len(area))))[:length]
    if length >= 2:
        area[1] = length & 0xFF
    return bytes(area), strings


def structure_bytes(s):
    if "raw" in s:
        return bytes.fromhex(s["raw"])
    area, strings = formatted_area(s)
    if strings:
        tail = b"".join(x.encode("latin-1") + b"\0" for x in strings) + b"\0"
    else:
        tail = b"\0\0"
    if s.get("noTerminator"):
        tail = tail[:-1] if strings else b"\0"
    return area + tail


def entry_point_2x(table_length, table_address, count):
    ep = bytearray(0x1F)
    ep[0:4] = b"_SM_"
    ep[5] = 0x1F
    ep[6], ep[7] = 2, 8
    struct.pack_into("<H", ep, 8, 0x100)
    ep[0x10:0x15] = b"_DMI_"
    struct.pack_into("<HIH", ep, 0x16, table_length & 0xFFFF, table_address, count)
    ep[0x1E] = 0x28
    ep[0x15] = (-sum(ep[0x10:0x1F])) & 0xFF
    ep[4] = (-sum(ep)) & 0xFF
    return bytes(ep)


def entry_point_3(table_length, table_address):
    ep = bytearray(0x18)
    ep[0:5] = b"_SM3_"
    ep[6] = 0x18
    ep[7], ep[8], ep[0x0A] = 3, 0, 1
    struct.pack_into("<IQ", ep, 0x0C, table_length, table_address)
    ep[5] = (-sum(ep)) & 0xFF
    return bytes(ep)


def build(desc):
    structures = list(desc.get("structures", []))
    if desc.get("endOfTable", True):
        structures.append({"type": 127, "handle": 0xFEFF})
    table = b"".join(structure_bytes(s) for s in structures)
    padding = bytes(desc.get("padding", 0))
    table_length = desc.get("tableLength", len(table))
    anchor = desc.get("anchor", "_SM_")
    if anchor == "none":
        ep = b""
    elif anchor == "_SM3_":
        ep = entry_point_3(table_length, len(padding) + 0x18)
    else:
        ep = entry_point_2x(table_length, len(padding) + 0x1F, len(structures))
    image = padding + ep + table
    if "truncate" in desc:
        image = image[:desc["truncate"]]
    return image


def main(argv):
    if len(argv) != 3:
        fail("usage: smbios-gen.py DESCRIPTION.json OUTPUT")
    try:
        with open(argv[1], encoding="utf-8") as f:
            desc = json.load(f)
    except (OSError, ValueError) as e:
        fail("cannot read %s: %s" % (argv[1], e))
    image = build(desc)
    with open(argv[2], "wb") as f:
        f.write(image)


if __name__ == "__main__":
    main(sys.argv)
