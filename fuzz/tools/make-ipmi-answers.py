#!/usr/bin/env python3
"""make-ipmi-answers.py SEEDS OUTDIR: one input of the IPMI-answers target per line of SEEDS."""
import os
import sys


def encode(line):
    out = bytearray()
    for answer in line.split(";"):
        exchange, _, hexes = answer.partition(":")
        data = bytes(int(h, 16) for h in hexes.split())
        out += bytes([int(exchange), len(data)]) + data
    return bytes(out)


def main():
    seeds, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    with open(seeds, encoding="utf-8") as f:
        lines = [l.strip() for l in f if l.strip() and not l.startswith("#")]
    for n, line in enumerate(lines):
        with open(os.path.join(out, "answers-%02d" % n), "wb") as f:
            f.write(encode(line))


if __name__ == "__main__":
    main()
