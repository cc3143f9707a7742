#!/usr/bin/env python3
"""Writes the binary sysfs files of a scenario (PCI configuration space, PCI
VPD, SCSI inquiry and VPD pages) from their readable description.

usage: gen-binary-fixtures.py SOURCE.json OUTPUT_ROOT

SOURCE lists files by their path under the host root:
  {"files": [
    {"path": "/sys/devices/.../config", "pci_config": {
        "vendor": "1000", "device": "0097", "subsystem_vendor": "1734",
        "subsystem_device": "1212", "class": "010700", "revision": 2,
        "header_type": 0, "irq": 32,
        "capabilities": [{"id": 1}, {"id": 16, "link_width": 8, "link_speed": 3}]}},
    {"path": "/sys/devices/.../vpd", "pci_vpd": {
        "name": "...", "ro": [["PN", "..."], ...], "rw": [["V1", "..."]]}},
    {"path": "/sys/.../inquiry", "bytes": "00 00 06 12", "length": 96,
     "patch": [{"at": 8, "ascii": "SEAGATE "}, {"at": 4, "hex": "5b"}]}
  ]}
"""
import json
import os
import sys


def hex_bytes(text):
    digits = "".join(c for c in text if c in "0123456789abcdefABCDEF")
    return bytearray(int(digits[i:i + 2], 16) for i in range(0, len(digits) - 1, 2))


def put(buf, at, data):
    if len(buf) < at + len(data):
        buf.extend(bytes(at + len(data) - len(buf)))
    buf[at:at + len(data)] = data


def le16(v):
    return bytes([v & 0xFF, (v >> 8) & 0xFF])


CAP_SIZES = {0x01: 8, 0x05: 0x18, 0x10: 0x3c, 0x11: 0x0c}


def pci_config(d):
    cfg = bytearray(256)
    put(cfg, 0, le16(int(d["vendor"], 16)))
    put(cfg, 2, le16(int(d["device"], 16)))
    put(cfg, 4, le16(0x0406))
    caps = d.get("capabilities", [])
    put(cfg, 6, le16(0x0010 if caps else 0))
    cfg[8] = d.get("revision", 0)
    cls = int(d["class"], 16)
    cfg[9], cfg[10], cfg[11] = cls & 0xFF, (cls >> 8) & 0xFF, (cls >> 16) & 0xFF
    cfg[0x0e] = d.get("header_type", 0)
    if cfg[0x0e] == 0:
        put(cfg, 0x2c, le16(int(d.get("subsystem_vendor", "0"), 16)))
        put(cfg, 0x2e, le16(int(d.get("subsystem_device", "0"), 16)))
    cfg[0x3c] = d.get("irq", 0) & 0xFF
    cfg[0x3d] = 1
    at = 0x40
    if caps:
        cfg[0x34] = at
    for i, cap in enumerate(caps):
        cid = cap["id"]
        size = CAP_SIZES.get(cid, 8)
        nxt = at + size if i + 1 < len(caps) else 0
        cfg[at], cfg[at + 1] = cid, nxt
        if cid == 0x10:
            put(cfg, at + 2, le16(0x0002))  # version 2, endpoint
            width, speed = cap.get("link_width", 1), cap.get("link_speed", 1)
            put(cfg, at + 0x0c, le16((width << 4) | speed))  # link capabilities
            put(cfg, at + 0x12, le16(((width & 0x3f) << 4) | speed))  # link status
        at += size
    return cfg


def resource(tag, entries):
    body = bytearray()
    for key, value in entries:
        v = value.encode("ascii")
        body += key.encode("ascii")[:2] + bytes([len(v)]) + v
    return bytearray([tag]) + le16(len(body)) + body


def pci_vpd(d):
    name = d["name"].encode("ascii")
    out = bytearray([0x82]) + le16(len(name)) + name
    out += resource(0x90, d.get("ro", []))
    if "rw" in d:
        out += resource(0x91, d["rw"])
    out += bytearray([0x78])
    return out


def raw_bytes(d):
    buf = hex_bytes(d.get("bytes", ""))
    for p in d.get("patch", []):
        data = hex_bytes(p["hex"]) if "hex" in p else bytearray(p.get("ascii", "").encode("ascii"))
        put(buf, p["at"], data)
    if "length" in d:
        buf = buf[:d["length"]] + bytearray(max(0, d["length"] - len(buf)))
    return buf


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1]) as f:
        source = json.load(f)
    for entry in source["files"]:
        if "pci_config" in entry:
            data = pci_config(entry["pci_config"])
        elif "pci_vpd" in entry:
            data = pci_vpd(entry["pci_vpd"])
        else:
            data = raw_bytes(entry)
        out = os.path.join(sys.argv[2], entry["path"].lstrip("/"))
        os.makedirs(os.path.dirname(out), exist_ok=True)
        with open(out, "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
