#!/usr/bin/env python3
"""Checks yot's UTF-8 input and output and its exact mode against Python's codecs.

    unicode_check.py YOT SAMPLE_UTF8 WORKDIR

SAMPLE_UTF8 is real mixed text in UTF-8 whose every character has a GB2312 form (U+00B7 and
U+2014 as A1 A4 and A1 AA). Exits non-zero with a message on the first check that fails.
"""
import os
import subprocess
import sys

from gb2312_chars import gb2312_characters

YOT, SAMPLE, WORK = sys.argv[1:4]
# Python's gb2312 codec reads A1 A4 and A1 AA as these; most UTF-8 text writes the first two.
ALTERNATIVES = {"\u00b7": "\u30fb", "\u2014": "\u2015"}


def fail(msg):
    sys.exit("unicode: " + msg)


def as_gb2312_reads(text):
    return "".join(ALTERNATIVES.get(c, c) for c in text)


def yot(args, name, data):
    """Runs yot on `data` written to `name`; returns the output file's bytes and stdout."""
    path = os.path.join(WORK, name)
    with open(path, "wb") as f:
        f.write(data)
    out = path + ".out"
    env = {k: v for k, v in os.environ.items() if k != "YOT_SETTINGS"}
    r = subprocess.run([YOT, "-q"] + args + [path, out], env=env, capture_output=True)
    if r.returncode != 0:
        fail(f"yot {args} {name} exited {r.returncode}: {r.stdout!r}")
    with open(out, "rb") as f:
        return f.read(), r.stdout


def header_and_body(data):
    parts = data.split(b"\r\n", 3)
    if len(parts) < 4 or parts[0] != b"" or parts[2] != b"":
        fail("no header block")
    return parts[1], parts[3]


def same(what, got, want):
    if got != want:
        at = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), min(len(got), len(want)))
        fail(f"{what}: differs at byte {at}: {got[at:at + 24]!r} against {want[at:at + 24]!r}")


os.makedirs(WORK, exist_ok=True)
with open(SAMPLE, "rb") as f:
    sample_utf8 = f.read()
text = sample_utf8.decode("utf-8")
sample_gb = as_gb2312_reads(text).encode("gb2312")

# The same text in UTF-8 and in GB2312 gives the same body in every text mode,
# but for the two pairs that UTF-8 output gives as the UTF-8 input has them:
# A1 A4 and A1 AA are U+30FB and U+2015 in GB2312, U+00B7 and U+2014 in UTF-8 text.
for mode in ("hz", "gb", "utf8"):
    from_utf8, _ = yot(["-t", mode], "u.txt", sample_utf8)
    from_gb, _ = yot(["-t", mode], "g.txt", sample_gb)
    head_u, body_u = header_and_body(from_utf8)
    head_g, body_g = header_and_body(from_gb)
    if not head_u.endswith(b"converted from UTF-8 file.") or not head_g.endswith(b"converted from GB file."):
        fail(f"headers {head_u!r}, {head_g!r}")
    if mode == "utf8":
        body_g = body_g.replace("\u30fb".encode(), "\u00b7".encode()).replace("\u2015".encode(), "\u2014".encode())
    same(f"UTF-8 and GB2312 forms of the sample, -t {mode}", body_u, body_g)

# Every GB2312 character, in lines of 30 with ASCII between some of them, CR LF line ends.
chars = gb2312_characters()
lines = ["".join(chars[i:i + 30]) + (" ~x~ " if i % 60 else "") + "".join(chars[i + 30:i + 60])
         for i in range(0, len(chars), 60)]
every = "\r\n".join(lines) + "\r\nlast line without an end ~"

# The exact mode writes byte for byte what Python's codecs write, in every direction.
for what, t in (("the sample", as_gb2312_reads(text)), ("every character", every)):
    gb, hz, utf8 = t.encode("gb2312"), t.encode("hz"), t.encode("utf-8")
    for args, src, want in (
        (["-x"], gb, hz),
        (["-x", "-t", "gb"], hz, gb),
        (["-x", "-t", "utf8"], hz, utf8),
        (["-x"], utf8, hz),
        (["-x", "-t", "gb"], utf8, gb),
        (["-x", "-t", "utf8"], gb, utf8),
    ):
        got, messages = yot(args, "x.in", src)
        same(f"{what}, yot {' '.join(args)}", got, want)
        if messages:
            fail(f"{what}, yot {' '.join(args)} said {messages!r}")

# Exact round trips: GB2312 -> HZ -> GB2312, and UTF-8 -> HZ -> UTF-8 but for U+00B7 and U+2014.
hz, _ = yot(["-x"], "r.gb", sample_gb)
back, _ = yot(["-x", "-t", "gb"], "r.hz", hz)
same("GB2312 -> HZ -> GB2312", back, sample_gb)
hz, _ = yot(["-x"], "r.utf8", sample_utf8)
back, _ = yot(["-x", "-t", "utf8"], "r2.hz", hz)
same("UTF-8 -> HZ -> UTF-8", back, as_gb2312_reads(text).encode("utf-8"))
if "\u2014" not in text or "\u00b7" not in text:
    fail("the sample holds no U+2014 or U+00B7")

# RFC 1843's sample text, as UTF-8: exactly, and through the conversion (fan: 於 is 于).
rfc = b"This sentence is in ASCII.\r\nThe next sentence is in GB.~{<:Ky2;S{#,NpJ)l6HK!#~}Bye.\r\n"
exact, _ = yot(["-x", "-t", "utf8"], "rfc.hz", rfc)
same("RFC 1843 sample, exact", exact.decode("utf-8"),
     "This sentence is in ASCII.\r\nThe next sentence is in GB.己所不欲，勿施於人。Bye.\r\n")
converted, _ = yot(["-t", "utf8"], "rfc.hz", rfc)
head, body = header_and_body(converted)
same("RFC 1843 sample", head + b"\r\n" + body,
     "Here is a UTF-8 file converted from HZ file.\r\nThis sentence is in ASCII.\r\n"
     "The next sentence is in GB.己所不欲，勿施于人。Bye.\r\n".encode("utf-8"))
print("unicode: all checks hold")
