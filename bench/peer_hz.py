#!/usr/bin/env python3
"""The peer of yot's HZ conversions: Python's own codecs.

    peer_hz.py gb2hz IN OUT    GB2312 text -> HZ (decode gb2312, encode hz)
    peer_hz.py hz2hz IN OUT    HZ -> HZ (decode hz, encode hz)

Decoding is strict: the benchmark's inputs are valid, so an error means a broken input.
"""

import sys


def main():
    mode, src, dst = sys.argv[1:4]
    codec = {"gb2hz": "gb2312", "hz2hz": "hz"}[mode]
    with open(src, "rb") as f:
        data = f.read()
    out = data.decode(codec).encode("hz")
    with open(dst, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
