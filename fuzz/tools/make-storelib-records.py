#!/usr/bin/env python3
"""make-storelib-records.py SEEDS OUTDIR: one input of the storelib-records target per line of SEEDS.
A line is hex bytes and quoted ASCII texts; "xN" repeats the byte before it N times."""
import shlex

from seedfiles import write_seeds


def encode(line):
    out = bytearray()
    for word in shlex.split(line):
        if word.startswith("x") and word[1:].isdigit():
            out += out[-1:] * (int(word[1:]) - 1)
        elif all(c in "0123456789abcdefABCDEF" for c in word) and len(word) == 2:
            out.append(int(word, 16))
        else:
            out += word.encode("ascii")
    return bytes(out)


if __name__ == "__main__":
    write_seeds("records", encode)
