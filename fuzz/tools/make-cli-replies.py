#!/usr/bin/env python3
"""make-cli-replies.py SEEDS OUTDIR: per line CODE RESULT REASON, the reply target's input: the selector
byte of the request code, a zero byte, then the 4096-byte reply record with that status."""
import struct

from seedfiles import write_seeds

RECORD, HEADER = 4096, 9
# The order of the target's table of request codes.
CODES = [256, 257, 258, 259, 0, 300]


def reply(result, reason):
    head = struct.pack("<BxxHI", HEADER, 0, 8) + struct.pack("<i4x", 0)
    return (head + struct.pack("<Q", (reason << 32) | result)).ljust(RECORD, b"\0")


def encode(line):
    code, result, reason = (int(field) for field in line.split())
    return bytes([CODES.index(code), 0]) + reply(result, reason)


if __name__ == "__main__":
    write_seeds("reply", encode)
