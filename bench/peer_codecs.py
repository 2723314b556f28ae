#!/usr/bin/env python3
"""The peer of yot's text conversions: Python's own codecs.

    peer_codecs.py DECODING ENCODING IN OUT

reads IN, decodes it with DECODING (hz, gb2312 or utf-8) and writes it to OUT encoded with
ENCODING (hz or utf-8): "gb2312 hz" is GB text -> HZ, "hz hz" HZ -> HZ, "hz utf-8" HZ ->
UTF-8, "utf-8 hz" UTF-8 -> HZ.

Decoding is strict: the benchmark's inputs are valid, so an error means a broken input.
"""

import sys

DECODINGS = ("hz", "gb2312", "utf-8")
ENCODINGS = ("hz", "utf-8")


def convert(decoding, encoding, src, dst):
    if decoding not in DECODINGS or encoding not in ENCODINGS:
        sys.exit(f"peer_codecs: decoding one of {DECODINGS}, encoding one of {ENCODINGS}")
    with open(src, "rb") as f:
        data = f.read()
    out = data.decode(decoding).encode(encoding)
    with open(dst, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    convert(*sys.argv[1:5])
