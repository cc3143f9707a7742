#!/usr/bin/env python3
"""make-request-records.py SEEDS OUTDIR: one 4096-byte request record per line CODE<TAB>PAYLOAD."""
import os
import struct
import sys

RECORD, HEADER = 4096, 9


def record(code, payload, pid=4242):
    data = payload.encode()
    head = struct.pack("<BxxHI", HEADER, code, len(data)) + struct.pack("<i4x", pid)
    return (head + data).ljust(RECORD, b"\0")[:RECORD]


def main():
    seeds, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    with open(seeds, encoding="utf-8") as f:
        lines = [l.rstrip("\n") for l in f if l.strip() and not l.startswith("#")]
    for n, line in enumerate(lines):
        code, _, payload = line.partition("\t")
        with open(os.path.join(out, "record-%02d" % n), "wb") as f:
            f.write(record(int(code), payload))


if __name__ == "__main__":
    main()
