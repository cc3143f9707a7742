#!/usr/bin/env python3
"""Writes a large I/O-matrix source (TAB-separated rows) for the benchmarks.

  gen_iomatrix.py OUT.tsv ROWS

Rows cycle through NIC, FC, GPU and NVMe cards; every key is unique, so the
product's generator accepts the file as it accepts the shipped one.
"""
import sys

KINDS = ("NIC", "FC", "GPU", "NVMe")


def row(i):
    kind = KINDS[i % len(KINDS)]
    vendor = "%04x" % (0x1000 + (i >> 16))
    device = "%04x" % (i & 0xFFFF)
    sub_vendor = "%04x" % (0x2000 + (i % 7))
    sub_device = "%04x" % ((i * 31) & 0xFFFF)
    ozr = vendor_model = capacity = ""
    if kind == "NVMe":
        ozr = "BENCH NVME%08d-OZR" % i
        vendor_model = "BENCH NVME%08d-VND" % i
        capacity = str(960197124096 + i)
    return "\t".join([vendor, device, sub_vendor, sub_device, ozr, vendor_model,
                      "QX-BENCH-%06d" % i, "Bench %s card %d 2x25GbE PCIe" % (kind, i), "1",
                      "A3C%06d" % i, "A3C%06d-SP" % i, kind, capacity, "Bench%d" % (i % 13)])


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: gen_iomatrix.py OUT.tsv ROWS")
    with open(sys.argv[1], "w", encoding="ascii") as out:
        out.write("# Generated for the benchmarks; one row per line.\n")
        for i in range(int(sys.argv[2])):
            out.write(row(i) + "\n")


if __name__ == "__main__":
    main()
