#!/usr/bin/env python3
"""Checks yot on real mixed Chinese/ASCII text against independent peers.

    realtext_check.py YOT SAMPLE WORKDIR

Exits non-zero with a message on the first check that fails.
"""
import os
import shutil
import subprocess
import sys

from gb2312_chars import gb2312_characters

YOT, SAMPLE, WORK = sys.argv[1:4]
# The five variant hanzi that the conversion replaces by their usual forms.
FAN = {"後": "后", "徵": "征", "馀": "余", "於": "于", "麽": "么"}


def fail(msg):
    sys.exit("realtext: " + msg)


def run(args, settings=None, cwd=WORK):
    env = dict(os.environ)
    env.pop("YOT_SETTINGS", None)
    if settings:
        env["YOT_SETTINGS"] = settings
    r = subprocess.run([YOT] + args, cwd=cwd, env=env, capture_output=True)
    if r.returncode != 0:
        fail(f"yot {args} {settings} exited {r.returncode}: {r.stdout!r}")


def body(path):
    data = open(os.path.join(WORK, path), "rb").read()
    parts = data.split(b"\r\n", 3)
    if parts[0] != b"" or parts[2] != b"":
        fail(f"{path}: no header block")
    return parts[1], parts[3]


def check_hz_lines(data, width):
    for n, line in enumerate(data.split(b"\r\n"), 1):
        if any(b > 0x7F for b in line):
            fail(f"line {n} is not 7-bit")
        i, span, cols = 0, False, len(line)
        while i < len(line):
            if span:
                if line[i:i + 2] == b"~}":
                    span = False
                i += 2
            elif line[i:i + 2] in (b"~{", b"~~"):
                span = line[i:i + 2] == b"~{"
                i += 2
            else:
                if line[i] == 0x7E:
                    fail(f"line {n}: a lone '~'")
                i += 1
        if span:
            fail(f"line {n}: a span is left open")
        if cols > width:
            fail(f"line {n} is {cols} wide")


def hanzi(text):
    return [c for c in text if len(c.encode("gb2312", "ignore")) == 2 and c.encode("gb2312")[0] >= 0xB0]


os.makedirs(WORK, exist_ok=True)
shutil.copy(SAMPLE, os.path.join(WORK, "sample.txt"))
original = open(SAMPLE, "rb").read()
text = original.decode("gb2312")

# GB text to HZ: valid HZ, widths, spans closed on their line, hanzi unchanged.
run(["sample.txt"])
head, hz = body("sample.hz")
if head != b"Here is a 7-bit HZ file converted from GB file.":
    fail(f"header {head!r}")
check_hz_lines(hz, 78)
decoded = hz.decode("hz")
if hanzi(decoded) != [FAN.get(c, c) for c in hanzi(text)]:
    fail("the sequence of hanzi changed")

# The same text uuencoded (by GNU uuencode) converts to the same HZ body.
with open(os.path.join(WORK, "sample.uue"), "wb") as f:
    subprocess.run(["uuencode", "sample.txt", "sample.txt"], cwd=WORK, stdout=f, check=True)
run(["sample.uue", "from_uue.hz"])
head2, hz2 = body("from_uue.hz")
if head2 != b"Here is a 7-bit HZ file converted from uuencoded GB file.":
    fail(f"uuencoded header {head2!r}")
if hz2 != hz:
    fail("uuencoded GB text gives another HZ body")

# The RFC 1843 sample, one short span, is HZ and becomes GB2312 text.
rfc = b"This sentence is in ASCII. The next sentence is in GB.~{<:Ky2;S{#,NpJ)l6HK!#~}Bye."
open(os.path.join(WORK, "rfc.hz"), "wb").write(rfc)
run(["rfc.hz", "rfc.gb"], "out_over=1 state=OUT_GB")
head3, gb = body("rfc.gb")
if head3 != b"Here is a GB file converted from HZ file.":
    fail(f"RFC 1843 sample header {head3!r}")
want = "This sentence is in ASCII. The next sentence is in GB.己所不欲，勿施于人。Bye."
if gb.decode("gb2312") != want:
    fail(f"RFC 1843 sample gives {gb.decode('gb2312', 'replace')!r}")

# HZ written by Python's codec converts to the GB text itself (nothing here is normalised).
open(os.path.join(WORK, "py.hz"), "wb").write(text.encode("hz"))
run(["py.hz", "py.gb"], "out_over=1 state=OUT_GB")
run(["sample.txt", "sample.gb"], "out_over=1 state=OUT_GB")
_, from_hz = body("py.gb")
_, from_gb = body("sample.gb")
if from_gb != original:
    fail("GB to GB changed the text")
if from_hz != original:
    fail("Python's HZ of the text does not convert back to it")

# Uuencoded GB output holds exactly the plain GB output (the full-width mode).
run(["sample.txt", "full.gb"], "out_over=1 state=OUT_GB_FULL punch=1 number=1 letter=1")
run(["sample.txt", "full.ug0"], "out_over=1 state=OUT_UUE_GB_FULL punch=1 number=1 letter=1")
_, full = body("full.gb")
subprocess.run(["uudecode", "-o", "full.dec", "full.ug0"], cwd=WORK, check=True)
if open(os.path.join(WORK, "full.dec"), "rb").read() != full:
    fail("uuencoded full-width GB output differs from the plain one")
# Every GB2312 character (rows 1-9 and 16-87), each between two hanzi so that
# all of them stand in GB text: GB -> HZ, HZ -> HZ and HZ -> GB, read back by
# Python's codecs, give the characters again, with fan's replacements.
chars = gb2312_characters()
FAN_GB = {"「": "“", "」": "”", **FAN}
lines = ["".join("啊" + c for c in chars[i:i + 30]) + "啊" for i in range(0, len(chars), 30)]
every = "\r\n".join(lines) + "\r\n"
want = "".join(FAN_GB.get(c, c) for c in every).replace("\r\n", "")
open(os.path.join(WORK, "every.txt"), "wb").write(every.encode("gb2312"))
run(["every.txt", "every.hz"])
_, every_hz = body("every.hz")
check_hz_lines(every_hz, 78)
if every_hz.decode("hz").replace("\r\n", "") != want:
    fail("GB -> HZ of every GB2312 character")
open(os.path.join(WORK, "every_in.hz"), "wb").write(every.encode("hz"))
run(["every_in.hz", "every_out.hz"])
_, rehz = body("every_out.hz")
if rehz.decode("hz").replace("\r\n", "") != want:
    fail("HZ -> HZ of every GB2312 character")
run(["every_in.hz", "every.gb"], "out_over=1 state=OUT_GB")
_, regb = body("every.gb")
if regb.decode("gb2312").replace("\r\n", "") != want:
    fail("HZ -> GB of every GB2312 character")
print("realtext: all checks hold")
