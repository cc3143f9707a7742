#!/usr/bin/env python3
"""make-ipmi-answers.py SEEDS OUTDIR: one input of the IPMI-answers target per line of SEEDS."""
from seedfiles import write_seeds


def encode(line):
    out = bytearray()
    for answer in line.split(";"):
        exchange, _, hexes = answer.partition(":")
        data = bytes(int(h, 16) for h in hexes.split())
        out += bytes([int(exchange), len(data)]) + data
    return bytes(out)


if __name__ == "__main__":
    write_seeds("answers", encode)
