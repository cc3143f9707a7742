#!/usr/bin/env python3
"""make-request-records.py SEEDS OUTDIR: one 4096-byte request record per line CODE<TAB>PAYLOAD."""
import struct

from seedfiles import write_seeds

RECORD, HEADER = 4096, 9


def record(code, payload, pid=4242):
    data = payload.encode()
    head = struct.pack("<BxxHI", HEADER, code, len(data)) + struct.pack("<i4x", pid)
    return (head + data).ljust(RECORD, b"\0")[:RECORD]


def encode(line):
    code, _, payload = line.partition("\t")
    return record(int(code), payload)


if __name__ == "__main__":
    write_seeds("record", encode, strip=lambda l: l.rstrip("\n"))
