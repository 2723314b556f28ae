#!/usr/bin/env python3
"""Differential runner: two yot binaries, the same generated cases, every difference reported.

Usage

    tests/diffrun.py --old PATH_A --new PATH_B [--cases 20000] [--seed 1] [--jobs 8]
                     [--keep DIR] [--only KIND] [--case N,N,...] [--timeout 10] [--tmp DIR]
                     [--max-report N]
    tests/diffrun.py --old PATH_A --new PATH_B --bench-inputs DIR [--jobs 4] [--timeout 600]
    tests/diffrun.py --list          # the tables the cases are drawn from

It proves that a change made no byte of yot's behaviour change: run it with the binary built
before the change as --old and the one built after it as --new. Exit status 0 when every case
matched, 1 when any case differed or timed out, 2 for a usage error. --jobs defaults to the
number of cores, at most 8; 20,000 cases take under a minute on 8 cores.

The report: the cases, identical and differing, per input category, per output mode that the
settings ask for ("auto" when out_over is off), per argument form and per outcome of A (what
A wrote, or its message); the observations (below); then one line per differing case: number,
category, mode, settings, arguments and what differed.

A case

Case N of seed S is made by a random generator seeded with "S:N" alone, so the same seed gives
the same cases whatever --jobs is (inputs that are made by running yot, see below, are made by
the --old binary, so they also depend on it). A case is:
  - the starting files of a fresh directory: the input (one of the INPUT_MAKERS kinds), perhaps
    an old output file or a read-only one, a sub-folder, the other files of a split set;
  - the argument list (one of the ARG_FORMS: names alone, or with the options -o, -s, -t, -q
    and "--", or "-" for standard input or output);
  - the environment: YOT_SETTINGS unset, empty, or a random set of the SETTINGS (with the
    presets and, now and then, a bad item).
Each binary runs in its own copy of the starting files (cwd = that copy, stdin /dev/null, or
the input through a pipe for the "stdin" form, argv[0] "yot", the same environment, --timeout
seconds). Compared: exit status, stdout bytes
(the banner included), stderr bytes, and the files afterwards: names, contents byte for byte
and permission bits, of the working folder and of its parent (so that a write to "../x" is
seen). A time-out on either side is a finding. The random part of the names of yot's
temporary files (".NAME.yot-XXXXXX") is masked before names are compared; a temporary file
left behind is reported among the observations, as are crashes (signals), exit statuses other
than 0 and 1, anything on stderr but "yot: ..." lines (unless the output is standard output,
where the banner and the messages go to stderr), a failed run (status 1) that changed or
removed a starting file, and a run that changed its own input (a file not named as the output).

Inputs made by yot itself (yot-style uuencoded text and binaries, split sets) are made by
running --old in a scratch folder before the case runs.

Reproducing a case

  - From the seed: tests/diffrun.py --old A --new B --seed S --case N [--only KIND] runs and
    describes the same case again (--only must be given as it was, since it decides the
    category); with --keep DIR as well, the cases named by --case are kept whatever the result.
  - From a kept folder (--keep DIR keeps every case that differed, timed out or crashed):
    DIR/case-N/ holds case.json (seed, category, settings, arguments, what differed),
    command.txt (the command line), start/ (the starting files, modes kept), A/ and B/ (status,
    stdout, stderr, and after/: the side's folder after the run, the working folder being
    after/w), and run.sh:  DIR/case-N/run.sh BINARY [WORKDIR]  copies start/ into WORKDIR/w
    (a new temporary folder by default), runs BINARY there as the runner did and leaves the
    result in place.

--bench-inputs DIR runs both binaries on the benchmark inputs that bench/make_inputs.py makes
(text.txt, text.hz, bin.dat, bin.uue) under the BENCH_RUNS settings, one side after the other
in a scratch folder, and compares status, stdout, stderr and every output file by SHA-256;
each side's outputs are hashed while streamed and removed before the other side runs.

Extending it: the tables below are the place. SETTINGS (name, range, edge values, code names),
BAD_SETTINGS, ARG_FORMS (a weight and a function args_FORM), INPUT_MAKERS (a category, a weight
and a function make_CATEGORY), TEXT_PIECES (a piece of generated text: a weight, a group and a
function piece_NAME), NEAR_MISSES (near_NAME functions), SPLIT_VARIANTS, HZ_DAMAGE.
Python 3 standard library only.
"""

import argparse
import binascii
import hashlib
import json
import multiprocessing
import os
import random
import re
import shlex
import shutil
import stat
import subprocess
import sys
import tempfile
import time
from collections import Counter, defaultdict

# ---------------------------------------------------------------------------------------------
# Tables
# ---------------------------------------------------------------------------------------------

IN_STATE_NAMES = {1: "IN_GB", 2: "IN_HZ", 3: "IN_UUE", 4: "IN_UUE_NEXT", 5: "IN_BINARY", 6: "IN_UTF8"}
OUT_STATE_NAMES = {1: "OUT_UUE_GB", 2: "OUT_GB", 3: "OUT_UUE_GB_FULL", 4: "OUT_GB_FULL",
                   5: "OUT_HZ_GB", 6: "OUT_HZ_ASCII", 7: "OUT_UUENCODE", 8: "OUT_UUDECODE",
                   9: "OUT_UTF8"}


class Setting:
    """One row of README's settings table: its range, the values worth hitting often, and
    (for in_state and state) the code names that stand for values."""

    def __init__(self, name, low, high, edges, names=None, small=None):
        self.name, self.low, self.high, self.edges = name, low, high, edges
        self.names = names or {}
        self.small = small or (low, min(high, low + 10))


FLAG = (0, 1, 1, 2, 3, 0x80, 254, 255)
SETTINGS = [
    Setting("in_over", 0, 255, (0, 1, 2, 255)),
    Setting("in_state", 1, 6, (1, 2, 3, 4, 5, 6), IN_STATE_NAMES),
    Setting("out_over", 0, 255, (0, 1, 1, 255)),
    Setting("state", 1, 9, (1, 2, 3, 4, 5, 6, 7, 8, 9), OUT_STATE_NAMES),
    Setting("line_size", 8, 95, (8, 9, 10, 11, 20, 40, 77, 78, 79, 80, 94, 95)),
    Setting("hz_mask", 0, 255, (0, 0x7F, 0x7F, 0xFF, 0xFF, 0x80, 0x3F, 0xFE)),
    Setting("old", 0, 255, FLAG),
    Setting("fix", 0, 255, FLAG),
    Setting("wrap_up", 0, 255, FLAG),
    Setting("error_out", 0, 255, FLAG),
    Setting("tab_size", 0, 255, (0, 1, 2, 3, 4, 8, 9, 16, 254, 255)),
    Setting("ch_case", 0, 255, (0, 0, 1, 2, 255)),
    Setting("punch", 0, 255, FLAG),
    Setting("number", 0, 255, FLAG),
    Setting("letter", 0, 255, FLAG),
    Setting("skip_it", 0, 255, FLAG),
    Setting("uue_size", 1, 63, (1, 2, 3, 4, 5, 44, 45, 46, 56, 57, 58, 60, 62, 63)),
    Setting("u_limit", 0, 255, (0, 1, 1, 1, 2, 16, 255)),
    Setting("uue_line", -32768, 32767,
            (-32768, -100, -2, -1, 0, 1, 2, 3, 4, 5, 6, 8, 10, 20, 100, 1000, 32767),
            small=(-5, 40)),
    Setting("utf8", 0, 255, (0, 1, 1, 1, 255)),
    Setting("exact", 0, 255, (0, 0, 0, 1, 1, 255)),
]
SETTING_BY_NAME = {s.name: s for s in SETTINGS}

# Items that README says must give "Bad setting in YOT_SETTINGS" (or that are odd enough to
# be worth a look either way).
BAD_SETTINGS = [
    "line_size=7", "line_size=96", "line_size=0", "uue_size=0", "uue_size=64",
    "uue_line=32768", "uue_line=-32769", "uue_line=--1", "uue_line=0x8000", "old=256",
    "old=-1", "hz_mask=0x100", "Old=1", "OLD=1", "nosuch=1", "old", "=1", "old=", "old=1x",
    "old=0x", "old==1", "old=+1", "old=1.0", "old=1=2", "old=1;fix=1", "tab_size=1e3",
    "state=0", "state=10", "state=out_gb", "state=OUT_NONE", "state=IN_GB", "in_state=0",
    "in_state=7", "in_state=IN_NONE", "in_state=OUT_GB", "line_size=0000000000000078",
    "line_size=0x5F0", "u_limit=\u00e9", "error_out=one",
]

# The presets of README: an input kind or an output mode forced, for every value, by code
# and by name.
IN_PRESETS = [f"in_over=1 in_state={v}" for v in IN_STATE_NAMES] + \
             [f"in_over=1 in_state={n}" for n in IN_STATE_NAMES.values()]
OUT_PRESETS = [f"out_over=1 state={v}" for v in OUT_STATE_NAMES] + \
              [f"out_over=1 state={n}" for n in OUT_STATE_NAMES.values()]

# How the command line is formed: (form, weight); args_FORM(rng, case) returns the list.
ARG_FORMS = [
    ("one", 46), ("one_old_outputs", 14), ("two_new", 12), ("two_existing", 5),
    ("two_readonly", 3), ("two_same", 2), ("two_subdir", 2), ("two_dir", 1),
    ("dashes", 6), ("none", 1), ("only_dashes", 1), ("three", 1.5), ("missing_input", 1),
    ("options", 8), ("stdin", 5), ("to_stdout", 3),
]

# The output modes of -t by their short names, as settings items.
TO_MODES = {"uue-gb": 1, "gb": 2, "uue-gb-full": 3, "gb-full": 4, "hz": 6, "uuencode": 7,
            "uudecode": 8, "utf8": 9}

# Input categories: (category, weight); make_CATEGORY(ctx, case) fills the case.
INPUT_MAKERS = [
    ("text", 24), ("hz", 13), ("uue_text_gnu", 7), ("uue_text_yot", 7), ("uue_binary", 10),
    ("uue_truncated", 6), ("split", 9), ("binary", 9), ("near_miss", 12), ("utf8", 8),
]

# Names of inputs: (name, weight). "sub/..." makes the folder.
INPUT_NAMES = [
    ("in.txt", 10), ("notes", 4), ("a.b.c", 3), ("LONGNAME123.text", 3), (".profile", 2),
    ("sub/x.txt", 3), ("mail.uue", 3), ("data.bin", 2), ("UPPER.TXT", 1), ("with space.txt", 1),
    ("verylongname_of_input.text", 1), ("x.hz", 1), ("t.gb", 1), ("k.ug0", 1), ("d.dec", 1),
    ("n.uu0", 1), ("-dash.txt", 0.3), ("archive.tar.gz", 1), ("noext.", 0.5),
]
# Output names of the two-name form.
OUT_NAMES = ["out", "out.hz", "o.uu0", "result.gb", "x.ug0", "OUT.BIN", "out.txt", "a.b.c.d",
             "out9", "outf", "outg", ".hidden", "o.uuf", "o.uu9", "in.hz", "with space.out"]
# Names on begin lines of well-formed uuencoded binaries.
BEGIN_NAMES = ["out.bin", "prog.exe", "data", "A.B", "UPPER.DAT", "payload.bin", "x.tar.gz",
               "readme.txt", "longfilename.data", "n"]

# The variants of a split set (see make_split).
SPLIT_VARIANTS = [("whole", 30), ("with_original", 8), ("later_alone", 12), ("missing", 12),
                  ("renamed", 8), ("damaged", 8), ("extra_after", 5), ("first_only", 6),
                  ("later_as_output", 3)]

# The settings that a category gives a better chance (each is added with probability 0.4).
FAVOURED = {
    "text": ["ch_case", "tab_size", "line_size", "error_out", "old", "punch", "number",
             "letter", "hz_mask"],
    "hz": ["wrap_up", "fix", "hz_mask", "old", "line_size", "error_out"],
    "uue_text_gnu": ["skip_it", "error_out", "line_size"],
    "uue_text_yot": ["skip_it", "error_out", "line_size"],
    "uue_binary": ["skip_it"],
    "uue_truncated": ["skip_it"],
    "split": [],
    "binary": ["uue_size", "u_limit", "uue_line"],
    "near_miss": ["skip_it"],
    "utf8": ["exact", "utf8", "error_out", "line_size"],
}

BENCH_INPUTS = ["text.txt", "text.hz", "bin.dat", "bin.uue"]
# (label, YOT_SETTINGS or None, the inputs it runs on: None for all).
BENCH_RUNS = [
    ("defaults", None, None),
    ("gb", "out_over=1 state=OUT_GB", None),
    ("gb-full", "out_over=1 state=OUT_GB_FULL punch=1 number=1 letter=1", None),
    ("uue-gb", "out_over=1 state=OUT_UUE_GB", None),
    ("old", "old=1", None),
    ("no-case", "ch_case=0", None),
    ("markers", "error_out=1", None),
    ("wrap-fix", "wrap_up=1 fix=1", ["text.hz"]),
    ("sections", "u_limit=1 uue_line=5000", ["bin.dat"]),
]

TEMP_NAME = re.compile(r"\.yot-[A-Za-z0-9]{6}$")
TEXT_LINE_ENDS = [(b"\r\n", 45), (b"\n", 30), (b"\r", 5), (None, 20)]  # None: mixed

# ---------------------------------------------------------------------------------------------
# Small helpers
# ---------------------------------------------------------------------------------------------


def pick(rng, table):
    """A weighted choice from [(item, weight), ...]."""
    items = [t[0] for t in table]
    weights = [t[1] for t in table]
    return rng.choices(items, weights=weights)[0]


def insert_at(rng, data, piece, lo=0):
    pos = rng.randint(min(lo, len(data)), len(data))
    return data[:pos] + piece + data[pos:]


def tile(rng, base, size):
    """size bytes made of random slices of base (for large inputs; keeps generation fast)."""
    if not base:
        return b""
    parts, n = [], 0
    while n < size:
        a = rng.randrange(len(base))
        b = min(len(base), a + rng.randint(1024, 32768))
        parts.append(base[a:b])
        n += b - a
    return b"".join(parts)[:size]


def pick_size(rng):
    x = rng.random()
    if x < 0.03:
        return 0
    if x < 0.48:
        return rng.randint(1, 400)
    if x < 0.86:
        return rng.randint(400, 4000)
    if x < 0.98:
        return rng.randint(4000, 20000)
    return rng.randint(100_000, 2_000_000)


# ---------------------------------------------------------------------------------------------
# Generated text
# ---------------------------------------------------------------------------------------------

WORDS = ("the of and to in is for on that with as by this are from at be it an or was which "
         "data file system text code China Beijing Shanghai university network software "
         "version report news email internet program windows server message page section "
         "GB HZ ASCII PC CPU IBM TCP IP WWW OK Chinese English a I mr dr etc vs").split()
SPECIAL_PAIRS = [b"\xa1\xb8", b"\xa1\xb9", b"\xe1\xe1", b"\xe1\xe7", b"\xe2\xc5", b"\xec\xb6",
                 b"\xf7\xe1"]
PUNCT_RUNS = ["--", "...", "....", "<<", ">>", "[[", "]]", '"', "'", "$", "`", "~", "!", "?",
              ",", ".", ";", ":", "(", ")", "-", "!!", "?!", '"quoted"', "'s", "&", "#", "%",
              "*", "/", "\\", "^", "_", "{", "}", "|", "=", "+", "@", "..", ". . .", "---",
              ",,", "''", '""', "<", ">", "[", "]", "~~", "~{", "~}"]
NUMBERS = ["1,000", "3.14", "1.", "(12)", "12,345,678", "0.5", ".5", "1.2", "1,2", "10-20",
           "+7", "-3", "100%", "2nd", "1st", "3:45", "1,0000", "12.", "(1)", "1)", "1.0.",
           "0", "007", "1,", "1,a", "99.", "(20)", "(21)", "20.", "21."]
DOMAINS = ["b.c", "pku.edu.cn", "example.com", "x.y.z", "163.com", "a.b"]


class TextState:
    """What one generated text keeps for all its pieces."""

    def __init__(self, rng, eol, ctl, flavour):
        self.rng, self.eol, self.ctl, self.flavour = rng, eol, ctl, flavour

    def line_end(self):
        if self.eol is not None:
            return self.eol
        return self.rng.choice((b"\r\n", b"\n", b"\r", b"\r\n", b"\n\r"))


def gb_pair(rng, lo1, hi1, lo2=0xA1, hi2=0xFE):
    return bytes((rng.randint(lo1, hi1), rng.randint(lo2, hi2)))


def piece_hanzi(r, t):
    return b"".join(gb_pair(r, 0xB0, 0xF7) for _ in range(r.randint(1, 14)))


def piece_rows19(r, t):
    return b"".join(gb_pair(r, 0xA1, 0xA9) for _ in range(r.randint(1, 4)))


def piece_fullwidth(r, t):
    lo, hi = r.choice(((0xB0, 0xB9), (0xC1, 0xDA), (0xE1, 0xFA), (0xA1, 0xFE)))
    return b"".join(bytes((0xA3, r.randint(lo, hi))) for _ in range(r.randint(1, 8)))


def piece_numbered(r, t):
    lo, hi = r.choice(((0xB1, 0xD8), (0xF1, 0xFC), (0xA1, 0xFE)))
    return bytes((0xA2, r.randint(lo, hi)))


def piece_special(r, t):
    return r.choice(SPECIAL_PAIRS)


def piece_fwspace(r, t):
    return b"\xa1\xa1" * r.choice((1, 1, 2, 2, 3, 4, 8))


def piece_word(r, t):
    w = r.choice(WORDS)
    x = r.random()
    if x < 0.15:
        w = w.upper()
    elif x < 0.35:
        w = w.capitalize()
    elif x < 0.45:
        w = "".join(c.upper() if r.random() < 0.5 else c for c in w)
    return (w + r.choice((" ", " ", " ", "", ", ", ". "))).encode()


def piece_i(r, t):
    return r.choice((b" i ", b"i ", b" i", b"i'm ", b"I ", b" i.", b"i", b"(i)"))


def piece_number(r, t):
    if r.random() < 0.7:
        return r.choice(NUMBERS).encode()
    return str(r.randint(0, 10 ** r.randint(1, 9))).encode()


def piece_email(r, t):
    user = r.choice(("a", "li", "zhang.san", "X_Y", "user1", "Mr.Wang"))
    mail = f"{user}@{r.choice(DOMAINS)}".encode()
    x = r.random()
    if x < 0.25:
        mail = mail.replace(b"@", b"\xa3\xc0")
    elif x < 0.4:
        mail = mail.replace(b".", b"\xa3\xae", 1)
    elif x < 0.5:
        mail = mail.replace(b"@", b"\xa3\xc0").replace(b".", b"\xa3\xae")
    elif x < 0.55:
        mail = r.choice((b"@home", b"x@", b"@", b"a@@b.c", b"a@b.", b"user@[1.2.3.4]"))
    return mail + r.choice((b" ", b"", b".", b", "))


def piece_dotted(r, t):
    n = r.choice((4, 4, 4, 3, 5, 2))
    s = ".".join(str(r.randint(0, 300)) for _ in range(n))
    return (s + r.choice((" ", "", ".", ":80"))).encode()


def piece_punct(r, t):
    return "".join(r.choice(PUNCT_RUNS) for _ in range(r.randint(1, 3))).encode()


def piece_spaces(r, t):
    return bytes(r.choice(b"  \t") for _ in range(r.randint(1, 20)))


def piece_blank_lines(r, t):
    return t.line_end() * r.randint(1, 3)


def piece_long_word(r, t):
    return bytes(r.choice(b"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ")
                 for _ in range(r.randint(81, 200))) + b" "


def piece_invalid(r, t):
    x = r.random()
    if x < 0.3:
        return bytes((r.randint(0x80, 0xA0),))
    if x < 0.5:
        return bytes((r.randint(0xF8, 0xFF),))
    if x < 0.7:  # a lead byte with a bad second byte
        return bytes((r.randint(0xA1, 0xFE), r.choice((0x20, 0x41, 0x7E, 0x80, 0xA0, 0xFF))))
    return piece_control(r, t)


def piece_control(r, t):
    pool = list(range(0x07, 0x0D))
    if t.ctl in ("low", "both"):
        pool += list(range(0x00, 0x07))
    if t.ctl in ("mid", "both"):
        pool += list(range(0x0E, 0x20))
    return bytes((r.choice(pool),))


def piece_sub(r, t):
    return b"\x1a" if t.ctl in ("mid", "both") else b"\x0c"


def piece_nul(r, t):
    return b"\x00" if t.ctl in ("low", "both") else b"\x0b"


def piece_tilde(r, t):
    return r.choice((b"~", b"~~", b" ~ ", b"~/tmp", b"~{", b"~}", b"~\r\n", b"~\n", b"~~{"))


def piece_mixed(r, t):
    """A hanzi next to ASCII, the context rules' favourite."""
    a = piece_hanzi(r, t)
    b = r.choice((piece_word, piece_number, piece_fullwidth, piece_punct, piece_numbered))(r, t)
    return a + b if r.random() < 0.5 else b + a


# (name, weight, group); piece_NAME(rng, text_state) returns bytes. The groups are what the
# flavours below weigh.
TEXT_PIECES = [
    ("hanzi", 30, "gb"), ("rows19", 5, "gb"), ("fullwidth", 5, "gb"), ("numbered", 3, "gb"),
    ("special", 2, "gb"), ("fwspace", 3, "gb"), ("mixed", 6, "gb"),
    ("word", 20, "ascii"), ("i", 2, "ascii"), ("number", 6, "ascii"), ("email", 2, "ascii"),
    ("dotted", 2, "ascii"), ("punct", 8, "ascii"), ("spaces", 4, "ascii"),
    ("blank_lines", 1, "ascii"), ("long_word", 0.4, "ascii"), ("tilde", 0.7, "ascii"),
    ("invalid", 1.5, "bad"), ("control", 0.6, "bad"), ("sub", 0.2, "bad"), ("nul", 0.2, "bad"),
]
FLAVOURS = [  # (name, weight, {group: factor})
    ("mixed", 40, {}),
    ("chinese", 25, {"ascii": 0.3}),
    ("english", 15, {"gb": 0.15}),
    ("clean", 15, {"bad": 0.0}),
    ("noisy", 5, {"bad": 8.0}),
]


def gen_text(rng, size, flavour=None, ctl=None, eol=None, clean=False):
    """Generated GB2312/ASCII text of about size bytes, in lines of varied length."""
    if size > 65536:
        return tile(rng, gen_text(rng, 65536, flavour, ctl, eol, clean), size)
    flavour = flavour or pick(rng, [(f[0], f[1]) for f in FLAVOURS])
    factors = dict(next(f[2] for f in FLAVOURS if f[0] == flavour))
    if clean:
        factors["bad"] = 0.0
    if ctl is None:
        ctl = pick(rng, [("none", 50), ("low", 22), ("mid", 22), ("both", 6)])
    if eol is None:
        eol = pick(rng, TEXT_LINE_ENDS)
    t = TextState(rng, eol, ctl, flavour)
    funcs = [globals()["piece_" + p[0]] for p in TEXT_PIECES]
    weights = [p[1] * factors.get(p[2], 1.0) for p in TEXT_PIECES]
    out, n = [], 0
    while n < size:
        line = line_start(rng)
        target = pick(rng, [(rng.randint(0, 20), 12), (rng.randint(20, 78), 55),
                            (rng.randint(78, 100), 10), (rng.randint(100, 400), 20),
                            (rng.randint(400, 1200), 3)])
        ln = len(line)
        while ln < target:
            p = rng.choices(funcs, weights=weights)[0](rng, t)
            line.append(p)
            ln += len(p)
        if rng.random() < 0.05:
            line.append(b" " * rng.randint(1, 3))
        line.append(t.line_end())
        chunk = b"".join(line)
        out.append(chunk)
        n += len(chunk)
    text = b"".join(out)
    x = rng.random()
    if x < 0.3:
        text = text[:size]  # may end inside a pair or a CR LF
    elif x < 0.38:
        text = text.rstrip(b"\r\n")  # no line end at the end
    if rng.random() < 0.04 and not clean:
        text += bytes((rng.randint(0xA1, 0xF7),))  # a lead byte at the end
    return text


def line_start(rng):
    x = rng.random()
    if x < 0.12:
        return [b"\xa1\xa1\xa1\xa1"]
    if x < 0.17:
        return [b"    "]
    if x < 0.2:
        return [b"\t"]
    if x < 0.23:
        return [bytes((0xA2, rng.randint(0xB1, 0xFC)))]
    if x < 0.26:
        return [f"{rng.randint(1, 30)}. ".encode()]
    return []


# ---------------------------------------------------------------------------------------------
# HZ text
# ---------------------------------------------------------------------------------------------

HZ_TOKEN = re.compile(rb"(?:[\xa1-\xfe][\xa1-\xfe])+|\r\n|\n|\r|[^\r\n\x80-\xff]+|[\x80-\xff]")
MASK7 = bytes(b & 0x7F for b in range(256))


def hz_encode(rng, text, soft_eol=b"\r\n", width=None, keep_raw=False):
    """RFC 1843 HZ of text: spans "~{...~}", "~~" for "~", soft breaks "~" + line end that
    keep lines within width (when given)."""
    out = []
    col = 0

    def soft_break():
        nonlocal col
        out.append(b"~" + soft_eol)
        col = 0

    for m in HZ_TOKEN.finditer(text):
        tok = m.group()
        c = tok[0]
        if c in (0x0D, 0x0A):
            out.append(tok)
            col = 0
        elif c >= 0x80 and len(tok) == 1:
            if keep_raw:
                out.append(tok)  # an 8-bit byte left in: damage
        elif c >= 0xA1:
            body = tok.translate(MASK7)
            while body:
                if width is None:
                    room = len(body)
                else:
                    room = (width - col - 4) // 2 * 2
                    if room < 2:
                        if col > 0:
                            soft_break()
                            continue
                        room = 2
                part, body = body[:room], body[room:]
                out.append(b"~{" + part + b"~}")
                col += len(part) + 4
        else:
            while tok:
                room = len(tok) * 2 if width is None else width - col
                if room < 2 and col > 0:
                    soft_break()
                    continue
                n = min(len(tok), max(room, 1))
                while n > 1 and len(tok[:n]) + tok[:n].count(b"~") > max(room, 1):
                    n -= 1
                part = tok[:n].replace(b"~", b"~~")
                tok = tok[n:]
                out.append(part)
                col += len(part)
    return b"".join(out)


def damage_drop_close(r, h):
    i = h.find(b"~}", r.randrange(len(h) + 1))
    return h[:i] + h[i + 2:] if i >= 0 else h


def damage_drop_open(r, h):
    i = h.find(b"~{", r.randrange(len(h) + 1))
    return h[:i] + h[i + 2:] if i >= 0 else h


def damage_stray_tilde(r, h):
    return insert_at(r, h, b"~" + bytes((r.randint(0x20, 0x7E),)))


def damage_raw8(r, h):
    return insert_at(r, h, bytes(r.randint(0x80, 0xFF) for _ in range(r.randint(1, 3))))


def damage_cut(r, h):
    return h[:r.randint(0, len(h))]


def damage_open_eol(r, h):
    return insert_at(r, h, b"~{" + r.choice((b"\r\n", b"\n", b"\r", b"!!\n")))


def damage_tilde_cr(r, h):
    return insert_at(r, h, r.choice((b"~\r", b"~\r\r\n", b"~\n\n", b"~ \n")))


def damage_odd_span(r, h):
    return insert_at(r, h, b"~{" + bytes(r.randint(0x21, 0x7E) for _ in range(3)) + b"~}")


def damage_tilde_end(r, h):
    return h + r.choice((b"~", b"~{", b"~{0", b"\r", b"~\r"))


def damage_double(r, h):
    return insert_at(r, h, r.choice((b"~{~{", b"~}~}", b"~{~}", b"~~{", b"~~}")))


def damage_ctrl_in_span(r, h):
    i = h.find(b"~{", r.randrange(len(h) + 1))
    if i < 0:
        return h
    return h[:i + 2] + bytes((r.choice((0x20, 0x09, 0x00, 0x1B, 0x7F)),)) + h[i + 2:]


HZ_DAMAGE = ["drop_close", "drop_open", "stray_tilde", "raw8", "cut", "open_eol", "tilde_cr",
             "odd_span", "tilde_end", "double", "ctrl_in_span"]


# ---------------------------------------------------------------------------------------------
# Uuencoding
# ---------------------------------------------------------------------------------------------


def uu_line(chunk, backtick=True, short=False):
    """One data line (no line end): count character, groups; zero as '`' or as a blank."""
    body = b"".join(binascii.b2a_uu(chunk[i:i + 45], backtick=backtick)[1:-1]
                    for i in range(0, len(chunk), 45))
    n = len(chunk)
    if short and n % 3:
        body = body[:len(body) - (3 - n % 3)]
    count = 0x60 if (n == 0 and backtick) else n + 32
    return bytes((count,)) + body


def uu_lines(data, per_line=45, backtick=True, short=False):
    return [uu_line(data[i:i + per_line], backtick, short) for i in range(0, len(data), per_line)]


def gnu_uue(rng, data, name, eol=b"\n"):
    """GNU uuencode's form, with now and then one of the liberties other encoders take."""
    per_line = 45 if rng.random() < 0.8 else rng.randint(1, 63)
    backtick = rng.random() < 0.85
    short = rng.random() < 0.1
    mode = pick(rng, [(b"644", 8), (b"600", 1), (b"755", 1), (b"0644", 0.5), (b"666", 0.5)])
    lines = [b"begin " + mode + b" " + name] + uu_lines(data, per_line, backtick, short)
    x = rng.random()
    if x < 0.85:
        lines += [b"`" if backtick else b" ", b"end"]
    elif x < 0.92:
        lines += [b"end"]  # no zero-count line
    elif x < 0.96:
        lines += [b"`"]  # no end line
    return eol.join(lines) + eol


def mail_text(rng, eol, before):
    """Mail-like lines around uuencoded data."""
    lines = []
    if before and rng.random() < 0.7:
        heads = [b"From: li@pku.edu.cn", b"To: zhang@ustc.edu.cn", b"Subject: Re: the files",
                 b"Date: Mon, 3 Jan 1994 10:00:00 +0800", b"Message-ID: <1994.1@pku.edu.cn>",
                 b"Content-Type: text/plain", b"Newsgroups: alt.chinese.text"]
        lines += rng.sample(heads, rng.randint(1, len(heads))) + [b""]
    for _ in range(rng.randint(0, 6)):
        x = rng.random()
        if x < 0.6:
            lines.append(gen_text(rng, rng.randint(0, 70), ctl="none", eol=b"\n",
                                   clean=True).replace(b"\r", b"").replace(b"\n", b" "))
        elif x < 0.75:
            lines.append(b"")
        elif x < 0.82:
            lines.append(rng.choice((b"-- ", b"--", b"> quoted", b"Hi,", b"Thanks.")))
        elif x < 0.87:
            lines.append(rng.choice((b"table", b"tables below", b"end", b"ending",
                                     b"beginning", b"begin", b"begins here")))
        elif x < 0.9:
            lines.append(b"x" * rng.randint(100, 250))  # longer than 99
        else:
            lines.append(rng.choice((b"M", b"`", b" ", b"#0V%T", b"!!!!")))  # data-like
    if not lines:
        return b""
    return eol.join(lines) + eol


# ---------------------------------------------------------------------------------------------
# Cases
# ---------------------------------------------------------------------------------------------


class Case:
    def __init__(self, number, category):
        self.number = number
        self.category = category
        self.files = {}  # relative path -> [bytes, mode]
        self.dirs = set()  # relative paths of folders made empty
        self.inp = "in.txt"  # the main input
        self.args = []
        self.form = ""
        self.settings = None  # YOT_SETTINGS, or None for unset
        self.mode = "auto"
        self.notes = []  # what the makers did, for the report
        self.begin_names = []  # names on begin lines, for pre-made old outputs
        self.forced = []  # settings items that the maker needs (appended last)
        self.form_weights = None  # a maker may narrow the argument forms
        self.stdin = None  # a starting file fed through a pipe to standard input, or None
        self.cli_items = []  # the settings items that -s and -t add, in order

    def add(self, path, data, mode=0o644):
        self.files[path] = [data, mode]

    def describe(self):
        env = "YOT_SETTINGS unset" if self.settings is None else \
            "YOT_SETTINGS=" + shlex.quote(self.settings)
        feed = f"cat {shlex.quote(self.stdin)} | " if self.stdin else ""
        return f"{feed}{env} yot {' '.join(shlex.quote(a) for a in self.args)}"


class Context:
    """What an input maker gets: the case's random generator and a way to run binary A."""

    def __init__(self, rng, binary_a, scratch, timeout):
        self.rng = rng
        self.binary_a = binary_a
        self.scratch = scratch
        self.timeout = timeout

    def run_a(self, files, args, settings):
        """Runs binary A on files in a scratch folder; returns (result, {path: bytes})."""
        d = os.path.join(self.scratch, "maker")
        shutil.rmtree(d, ignore_errors=True)
        os.makedirs(d)
        for path, data in files.items():
            os.makedirs(os.path.dirname(os.path.join(d, path)), exist_ok=True)
            with open(os.path.join(d, path), "wb") as f:
                f.write(data)
        res = run_binary(self.binary_a, d, args, settings, self.timeout)
        out = {}
        for root, _, names in os.walk(d):
            for n in names:
                p = os.path.join(root, n)
                with open(p, "rb") as f:
                    out[os.path.relpath(p, d)] = f.read()
        shutil.rmtree(d, ignore_errors=True)
        return res, out


def true_name(name):
    """yot's 8.3 form of a name: 8 characters of base, 3 of extension."""
    last = re.split(r"[\\]", name)[-1]
    base, dot, rest = last.partition(".")
    return base[:8] + (dot + rest.split(".")[0][:3] if dot else "")


def input_name(rng):
    return pick(rng, INPUT_NAMES)


# ---- input makers -----------------------------------------------------------------------------


def make_text(ctx, case):
    r = ctx.rng
    case.inp = input_name(r)
    case.add(case.inp, gen_text(r, pick_size(r)))


# Characters that GB2312 lacks, for UTF-8 text: traditional, emoji, accented Latin, U+00B7/U+2014.
NOT_GB2312 = "說話時間😀çñ\u00b7\u2014\ufeff"


def make_utf8(ctx, case):
    """Generated text in UTF-8: a BOM now and then, characters without a GB2312 form, and
    now and then a byte that makes it no UTF-8 (then it is GB text)."""
    r = ctx.rng
    case.inp = input_name(r)
    text = gen_text(r, min(pick_size(r), 65536), clean=True).decode("gb2312", "ignore")
    chars = list(text)
    for _ in range(r.choice((0, 0, 1, 3, 10))):
        chars.insert(r.randint(0, len(chars)), r.choice(NOT_GB2312))
    data = ("\ufeff" if r.random() < 0.1 else "").encode() + "".join(chars).encode("utf-8")
    if r.random() < 0.08:
        at = r.randint(0, len(data))
        data = data[:at] + r.choice((b"\xff", b"\xc0\xaf", b"\xed\xa0\x80", b"\xe4\xb8")) + data[at:]
    if r.random() < 0.1:
        case.forced.append(r.choice(("in_over=1 in_state=IN_UTF8", "in_over=1 in_state=6")))
    case.add(case.inp, data)


def make_hz(ctx, case):
    r = ctx.rng
    case.inp = input_name(r)
    size = pick_size(r)
    eol = pick(r, [(b"\r\n", 6), (b"\n", 4)])
    width = pick(r, [(None, 3), (r.randint(20, 78), 6), (r.randint(8, 20), 1)])

    def encode(n):
        text = gen_text(r, n, flavour=pick(r, [("chinese", 6), ("mixed", 4)]),
                         ctl=pick(r, [("none", 8), ("low", 1), ("mid", 1)]), eol=eol)
        return hz_encode(r, text, soft_eol=eol, width=width, keep_raw=r.random() < 0.1)

    data = tile(r, encode(65536), size) if size > 65536 else encode(size)
    if r.random() < 0.35:
        kinds = r.sample(HZ_DAMAGE, r.randint(1, 3))
        for k in kinds:
            data = globals()["damage_" + k](r, data)
        case.notes.append("damaged HZ: " + ",".join(kinds))
    if r.random() < 0.12:
        case.forced.append(r.choice(("in_over=1 in_state=IN_HZ", "in_over=1 in_state=2")))
    case.add(case.inp, data)


def make_uue_text_gnu(ctx, case):
    r = ctx.rng
    case.inp = input_name(r)
    eol = b"\n" if r.random() < 0.8 else b"\r\n"
    text = gen_text(r, pick_size(r), ctl=pick(r, [("none", 8), ("low", 1), ("mid", 1)]))
    name = r.choice((b"notes.txt", b"gb.txt", b"x", b"LETTER.GB"))
    data = mail_text(r, eol, True) + gnu_uue(r, text, name, eol) + mail_text(r, eol, False)
    case.begin_names.append(name.decode())
    case.add(case.inp, data)


def make_uue_text_yot(ctx, case):
    r = ctx.rng
    case.inp = input_name(r)
    src = r.choice(("t.txt", "letter.gb", "LONGNAME.TEXT", "x"))
    text = gen_text(r, pick_size(r), ctl=pick(r, [("none", 8), ("low", 1), ("mid", 1)]))
    settings = r.choice(("out_over=1 state=OUT_UUE_GB", "out_over=1 state=OUT_UUE_GB",
                         "out_over=1 state=OUT_UUE_GB_FULL", "out_over=1 state=1 punch=1"))
    if r.random() < 0.2:
        settings += f" uue_size={r.choice((1, 3, 45, 62, 63))}"
    res, out = ctx.run_a({src: text}, [src], settings)
    made = out.get(src.split(".")[0] + ".ug0")
    if made is None:
        case.notes.append(f"maker: A made no .ug0 (status {res['status']}); GNU style used")
        made = gnu_uue(r, text, src.encode())
    case.begin_names.append(true_name(src))
    case.add(case.inp, mail_text(r, b"\r\n", True) + made + mail_text(r, b"\r\n", False))


def binary_payload(rng, size, both=True):
    """Random bytes; with both, holding 0x00-0x06 and 0x0E-0x1F bytes (a binary)."""
    x = rng.random()
    if x < 0.75:
        data = bytearray(rng.randbytes(size))
    elif x < 0.85:  # text-like with a few control bytes
        data = bytearray(gen_text(rng, size, ctl="none", clean=True))
    elif x < 0.92:
        data = bytearray(bytes(size))
    else:
        data = bytearray(bytes(rng.randint(0x80, 0xFF) for _ in range(min(size, 5000))))
    if both and size >= 2:
        data[rng.randrange(len(data))] = rng.randint(0x00, 0x06)
        data[rng.randrange(len(data))] = rng.randint(0x0E, 0x1F)
    elif not both:
        drop = rng.choice((range(0x00, 0x07), range(0x0E, 0x20)))
        table = bytes(b if b not in drop else 0x41 for b in range(256))
        data = bytearray(bytes(data).translate(table))
    return bytes(data)


def uuencoded_binary(ctx, size=None, both=None):
    """(bytes, begin name, notes): a uuencoded binary in GNU style or yot's own."""
    r = ctx.rng
    size = pick_size(r) if size is None else size
    both = r.random() < 0.8 if both is None else both
    payload = binary_payload(r, size, both)
    notes = ["payload " + ("with" if both else "without") + " both control classes"]
    if r.random() < 0.5:
        name = r.choice(BEGIN_NAMES)
        eol = b"\n" if r.random() < 0.85 else b"\r\n"
        data = gnu_uue(r, payload, name.encode(), eol)
        notes.append("GNU style")
    else:
        name = r.choice(BEGIN_NAMES)
        res, out = ctx.run_a({name: payload}, [name],
                             r.choice((None, None, "uue_size=45", f"uue_size={r.randint(1, 63)}")))
        base = name.split(".")[0]
        data = out.get(base + ".uu0")
        if data is None:
            data = gnu_uue(r, payload, name.encode())
            notes.append(f"maker: A made no .uu0 (status {res['status']}); GNU style used")
        else:
            name = true_name(name)  # the begin line holds the 8.3 form
            notes.append("yot style")
    if r.random() < 0.4:
        eol = b"\r\n" if data.count(b"\r\n") > 0 else b"\n"
        data = mail_text(r, eol, True) + data + mail_text(r, eol, False)
    return data, name, notes, payload


def make_uue_binary(ctx, case):
    r = ctx.rng
    case.inp = input_name(r)
    data, name, notes, payload = uuencoded_binary(ctx)
    case.begin_names.append(name)
    case.notes += notes
    case.add(case.inp, data)
    if r.random() < 0.15 and name != case.inp:
        case.add(name, payload if r.random() < 0.5 else b"old file\n")  # the output exists
        case.notes.append("decoded name exists")


def make_uue_truncated(ctx, case):
    r = ctx.rng
    case.inp = input_name(r)
    if r.random() < 0.5:
        data, name, notes, _ = uuencoded_binary(ctx)
        case.notes += notes
        case.begin_names.append(name)
    else:
        text = gen_text(r, pick_size(r), ctl="none")
        data = gnu_uue(r, text, b"notes.txt")
        case.notes.append("GB text")
    lines = data.splitlines(keepends=True)
    cut = r.randint(0, len(lines))
    data = b"".join(lines[:cut])
    if r.random() < 0.25 and cut < len(lines):
        data += lines[cut][:r.randint(0, len(lines[cut]))]  # cut inside a line
    case.notes.append(f"cut after {cut} of {len(lines)} lines")
    case.add(case.inp, data)


def make_split(ctx, case):
    """A split set made by A with u_limit, then used whole or with a piece missing."""
    r = ctx.rng
    base = r.choice(("big", "archive", "a.b", "LONGNAME123", "x"))
    stem = base.split(".")[0]
    n_line = pick(r, [(r.choice((3, 4, 5, 6, 8, 10, 20)), 14), (r.choice((0, 1, 2)), 3),
                      (r.choice((-1, 100, 32767)), 1)])
    per = 57 if r.random() < 0.8 else r.randint(1, 63)
    as_text = r.random() < 0.25
    sections = max(1, n_line - 2)
    if r.random() < 0.85:
        size = r.randint(0, per * sections * r.randint(1, 15))
    else:
        size = pick_size(r)
    if as_text:
        src = base + ".txt"
        payload = gen_text(r, size, ctl="none")
        settings = "out_over=1 state=OUT_UUE_GB "
        ext = ".ug"
    else:
        src = base + ".dat"
        payload = binary_payload(r, size, both=r.random() < 0.85)
        settings = ""
        ext = ".uu"
    settings += f"u_limit={r.choice((1, 1, 1, 2, 255))} uue_line={n_line}"
    if per != 57:
        settings += f" uue_size={per}"
    res, out = ctx.run_a({src: payload}, [src], settings)
    made = sorted(p for p in out if p.startswith(stem + ext))
    case.notes.append(f"made by A with '{settings}': {len(made)} file(s)")
    if not made:
        case.notes.append(f"maker: A made no sections (status {res['status']})")
        case.inp = src
        case.add(src, payload)
        return
    for p in made:
        case.add(p, out[p])
    case.inp = made[0]
    case.begin_names.append(src)
    variant = pick(r, SPLIT_VARIANTS)
    case.notes.append("variant " + variant)
    if variant == "with_original":
        case.add(src, payload)
    elif variant == "later_alone" and len(made) > 1:
        keep = r.choice(made[1:])
        for p in made:
            if p != keep:
                del case.files[p]
        case.inp = keep
    elif variant == "missing" and len(made) > 1:
        del case.files[r.choice(made[1:])]
    elif variant == "renamed" and len(made) > 1:
        old = r.choice(made[1:])
        new = r.choice((old.upper(), old + ".bak", stem + "2" + ext + "1", old[:-1] + "z"))
        case.files[new] = case.files.pop(old)
        case.notes.append(f"{old} renamed {new}")
    elif variant == "damaged":
        p = r.choice(made)
        lines = case.files[p][0].splitlines(keepends=True)
        if lines:
            i = r.randrange(len(lines))
            lines[i] = r.choice((b"", b"garbage line\r\n", lines[i][:len(lines[i]) // 2],
                                 b"`\r\n", b"end\r\n", lines[i] * 2))
            case.files[p][0] = b"".join(lines)
            case.notes.append(f"{p} line {i} damaged")
    elif variant == "extra_after":
        last = made[-1]
        nxt = last[:-1] + ("a" if last[-1] == "9" else chr(ord(last[-1]) + 1))
        case.add(nxt, r.choice((b"not a section\r\n", out[made[0]], uu_line(b"abc") + b"\r\n")))
        case.notes.append(f"extra file {nxt}")
    elif variant == "first_only":
        for p in made[1:]:
            del case.files[p]
    elif variant == "later_as_output" and len(made) > 1:
        case.form_weights = [("two_named", 1)]
        case.notes.append("output named as a later section")
    if variant not in ("later_as_output",) and case.form_weights is None:
        case.form_weights = [("one", 6), ("one_old_outputs", 2), ("two_new", 2), ("dashes", 1)]


def make_binary(ctx, case):
    r = ctx.rng
    case.inp = pick(r, INPUT_NAMES + [("prog.exe", 4), ("archive.zip", 2), ("a.out", 2)])
    size = pick_size(r)
    x = r.random()
    if x < 0.75:
        data = binary_payload(r, size, both=True)
    elif x < 0.85:
        data = binary_payload(r, size, both=False)
        case.notes.append("one control class only")
    elif x < 0.92:
        data = (b"MZ" + bytes(30) + b"\x1f" * 4 + r.randbytes(size))[:max(size, 40)]
        case.notes.append("exe-like")
    else:
        data = gen_text(r, size, ctl="both")
        case.notes.append("text with both control classes")
    case.add(case.inp, data)


# ---- near-misses ------------------------------------------------------------------------------


def near_payload(ctx):
    r = ctx.rng
    size = pick(r, [(r.randint(0, 300), 6), (r.randint(300, 3000), 3), (pick_size(r), 1)])
    if r.random() < 0.6:
        return binary_payload(r, size, both=True)
    return gen_text(r, size, ctl="none")


def near_begin_then_text(ctx, case):
    r = ctx.rng
    lines = uu_lines(near_payload(ctx))
    return [b"begin 644 x.bin", r.choice((b"this is not data", b"", b"M", b"begin 644 y.bin"))] + \
        lines + [b"`", b"end"]


def near_zero_before_begin(ctx, case):
    r = ctx.rng
    return [r.choice((b"`", b" ", b"")), b"begin 644 z.bin"] + uu_lines(near_payload(ctx)) + \
        [b"`", b"end"]


def near_data_before_begin(ctx, case):
    return [uu_line(ctx.rng.randbytes(45)), b"begin 644 d.bin"] + uu_lines(near_payload(ctx)) + \
        [b"`", b"end"]


ODD_NAMES = [b"../x", b"/etc/x", b"C:\\x", b"C:x", b"a b", b"name with spaces.txt", b".", b"..",
             b"", b"sub/x", b"x\\y\\z", b"x/", b"-x", b"~", b"name\t", b"CON", b"*", b"a:b",
             b"\xb0\xa1.txt", b"UPPER.BIN", b"x.hz", b"in.txt"]


def near_odd_name(ctx, case):
    r = ctx.rng
    x = r.random()
    if x < 0.12:
        name = bytes(r.choice(b"abcdefgh") for _ in range(r.randint(100, 300)))
    elif x < 0.25:
        name = case.inp.encode()  # the input itself
        case.notes.append("begin line names the input")
    elif x < 0.3:
        name = os.path.basename(case.inp).encode()
    else:
        name = r.choice(ODD_NAMES)
    mode = r.choice((b"644 ", b"644 ", b"644  ", b"644\t", b"0 ", b""))
    begin = b"begin " + mode + name
    if r.random() < 0.1:
        begin += b" extra words"
    case.begin_names.append(os.path.basename(name.decode("latin-1")) or "x")
    return [begin] + uu_lines(near_payload(ctx)) + [b"`", b"end"]


def near_two_begins(ctx, case):
    return [b"begin 644 first.bin", b"begin 644 second.bin"] + uu_lines(near_payload(ctx)) + \
        [b"`", b"end"]


def near_no_terminator(ctx, case):
    lines = [b"begin 644 e.bin"] + uu_lines(near_payload(ctx))
    return lines + ctx.rng.choice(([b"end"], [], [b"trailing text"], [b"`"]))


def near_big_count(ctx, case):
    r = ctx.rng
    lines = [b"begin 644 big.bin"] + uu_lines(near_payload(ctx))
    bad = bytes((r.choice(b"hijz~\x7f\xff"),)) + \
        bytes(r.choice(b"!#$%ABC") for _ in range(r.randint(0, 120)))
    return insert_line(r, lines, bad, 1) + [b"`", b"end"]


def near_long_line(ctx, case):
    r = ctx.rng
    lines = [b"begin 644 long.bin"] + uu_lines(near_payload(ctx), per_line=r.choice((63, 72, 90)))
    return lines + [b"`", b"end"]


def near_cr_only(ctx, case):
    lines = [b"begin 644 cr.bin"] + uu_lines(near_payload(ctx)) + [b"`", b"end"]
    case.notes.append("CR line ends")
    return [b"\r".join(lines) + b"\r"]


def near_later_section(ctx, case):
    r = ctx.rng
    lines = uu_lines(near_payload(ctx))
    if r.random() < 0.5 and len(lines) > 1:
        lines[1] = uu_line(r.randbytes(30))  # different counts at the start
    return lines + [b"`", b"end"]


def near_begin_no_name(ctx, case):
    r = ctx.rng
    return [r.choice((b"begin 644", b"begin 644 ", b"begin ", b"begin", b"begin  644   n.bin",
                      b"Begin 644 c.bin", b"begin 644 n.bin\r"))] + \
        uu_lines(near_payload(ctx)) + [b"`", b"end"]


def near_table_block(ctx, case):
    r = ctx.rng
    alpha1 = b"`!\"#$%&'()*+,-./0123456789:;<=>?"
    alpha2 = b"@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
    head = r.choice(([b"table", b"not alphabet"], [b"table", alpha1, b"no"], [b"table"],
                     [b"table", alpha1, alpha2], [b"tablet", alpha1, alpha2], [alpha1, alpha2]))
    text = gen_text(r, r.randint(0, 2000), ctl="none")
    return [b"a line before"] + head + [b"begin 644 t.txt"] + uu_lines(text) + [b"`", b"end"]


def near_hz_threshold(ctx, case):
    r = ctx.rng
    opens = r.choice((4, 5, 5, 6, 255, 256, 257))
    closes = r.choice((0, 1, 2, 2, 3))
    softs = r.choice((0, 2, 3, 3))
    parts = [b"~{" + gb_pair(r, 0xB0, 0xF7).translate(MASK7) for _ in range(opens)]
    parts += [b"~}"] * closes + [b"~\n"] * softs
    r.shuffle(parts)
    case.notes.append(f"{opens} '~{{', {closes} '~}}', {softs} soft breaks")
    return [b" text ".join(parts)]


def insert_line(rng, lines, line, lo=0):
    i = rng.randint(min(lo, len(lines)), len(lines))
    return lines[:i] + [line] + lines[i:]


# near_NAME(ctx, case) returns the lines of the input (joined with the case's line end).
NEAR_MISSES = [("begin_then_text", 3), ("zero_before_begin", 2), ("data_before_begin", 2),
               ("odd_name", 6), ("two_begins", 1.5), ("no_terminator", 2), ("big_count", 2),
               ("long_line", 1.5), ("cr_only", 1), ("later_section", 2), ("begin_no_name", 2),
               ("table_block", 1.5), ("hz_threshold", 1.5)]


def make_near_miss(ctx, case):
    r = ctx.rng
    case.inp = input_name(r)
    kind = pick(r, NEAR_MISSES)
    case.notes.append("near miss " + kind)
    lines = globals()["near_" + kind](ctx, case)
    eol = b"\n" if r.random() < 0.7 else b"\r\n"
    data = eol.join(lines) + (eol if r.random() < 0.9 else b"")
    if r.random() < 0.25:
        data = mail_text(r, eol, True) + data + mail_text(r, eol, False)
    case.add(case.inp, data)


# ---- settings -------------------------------------------------------------------------------


def setting_value(rng, s):
    x = rng.random()
    if x < 0.55:
        v = rng.choice(s.edges)
    elif x < 0.8:
        v = rng.randint(*s.small)
    else:
        v = rng.randint(s.low, s.high)
    return v


def render_value(rng, s, v):
    x = rng.random()
    if s.names and v in s.names and x < 0.5:
        return s.names[v]
    if x < 0.62 and v >= 0:
        return rng.choice(("0x%x", "0x%X", "0X%x", "0x%02x")) % v
    if x < 0.64 and v >= 0:
        return "0" + str(v)
    if x < 0.65 and v < 0:
        return "-0x%x" % -v
    return str(v)


def make_settings(rng, case):
    """YOT_SETTINGS for the case (None: unset) and the output mode it asks for."""
    x = rng.random()
    if x < 0.22 and not case.forced:
        case.settings, case.mode = None, "auto"
        return
    if x < 0.25 and not case.forced:
        case.settings, case.mode = "", "auto"
        return
    k = pick(rng, [(0, 10), (rng.randint(1, 3), 55), (rng.randint(4, 8), 28), (len(SETTINGS), 7)])
    chosen = rng.sample(SETTINGS, k)
    for name in FAVOURED.get(case.category, []):
        if rng.random() < 0.4 and SETTING_BY_NAME[name] not in chosen:
            chosen.append(SETTING_BY_NAME[name])
    rng.shuffle(chosen)
    values = {}
    items = []
    for s in chosen:
        v = setting_value(rng, s)
        values[s.name] = v
        items.append(f"{s.name}={render_value(rng, s, v)}")
    if rng.random() < 0.18:
        p = rng.choice(IN_PRESETS)
        items.append(p)
    if rng.random() < 0.4:
        p = rng.choice(OUT_PRESETS)
        items.append(p)
    if rng.random() < 0.05 and items:
        # a repeated name: the last one wins
        s = rng.choice(chosen) if chosen else SETTING_BY_NAME["old"]
        items.insert(rng.randint(0, len(items)), f"{s.name}={setting_value(rng, s)}")
    items += case.forced
    bad = rng.random() < 0.04
    if bad:
        items.insert(rng.randint(0, len(items)), rng.choice(BAD_SETTINGS))
    seps = [" ", " ", ",", ", ", "\t", "  ", " ,"]
    text = ""
    for i, item in enumerate(items):
        text += (rng.choice(seps) if i else ("" if rng.random() < 0.9 else rng.choice(seps))) + item
    if rng.random() < 0.05:
        text += rng.choice(seps)
    case.settings = text
    case.mode = "bad setting" if bad else effective_mode(text)


def effective_mode(text):
    """The output mode that the items ask for (the last of repeated names wins)."""
    out_over, state = 0, 6
    for item in re.split(r"[ \t,]+", text):
        name, _, value = item.partition("=")
        if name not in ("out_over", "state"):
            continue
        s = SETTING_BY_NAME[name]
        named = {v: k for k, v in s.names.items()}
        if value in named:
            v = named[value]
        else:
            try:
                v = int(value, 0) if not re.fullmatch(r"0\d+", value) else int(value, 10)
            except ValueError:
                continue
        if name == "out_over":
            out_over = v
        else:
            state = v
    return OUT_STATE_NAMES.get(state, str(state)) if out_over else "auto"


# ---- argument forms -------------------------------------------------------------------------


def output_candidates(case):
    """The names a one-name run may write: the derived extensions and the begin-line names."""
    d, _, last = case.inp.rpartition("/")
    stem = last.split(".")[0]
    pre = d + "/" if d else ""
    names = [pre + stem + e for e in (".hz", ".uu0", ".gb", ".ug0", ".dec", ".uu1")]
    names += [pre + n for n in case.begin_names if n and "/" not in n]
    return [n for n in names if n != case.inp and os.path.basename(n) not in ("", ".", "..")
            and len(os.path.basename(n).encode()) < 200]


def old_file(rng):
    data = rng.choice((b"old output\r\n", b"", b"\x00\x01old", b"x" * 100))
    mode = pick(rng, [(0o644, 6), (0o444, 2), (0o600, 1), (0o755, 1), (0o400, 0.5)])
    return data, mode


def args_one(rng, case):
    return [case.inp]


def args_one_old_outputs(rng, case):
    cands = output_candidates(case)
    for n in rng.sample(cands, rng.randint(1, len(cands))) if cands else []:
        if n not in case.files:
            case.add(n, *old_file(rng))
    return [case.inp]


def args_two_new(rng, case):
    return [case.inp, rng.choice(OUT_NAMES)]


def args_two_existing(rng, case):
    others = [p for p in case.files if p != case.inp]
    if others and rng.random() < 0.4:
        return [case.inp, rng.choice(others)]
    out = rng.choice(OUT_NAMES)
    case.add(out, *old_file(rng))
    return [case.inp, out]


def args_two_readonly(rng, case):
    out = rng.choice(OUT_NAMES)
    case.add(out, b"read-only old output\r\n", rng.choice((0o444, 0o400, 0o000)))
    return [case.inp, out]


def args_two_same(rng, case):
    return [case.inp, case.inp]


def args_two_subdir(rng, case):
    if rng.random() < 0.7:
        case.dirs.add("outdir")
        return [case.inp, "outdir/" + rng.choice(OUT_NAMES)]
    return [case.inp, "nosuchdir/out.hz"]


def args_two_dir(rng, case):
    case.dirs.add("outdir")
    return [case.inp, rng.choice(("outdir", "outdir/", ".", ".."))]


def args_two_named(rng, case):
    """The output named as one of the other starting files (a later section, say)."""
    others = sorted(p for p in case.files if p != case.inp)
    return [case.inp, rng.choice(others) if others else "out"]


def args_dashes(rng, case):
    names = [case.inp] + ([rng.choice(OUT_NAMES)] if rng.random() < 0.4 else [])
    dashes = ["-", "--", "-o", "-t", "-x", "--help", "-v", "-o" + rng.choice(OUT_NAMES), "-1"]
    args = list(names)
    for _ in range(rng.randint(1, 3)):
        args.insert(rng.randint(0, len(args)), rng.choice(dashes))
    return args


def args_none(rng, case):
    return []


def args_only_dashes(rng, case):
    return rng.choice((["-h"], ["-", "--"], ["-" + case.inp]))


def args_three(rng, case):
    return [case.inp, "a.out", rng.choice(("b.out", case.inp, "a.out"))]


def args_missing_input(rng, case):
    return [rng.choice(("missing.txt", case.inp + "x", "sub/missing"))] + \
        ([rng.choice(OUT_NAMES)] if rng.random() < 0.3 else [])


def option_settings(rng):
    """Options that set settings, as argument groups: -s items (valid, now and then a bad one)
    and -t modes; and the settings items they stand for."""
    groups, items = [], []
    for _ in range(pick(rng, [(0, 3), (1, 4), (2, 2), (3, 1)])):
        if rng.random() < 0.35:
            mode = rng.choice(list(TO_MODES) + (["utf9"] if rng.random() < 0.1 else []))
            groups.append(rng.choice((["-t", mode], ["-t" + mode], ["--to=" + mode], ["--to", mode])))
            items.append(f"out_over=1 state={TO_MODES.get(mode, 6)}")
            continue
        if rng.random() < 0.05:
            item = rng.choice(BAD_SETTINGS + ["old=1,fix=1", ""])
        else:
            st = rng.choice(SETTINGS)
            item = f"{st.name}={render_value(rng, st, setting_value(rng, st))}"
        groups.append(rng.choice((["-s", item], ["-s" + item], ["--set=" + item], ["--set", item])))
        items.append(item)
    return groups, items


def args_options(rng, case):
    """The names with options: -o before or after the input, -s, -t, -q, --, long forms."""
    out = rng.choice(OUT_NAMES) if rng.random() < 0.6 else None
    args = [case.inp]
    if out and rng.random() < 0.5:
        args.append(out)
        out = None
    if rng.random() < 0.15:
        args.insert(0, "--")
    groups, case.cli_items = option_settings(rng)
    if out:
        groups.append(rng.choice((["-o", out], ["-o" + out], ["--output=" + out], ["--output", out])))
    if rng.random() < 0.4:
        groups.append([rng.choice(("-q", "--quiet"))])
    if rng.random() < 0.03:
        groups.append([rng.choice(("-h", "-V", "--help", "--version", "-z", "--quiet=1"))])
    if rng.random() < 0.15:
        groups.append([rng.choice(("-x", "--exact"))])
    for g in groups:
        # options stand anywhere before "--"
        at = rng.randint(0, args.index("--") if "--" in args else len(args))
        args[at:at] = g
    return args


def args_stdin(rng, case):
    """The input on standard input, through a pipe: "-" or /dev/stdin."""
    case.stdin = case.inp
    inp = "-" if rng.random() < 0.85 else "/dev/stdin"
    return rng.choice(([inp, "-"], [inp], [inp, rng.choice(OUT_NAMES)],
                       ["-o", rng.choice(OUT_NAMES), inp], ["-q", inp, "-"]))


def args_to_stdout(rng, case):
    """The output on standard output (a pipe): "-" or /dev/stdout."""
    return [case.inp, rng.choice(("-", "-", "/dev/stdout"))]


# ---- a whole case -----------------------------------------------------------------------------


def make_case(number, seed, only, ctx_factory):
    rng = random.Random(f"{seed}:{number}")
    category = pick(rng, INPUT_MAKERS)
    if only:
        category = only
    case = Case(number, category)
    ctx = ctx_factory(rng)
    maker = globals()["make_" + category]
    maker(ctx, case)
    forms = case.form_weights or ARG_FORMS
    case.form = pick(rng, forms)
    case.args = globals()["args_" + case.form](rng, case)
    make_settings(rng, case)
    if case.cli_items and case.mode != "bad setting":
        case.mode = effective_mode(" ".join([case.settings or ""] + case.cli_items))
    return case


# ---------------------------------------------------------------------------------------------
# Running and comparing
# ---------------------------------------------------------------------------------------------


def environment(settings):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C"}
    if settings is not None:
        env["YOT_SETTINGS"] = settings
    return env


def run_binary(binary, cwd, args, settings, timeout, stdin=None):
    """Runs binary in cwd; stdin is a file there fed through a pipe, or None for /dev/null."""
    t0 = time.monotonic()
    feed = {"stdin": subprocess.DEVNULL}
    if stdin is not None:
        with open(os.path.join(cwd, stdin), "rb") as f:
            feed = {"input": f.read()}
    try:
        p = subprocess.run(["yot"] + args, executable=binary, cwd=cwd, env=environment(settings),
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout, **feed)
        return {"status": p.returncode, "stdout": p.stdout, "stderr": p.stderr,
                "timeout": False, "seconds": time.monotonic() - t0}
    except subprocess.TimeoutExpired as e:
        return {"status": None, "stdout": e.stdout or b"", "stderr": e.stderr or b"",
                "timeout": True, "seconds": time.monotonic() - t0}


def write_start(case, root):
    """The case's starting files in root/w."""
    w = os.path.join(root, "w")
    os.makedirs(w)
    for d in sorted(case.dirs):
        os.makedirs(os.path.join(w, d), exist_ok=True)
    for path, (data, mode) in case.files.items():
        full = os.path.join(w, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)
        os.chmod(full, mode)
    return w


def snapshot(root):
    """{name: (kind, permission bits, sha256 or link target, size)} of everything under root;
    names are relative to root/w ("../x" for what stands beside w); the random part of yot's
    temporary names is masked."""
    out = {}
    temps = []
    for dirpath, dirnames, filenames in os.walk(root):
        for n in dirnames + filenames:
            full = os.path.join(dirpath, n)
            rel = os.path.relpath(full, os.path.join(root, "w"))
            if rel == ".":
                continue
            st = os.lstat(full)
            if stat.S_ISDIR(st.st_mode):
                entry = ("dir", stat.S_IMODE(st.st_mode), "", 0)
            elif stat.S_ISLNK(st.st_mode):
                entry = ("link", 0, os.readlink(full), 0)
            elif stat.S_ISREG(st.st_mode):
                entry = ("file", stat.S_IMODE(st.st_mode), sha256_file(full), st.st_size)
            else:
                entry = ("other", stat.S_IMODE(st.st_mode), "", 0)
            if TEMP_NAME.search(n):
                temps.append(rel)
                base = TEMP_NAME.sub(".yot-XXXXXX", rel)
                rel = base
                k = 1
                while rel in out:
                    rel = f"{base}#{k}"
                    k += 1
            out[rel] = entry
    return out, temps


def sha256_file(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        while True:
            b = f.read(1 << 20)
            if not b:
                break
            h.update(b)
    return h.hexdigest()


def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return i
    return min(len(a), len(b))


def compare(ra, rb, fa, fb):
    """What differs between the two sides, as short phrases."""
    diffs = []
    if ra["timeout"] or rb["timeout"]:
        diffs.append("time-out " + "/".join(s for s, r in (("A", ra), ("B", rb)) if r["timeout"]))
    if ra["status"] != rb["status"]:
        diffs.append(f"status {ra['status']} vs {rb['status']}")
    for name in ("stdout", "stderr"):
        a, b = ra[name], rb[name]
        if a != b:
            diffs.append(f"{name} (at byte {first_difference(a, b)}, {len(a)} vs {len(b)} bytes)")
    only_a = sorted(set(fa) - set(fb))
    only_b = sorted(set(fb) - set(fa))
    if only_a:
        diffs.append("only A: " + ", ".join(only_a[:4]) + (" ..." if len(only_a) > 4 else ""))
    if only_b:
        diffs.append("only B: " + ", ".join(only_b[:4]) + (" ..." if len(only_b) > 4 else ""))
    content, modes, kinds = [], [], []
    for n in sorted(set(fa) & set(fb)):
        ea, eb = fa[n], fb[n]
        if ea[0] != eb[0]:
            kinds.append(n)
        elif ea[2] != eb[2]:
            content.append(f"{n} ({ea[3]} vs {eb[3]} bytes)")
        if ea[1] != eb[1]:
            modes.append(f"{n} ({ea[1]:o} vs {eb[1]:o})")
    if kinds:
        diffs.append("kind: " + ", ".join(kinds[:4]))
    if content:
        diffs.append("content: " + ", ".join(content[:4]) + (" ..." if len(content) > 4 else ""))
    if modes:
        diffs.append("mode: " + ", ".join(modes[:4]))
    return diffs


VALUED_OPTIONS = ("-o", "-s", "-t", "--output", "--set", "--to")
STDOUT_NAMES = ("-", "/dev/stdout", "/dev/fd/1", "/proc/self/fd/1")


def command_names(args):
    """The names of an argument list and the value of -o, read as yot reads them."""
    names, output, names_only, i = [], None, False, 0
    while i < len(args):
        a = args[i]
        if names_only or len(a) < 2 or not a.startswith("-"):
            names.append(a)
        elif a == "--":
            names_only = True
        elif a in VALUED_OPTIONS:
            if a in ("-o", "--output") and i + 1 < len(args):
                output = args[i + 1]
            i += 1
        elif a.startswith("--output="):
            output = a[len("--output="):]
        elif a.startswith("-o"):
            output = a[2:]
        i += 1
    return names, output


def outputs_named(case):
    """The typed output names of the case (none in the one-name form)."""
    names, output = command_names(case.args)
    return [output] if output is not None else names[1:2]


def to_stdout(case):
    """Whether the case's output is standard output: its data there, its messages on stderr."""
    names, _ = command_names(case.args)
    outs = outputs_named(case)
    # With one name, standard input (a pipe, when a file is fed) goes to standard output.
    return outs[0] in STDOUT_NAMES if outs else names == ["-"] or (case.stdin and names == ["/dev/stdin"])


BANNER = b"           YOT program"


def messages(case, res):
    """The stream that holds a side's messages: stdout, but stderr when stdout holds the data."""
    data_out = to_stdout(case) and not res["stdout"].startswith(BANNER)
    return res["stderr"] if data_out else res["stdout"]


def observations(case, res, files, temps, start):
    """Odd things one side did: (tag, detail)."""
    obs = []
    if res["timeout"]:
        obs.append(("time-out", ""))
    elif res["status"] < 0:
        obs.append(("crash", f"signal {-res['status']}"))
    elif res["status"] not in (0, 1):
        obs.append(("exit status not 0 or 1", str(res["status"])))
    # Reasons, notes and hints ("yot: ...") belong on stderr, and so does everything when the
    # output is standard output.
    odd = [ln for ln in res["stderr"].splitlines() if not ln.startswith(b"yot: ")]
    if odd and not to_stdout(case):
        obs.append(("stderr output", repr(res["stderr"][:80])[2:-1]))
    if temps:
        obs.append(("temporary file left", ", ".join(temps[:3])))
    changed = [n for n, e in start.items() if files.get(n) != e]
    if res["status"] not in (0, None) and changed:
        obs.append(("failed run changed a starting file",
                    ", ".join(changed[:3]) + " (" + last_message(messages(case, res)) + ")"))
    if case.inp in changed and case.inp not in outputs_named(case):
        obs.append(("input changed", case.inp))
    return obs


def last_message(stdout):
    """The last line after the banner, but a reason line ("yot: NAME: REASON")."""
    lines = [ln for ln in stdout.rstrip(b"\n").split(b"\n") if not ln.startswith(b"yot: ")]
    return lines[-1].decode("latin-1")[:100] if len(lines) > 3 else ""


SECTION_HEADING = re.compile(rb"\r\nuuencoded file.*, section .:\r\n")
HEADER = re.compile(rb"\r\nHere is a (.{1,40}?) converted from (.{1,30}?)\.\r\n")


def outcome(case, res, files, start, sroot):
    """What side A did, in a few words: the message of a failed run, or what it wrote."""
    if res["timeout"]:
        return "time-out"
    msgs = messages(case, res)
    if b"Usage of YOT" in msgs:
        return f"status {res['status']}: usage"
    if res["status"] != 0:
        msg = last_message(msgs)
        return f"status {res['status']}: " + (msg.split(":")[0] if msg else "usage")
    heads = []
    if msgs is not res["stdout"]:
        heads.append(res["stdout"][:100])
    written = [n for n, e in files.items() if e[0] == "file" and start.get(n) != e]
    for n in written:
        with open(os.path.join(sroot, "w", n), "rb") as f:
            heads.append(f.read(100))
    if not heads:
        return "no file written" if len(msgs.split(b"\n")) <= 4 else \
            "message: " + last_message(msgs).split(":")[0]
    kinds = set()
    for head in heads:
        m = HEADER.match(head)
        if m:
            kinds.add(f"{m.group(1).decode()} from {m.group(2).decode()}")
        elif not SECTION_HEADING.match(head):
            kinds.add("decoded data")
    return " + ".join(sorted(kinds)) or "later sections only"


class Worker:
    """Per-process state of a pool worker."""
    cfg = None


def worker_init(cfg):
    Worker.cfg = cfg


def run_case(number):
    cfg = Worker.cfg
    root = tempfile.mkdtemp(prefix=f"c{number}-", dir=cfg["tmp"])
    try:
        return run_case_in(number, root, cfg)
    finally:
        shutil.rmtree(root, ignore_errors=True)


def run_case_in(number, root, cfg):
    t0 = time.monotonic()
    case = make_case(number, cfg["seed"], cfg["only"],
                     lambda rng: Context(rng, cfg["old"], root, cfg["timeout"]))
    sides = {}
    for side, binary in (("A", cfg["old"]), ("B", cfg["new"])):
        sroot = os.path.join(root, side)
        w = write_start(case, sroot)
        if side == "A":
            start, _ = snapshot(sroot)
        res = run_binary(binary, w, case.args, case.settings, cfg["timeout"], case.stdin)
        files, temps = snapshot(sroot)
        sides[side] = (res, files, temps, sroot)
    (ra, fa, ta, sroot_a), (rb, fb, tb, _) = sides["A"], sides["B"]
    diffs = compare(ra, rb, fa, fb)
    result_a = outcome(case, ra, fa, start, sroot_a)
    obs_a = observations(case, ra, fa, ta, start)
    obs_b = observations(case, rb, fb, tb, start)
    kept = None
    if cfg["keep"] and (diffs or cfg["keep_all"]
                        or any(t in ("crash", "time-out") for t, _ in obs_a + obs_b)):
        kept = keep_case(cfg, case, sides, diffs)
    return {
        "number": number, "category": case.category, "mode": case.mode, "form": case.form,
        "settings": case.settings, "args": case.args, "command": case.describe(),
        "notes": case.notes, "diffs": diffs, "obs_a": obs_a, "obs_b": obs_b, "kept": kept,
        "seconds": time.monotonic() - t0, "status": ra["status"], "outcome": result_a,
    }


def keep_case(cfg, case, sides, diffs):
    d = os.path.join(cfg["keep"], f"case-{case.number}")
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(d)
    start_root = os.path.join(d, "start-root")
    write_start(case, start_root)
    os.rename(os.path.join(start_root, "w"), os.path.join(d, "start"))
    os.rmdir(start_root)
    for side, (res, _, _, sroot) in sides.items():
        sd = os.path.join(d, side)
        os.makedirs(sd)
        shutil.copytree(sroot, os.path.join(sd, "after"), symlinks=True)
        with open(os.path.join(sd, "stdout"), "wb") as f:
            f.write(res["stdout"])
        with open(os.path.join(sd, "stderr"), "wb") as f:
            f.write(res["stderr"])
        with open(os.path.join(sd, "status"), "w") as f:
            f.write("time-out\n" if res["timeout"] else f"{res['status']}\n")
    info = {"case": case.number, "seed": cfg["seed"], "only": cfg["only"],
            "category": case.category, "mode": case.mode, "form": case.form,
            "settings": case.settings, "args": case.args, "notes": case.notes,
            "differences": diffs, "old": cfg["old"], "new": cfg["new"]}
    with open(os.path.join(d, "case.json"), "w") as f:
        json.dump(info, f, indent=1)
    with open(os.path.join(d, "command.txt"), "w") as f:
        f.write("cd start && " + case.describe() + ("" if case.stdin else " </dev/null") + "\n")
    # env's options come before its assignments: -i first, then YOT_SETTINGS.
    env = "env -i" if case.settings is None else "env -i YOT_SETTINGS=" + shlex.quote(case.settings)
    feed = f'cat "$here/start/"{shlex.quote(case.stdin)} | ' if case.stdin else ""
    script = f"""#!/bin/bash
# Reproduces case {case.number} (seed {cfg['seed']}): run.sh BINARY [WORKDIR]
# Copies start/ into WORKDIR/w (a new temporary folder by default) and runs BINARY there
# the way tests/diffrun.py did; the files stay for inspection.
[ $# -ge 1 ] || {{ echo "usage: $0 BINARY [WORKDIR]" >&2; exit 2; }}
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
dir=${{2:-$(mktemp -d)}}
mkdir -p "$dir/w" && cp -a "$here/start/." "$dir/w/" && cd "$dir/w" || exit 2
{feed}{env} PATH="$PATH" LC_ALL=C bash -c 'exec -a yot "$0" "$@"' "$bin" \\
    {' '.join(shlex.quote(a) for a in case.args)} {'' if case.stdin else '</dev/null'}
status=$?
echo "status $status; files in $dir/w" >&2
exit $status
"""
    with open(os.path.join(d, "run.sh"), "w") as f:
        f.write(script)
    os.chmod(os.path.join(d, "run.sh"), 0o755)
    return d


# ---------------------------------------------------------------------------------------------
# Report
# ---------------------------------------------------------------------------------------------


def table(title, rows):
    """rows: {key: Counter(cases=, same=, differ=)}."""
    width = max([len(title)] + [len(str(k)) for k in rows])
    lines = [f"  {title:<{width}}  {'cases':>6}  {'same':>6}  {'differ':>6}"]
    for k in sorted(rows, key=lambda k: (-rows[k]["cases"], str(k))):
        c = rows[k]
        lines.append(f"  {str(k):<{width}}  {c['cases']:>6}  {c['same']:>6}  {c['differ']:>6}")
    return "\n".join(lines)


def report(results, seconds, cfg, max_report):
    by_cat, by_mode, by_form = defaultdict(Counter), defaultdict(Counter), defaultdict(Counter)
    by_outcome = defaultdict(Counter)
    status = Counter()
    for r in results:
        same = not r["diffs"]
        for t, k in ((by_cat, r["category"]), (by_mode, r["mode"]), (by_form, r["form"]),
                     (by_outcome, r["outcome"])):
            t[k]["cases"] += 1
            t[k]["same" if same else "differ"] += 1
        status[r["status"]] += 1
    differing = [r for r in results if r["diffs"]]
    print(f"diffrun: old {cfg['old']}")
    print(f"         new {cfg['new']}")
    print(f"         seed {cfg['seed']}, {len(results)} cases, {cfg['jobs']} jobs"
          + (f", only {cfg['only']}" if cfg["only"] else ""))
    print()
    print(table("category", by_cat))
    print()
    print(table("output mode asked", by_mode))
    print()
    print(table("argument form", by_form))
    print()
    print(table("outcome of A", by_outcome))
    print()
    print("  exit status of A: " + ", ".join(f"{k}: {v}" for k, v in
                                             sorted(status.items(), key=lambda kv: str(kv[0]))))
    obs = defaultdict(list)
    for r in results:
        seen = set()
        for side, key in (("A", "obs_a"), ("B", "obs_b")):
            for tag, detail in r[key]:
                other = r["obs_b" if side == "A" else "obs_a"]
                who = "both" if any(t == tag for t, _ in other) else side
                if (tag, who) in seen:
                    continue
                seen.add((tag, who))
                obs[tag].append((r, who, detail))
    if obs:
        print()
        print("observations (odd behaviour, on both sides unless marked A or B):")
        for tag in sorted(obs):
            items = obs[tag]
            print(f"  {tag}: {len(items)} case(s)")
            kinds = Counter(m.group(1) for _, _, d in items
                            for m in [re.search(r"\(([^:()]*)", d)] if m)
            if len(kinds) > 1 or (kinds and len(items) > 5):
                print("    by message: " + "; ".join(f"{k} {n}" for k, n in kinds.most_common()))
            for r, who, detail in items[:5]:
                print(f"    #{r['number']} {r['category']} [{who}] {detail}: {r['command']}")
    print()
    print(f"identical: {len(results) - len(differing)} of {len(results)} cases; "
          f"differing: {len(differing)}")
    for i, r in enumerate(sorted(differing, key=lambda r: r["number"])):
        if max_report and i >= max_report:
            print(f"  ... and {len(differing) - max_report} more")
            break
        print(f"  #{r['number']} {r['category']} [{r['mode']}] {r['command']}: "
              + "; ".join(r["diffs"]) + (f"  (kept: {r['kept']})" if r["kept"] else ""))
    slow = sorted(results, key=lambda r: -r["seconds"])[:3]
    print("slowest cases: " + ", ".join(f"#{r['number']} {r['category']} {r['seconds']:.2f} s"
                                        for r in slow))
    print(f"time: {seconds:.1f} s wall")


# ---------------------------------------------------------------------------------------------
# Benchmark inputs
# ---------------------------------------------------------------------------------------------


def bench_out_name(inp, settings):
    if inp == "bin.dat":
        return "out.uu0"
    if inp == "bin.uue":
        return "out.bin"
    mode = effective_mode(settings or "")
    if mode in ("OUT_GB", "OUT_GB_FULL"):
        return "out.gb"
    if mode in ("OUT_UUE_GB", "OUT_UUE_GB_FULL"):
        return "out.ug0"
    return "out.hz"


def bench_side(binary, src, inp, args, settings, timeout, tmp):
    """Runs one side beside a link to the input; hashes and removes what it wrote."""
    root = tempfile.mkdtemp(prefix="bench-", dir=tmp)
    try:
        w = os.path.join(root, "w")
        os.makedirs(w)
        os.symlink(os.path.abspath(src), os.path.join(w, inp))
        res = run_binary(binary, w, args, settings, timeout)
        files, temps = snapshot(root)
        files.pop(inp, None)
        res["files"] = files
        res["temps"] = temps
        return res
    finally:
        shutil.rmtree(root, ignore_errors=True)


def bench_one(item):
    cfg = Worker.cfg
    label, inp, settings = item
    src = os.path.join(cfg["bench"], inp)
    args = [inp, bench_out_name(inp, settings)]
    ra = bench_side(cfg["old"], src, inp, args, settings, cfg["timeout"], cfg["tmp"])
    rb = bench_side(cfg["new"], src, inp, args, settings, cfg["timeout"], cfg["tmp"])
    diffs = compare(ra, rb, ra["files"], rb["files"])
    return {"label": label, "input": inp, "settings": settings, "args": args, "diffs": diffs,
            "a": (ra["status"], ra["seconds"], ra["files"], ra["temps"]),
            "b": (rb["status"], rb["seconds"], rb["files"], rb["temps"])}


def run_bench(cfg):
    missing = [n for n in BENCH_INPUTS if not os.path.isfile(os.path.join(cfg["bench"], n))]
    if missing:
        sys.exit(f"diffrun: {cfg['bench']} lacks {', '.join(missing)} "
                 "(make them with bench/make_inputs.py DIR MB)")
    items = [(label, inp, s) for label, s, only in BENCH_RUNS for inp in BENCH_INPUTS
             if only is None or inp in only]
    t0 = time.monotonic()
    with multiprocessing.get_context("fork").Pool(min(cfg["jobs"], len(items)), worker_init,
                                                   (cfg,)) as pool:
        results = pool.map(bench_one, items, chunksize=1)
    print(f"diffrun --bench-inputs {cfg['bench']}: old {cfg['old']}, new {cfg['new']}")
    bad = 0
    for r in results:
        (sa, ta, fa, tma), (sb, tb, fb, tmb) = r["a"], r["b"]
        outs = ", ".join(f"{n} {e[3]} B sha256 {e[2][:12]}" for n, e in sorted(fa.items())[:3])
        if len(fa) > 3:
            outs += f", ... ({len(fa)} files)"
        verdict = "same" if not r["diffs"] else "DIFFER: " + "; ".join(r["diffs"])
        bad += bool(r["diffs"])
        print(f"  {r['input']:<9} {r['label']:<9} status {sa}  A {ta:6.2f} s  B {tb:6.2f} s  "
              f"{verdict}")
        print(f"      {shlex.quote(r['settings']) if r['settings'] else '(unset)'} "
              f"yot {' '.join(r['args'])} -> {outs or 'no file'}")
        if tma or tmb:
            print(f"      temporary files left: A {tma} B {tmb}")
    print(f"identical: {len(results) - bad} of {len(results)} runs; differing: {bad}")
    print(f"time: {time.monotonic() - t0:.1f} s wall")
    return 1 if bad else 0


# ---------------------------------------------------------------------------------------------
# Main
# ---------------------------------------------------------------------------------------------


def list_tables():
    print("categories (--only):", ", ".join(f"{c} ({w})" for c, w in INPUT_MAKERS))
    print("argument forms:", ", ".join(f"{c} ({w})" for c, w in ARG_FORMS))
    print("near misses:", ", ".join(f"{c} ({w})" for c, w in NEAR_MISSES))
    print("split variants:", ", ".join(f"{c} ({w})" for c, w in SPLIT_VARIANTS))
    print("text pieces:", ", ".join(f"{c} ({w}, {g})" for c, w, g in TEXT_PIECES))
    print("HZ damage:", ", ".join(HZ_DAMAGE))
    print("settings:")
    for s in SETTINGS:
        print(f"  {s.name:<10} {s.low}..{s.high}  edges {s.edges}"
              + (f"  names {list(s.names.values())}" if s.names else ""))
    print("bad settings:", " ".join(BAD_SETTINGS))
    print("bench runs:", "; ".join(f"{l}: {s or '(unset)'}" + (f" on {o}" if o else "")
                                   for l, s, o in BENCH_RUNS))


def main():
    ap = argparse.ArgumentParser(description="Runs two yot binaries on the same generated "
                                 "cases and reports every difference.",
                                 formatter_class=argparse.RawDescriptionHelpFormatter,
                                 epilog="See the top of this script for what a case is.")
    ap.add_argument("--old", help="binary A (before the change)")
    ap.add_argument("--new", help="binary B (after the change)")
    ap.add_argument("--cases", type=int, default=20000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1))
    ap.add_argument("--keep", metavar="DIR", help="keep every differing case in DIR/case-N "
                    "(with --case: every case given)")
    ap.add_argument("--only", metavar="KIND", choices=[c for c, _ in INPUT_MAKERS])
    ap.add_argument("--case", metavar="N,N,...", help="run only these case numbers")
    ap.add_argument("--timeout", type=float, help="seconds per run (10; 600 with --bench-inputs)")
    ap.add_argument("--tmp", metavar="DIR", help="where the case folders are made")
    ap.add_argument("--max-report", type=int, default=0,
                    help="print at most N differing cases (0: all)")
    ap.add_argument("--bench-inputs", metavar="DIR")
    ap.add_argument("--list", action="store_true", help="print the tables and exit")
    a = ap.parse_args()
    if a.list:
        list_tables()
        return 0
    if not a.old or not a.new:
        ap.error("--old and --new are required")
    for b in (a.old, a.new):
        if not (os.path.isfile(b) and os.access(b, os.X_OK)):
            ap.error(f"not an executable file: {b}")
    os.umask(0o022)
    cfg = {"old": os.path.abspath(a.old), "new": os.path.abspath(a.new), "seed": a.seed,
           "only": a.only, "jobs": max(1, a.jobs), "keep": a.keep and os.path.abspath(a.keep),
           "timeout": a.timeout or (600.0 if a.bench_inputs else 10.0), "keep_all": bool(a.case)}
    tmp_parent = a.tmp or tempfile.gettempdir()
    cfg["tmp"] = tempfile.mkdtemp(prefix="diffrun-", dir=tmp_parent)
    try:
        if a.bench_inputs:
            cfg["bench"] = os.path.abspath(a.bench_inputs)
            return run_bench(cfg)
        if cfg["keep"]:
            os.makedirs(cfg["keep"], exist_ok=True)
        numbers = [int(x) for x in a.case.split(",")] if a.case else list(range(a.cases))
        t0 = time.monotonic()
        results = []
        progress = sys.stderr.isatty()
        with multiprocessing.get_context("fork").Pool(cfg["jobs"], worker_init, (cfg,)) as pool:
            for i, r in enumerate(pool.imap_unordered(run_case, numbers, chunksize=4)):
                results.append(r)
                if progress and (i + 1) % 250 == 0:
                    bad = sum(1 for x in results if x["diffs"])
                    print(f"\r  {i + 1}/{len(numbers)} cases, {bad} differing, "
                          f"{time.monotonic() - t0:.0f} s", end="", file=sys.stderr, flush=True)
        if progress:
            print(file=sys.stderr)
        results.sort(key=lambda r: r["number"])
        if a.case:
            for r in results:
                print(f"case #{r['number']}: {r['category']} [{r['form']}, {r['mode']}] "
                      f"{r['command']}")
                for n in r["notes"]:
                    print(f"    {n}")
        report(results, time.monotonic() - t0, cfg, a.max_report)
        return 1 if any(r["diffs"] for r in results) else 0
    finally:
        shutil.rmtree(cfg["tmp"], ignore_errors=True)


if __name__ == "__main__":
    try:
        sys.exit(main())
    except BrokenPipeError:
        sys.exit(1)
