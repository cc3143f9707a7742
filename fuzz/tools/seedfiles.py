"""Writes a fuzz target's seeds: every line of a readable seed list (blank lines and "#" comments left
out) becomes one binary file PREFIX-NN in the output folder, encoded by the caller."""
import os
import sys


def write_seeds(prefix, encode, strip=str.strip):
    seeds, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    with open(seeds, encoding="utf-8") as f:
        lines = [strip(l) for l in f if l.strip() and not l.startswith("#")]
    for n, line in enumerate(lines):
        with open(os.path.join(out, "%s-%02d" % (prefix, n)), "wb") as f:
            f.write(encode(line))
