#!/usr/bin/env python3
"""make-drive-answers.py SEEDS OUTDIR: one input of the drive-answers target per line of SEEDS."""
import struct

from seedfiles import write_seeds


def hexbytes(text):
    out = bytearray()
    for word in text.split():
        if word.startswith("x"):
            out += out[-1:] * (int(word[1:]) - 1)
        else:
            out.append(int(word, 16))
    return bytes(out)


def encode(line):
    out = bytearray()
    for answer in line.split(";"):
        head, _, body = answer.partition(":")
        query, status = (int(v) for v in head.split())
        sense, _, data = body.partition("|")
        sense, data = hexbytes(sense), hexbytes(data)
        out += bytes([query, status, len(sense)]) + struct.pack("<H", len(data)) + sense + data
    return bytes(out)


if __name__ == "__main__":
    write_seeds("answers", encode)
