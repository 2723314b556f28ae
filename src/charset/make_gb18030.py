#!/usr/bin/env python3
"""Generate the GB 18030 tables behind src/charset/gb18030.h (gb18030_tables.cpp),
hold them to glibc's iconv, and list where other converters differ.

Run from the repository root:

    python3 src/charset/make_gb18030.py src/charset     write src/charset/gb18030_tables.cpp
    python3 src/charset/make_gb18030.py --check         every code both ways against iconv(1)
    python3 src/charset/make_gb18030.py --differences   glibc against GB 18030-2022, Python's
                                                        gb18030 codec and ICU's uconv

--charmap PATH reads another copy of the charmap.

The only input of the tables is glibc's charmap GB18030 (Debian package locales): its
two-byte codes give the two-byte table, its four-byte codes below 0x90308130 the ranges
of the BMP. The charmap lists supplementary code points only where Unicode had assigned
them when it was written, while iconv decodes every four-byte code from 0x90308130 on
(U+10000) to 0xE3329A35 (U+10FFFF) by arithmetic; the tables follow that rule, and the
generator checks that every supplementary entry of the charmap agrees with it. The
output depends on nothing else (no date, no path), so every run writes the same bytes;
the test suite runs this script and compares its output with the checked-in file.
"""

import gzip
import re
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree by the import below
from table_writer import page_tables, rows_of  # noqa: E402

CHARMAP = "/usr/share/i18n/charmaps/GB18030.gz"

LEADS = range(0x81, 0xFF)  # two- and four-byte leads, 126
TRAIL_BASE, TRAIL_COLUMNS = 0x40, 192  # two-byte trail columns 0x40-0xFF; 0x7F and 0xFF are no trails
TRAILS = [t for t in range(0x40, 0xFF) if t != 0x7F]  # 190
DIGITS = range(0x30, 0x3A)

BMP_CODES = 39420  # four-byte codes 81 30 81 30 .. 84 31 A4 39 hold the BMP
SUPPLEMENTARY = 189000  # the index of 90 30 81 30, U+10000
FOUR_CODES = 126 * 10 * 126 * 10

WIDE_MARK = 0xD800  # two-byte value WIDE_MARK + i: the i-th entry of kGbkWide (a surrogate is no character)
WIDE_SLOTS = 8
RANGE_SLOTS = 256  # the range tables' fixed size, so that their search runs a fixed number of steps
NO_CODE = 0xFFFF  # a back range of code points without a four-byte code (no index is that large)

NOTE = re.compile(r"^% <U([0-9A-F]{4})>\s+((?:/x[0-9a-f]{2}){2})\s")
ENTRY = re.compile(r"^<U([0-9A-F]+)>(?:\.\.<U([0-9A-F]+)>)?\s+((?:/x[0-9a-f]{2})+)\s")


def four_index(code):
    """The linear index of four bytes 81-FE 30-39 81-FE 30-39."""
    b1, b2, b3, b4 = code
    return (((b1 - 0x81) * 10 + b2 - 0x30) * 126 + b3 - 0x81) * 10 + b4 - 0x30


def four_bytes(index):
    """The four bytes of a linear index."""
    index, b4 = divmod(index, 10)
    index, b3 = divmod(index, 126)
    b1, b2 = divmod(index, 10)
    return bytes((b1 + 0x81, b2 + 0x30, b3 + 0x81, b4 + 0x30))


def two_codes():
    """Every two-byte code, in table order."""
    return [bytes((a, b)) for a in LEADS for b in TRAILS]


def parse_bytes(text):
    return bytes(int(x, 16) for x in text.split("/x")[1:])


class Charmap:
    """glibc's charmap: codes (bytes -> code point) and the notes on the PUA code points
    it no longer uses (two-byte code -> the PUA code point GB 18030-2005 gives it)."""

    def __init__(self, path):
        with gzip.open(path, "rt", encoding="ascii") as f:
            lines = f.read().split("\n")
        body = lines[lines.index("CHARMAP") + 1 : lines.index("END CHARMAP")]
        self.codes = {}
        self.pua_notes = {}
        for line in body:
            note = NOTE.match(line)
            if note:
                self.pua_notes[parse_bytes(note[2])] = int(note[1], 16)
            if not line or line.startswith("%"):
                continue
            m = ENTRY.match(line)
            if not m:
                raise SystemExit(f"charmap line not understood: {line}")
            first = int(m[1], 16)
            last = int(m[2], 16) if m[2] else first
            code = parse_bytes(m[3])
            if len(code) == 4:
                start = four_index(code)
                for k in range(last - first + 1):
                    self.add(four_bytes(start + k), first + k, line)
            elif first == last:
                self.add(code, first, line)
            else:
                raise SystemExit(f"range of short codes: {line}")

    def add(self, code, cp, line):
        if self.codes.setdefault(code, cp) != cp:
            raise SystemExit(f"two code points for {code.hex()}: {line}")


class Tables:
    """The decoding and encoding that gb18030.h implements, built from the charmap."""

    def __init__(self, charmap):
        codes = charmap.codes
        self.two = {}
        for code in two_codes():
            if code in codes:
                self.two[code] = codes[code]
        if any(cp < 0x80 or 0xD800 <= cp <= 0xDFFF for cp in self.two.values()):
            raise SystemExit("a two-byte code maps to ASCII or a surrogate")
        self.wide = sorted((cp, code) for code, cp in self.two.items() if cp > 0xFFFF)
        if len(self.wide) > WIDE_SLOTS:
            raise SystemExit("too many two-byte codes beyond the BMP")
        self.bmp = {}  # four-byte index -> code point
        for code, cp in codes.items():
            if len(code) == 1:
                if code[0] != cp or cp > 0x7F:
                    raise SystemExit(f"single byte {code.hex()} is not ASCII")
            elif len(code) == 4:
                index = four_index(code)
                if index < BMP_CODES and cp <= 0xFFFF:
                    if cp < 0x80 or 0xD800 <= cp <= 0xDFFF:
                        raise SystemExit(f"{code.hex()} maps to U+{cp:04X}")
                    self.bmp[index] = cp
                elif index != SUPPLEMENTARY + cp - 0x10000:
                    raise SystemExit(f"{code.hex()} U+{cp:04X} breaks the supplementary rule")
            elif code not in self.two:
                raise SystemExit(f"{code.hex()} is no code of the table's shape")
        self.ranges = runs(self.bmp.get(i, 0) for i in range(BMP_CODES))
        # code point -> bytes; no code point has two codes but the supplementary ones of
        # self.wide, whose four-byte codes follow the rule and are decoded, never written
        self.encode = {cp: bytes((cp,)) for cp in range(0x80)}
        for code, cp in [(four_bytes(i), cp) for i, cp in self.bmp.items()] + list(self.two.items()):
            if cp in self.encode:
                raise SystemExit(f"U+{cp:04X} has the codes {self.encode[cp].hex()} and {code.hex()}")
            self.encode[cp] = code
        self.back = back_runs(self.two, self.bmp)

    def decode_two(self, code):
        return self.two.get(code)

    def decode_four(self, index):
        if index < BMP_CODES:
            return self.bmp.get(index)
        if SUPPLEMENTARY <= index < SUPPLEMENTARY + 0x100000:
            return index - SUPPLEMENTARY + 0x10000
        return None

    def encode_cp(self, cp):
        """The bytes of a code point, None when it has none."""
        if cp in self.encode:
            return self.encode[cp]
        if 0x10000 <= cp <= 0x10FFFF:
            return four_bytes(SUPPLEMENTARY + cp - 0x10000)
        return None


def runs(values):
    """(start, base) wherever the sequence stops counting up by one; base 0: unmapped."""
    out = []
    prev = None
    for i, v in enumerate(values):
        if prev is None or not ((v == 0 and prev == 0) or (v and prev and v == prev + 1)):
            out.append((i, v))
        prev = v
    return out


def back_runs(two, bmp):
    """(first code point, four-byte index) runs by code point for the BMP. A code point with a
    two-byte form never reaches this table, so it may sit inside a run; runs of code points
    without any form (surrogates and the PUA code points the charmap gave up) get NO_CODE."""
    index_of = {cp: i for i, cp in bmp.items()}
    has_two = {cp for cp in two.values()}
    out = []
    for cp in range(0x10000):
        if cp in has_two:
            continue
        index = index_of.get(cp, NO_CODE) if cp >= 0x80 else NO_CODE
        if out:
            start, base = out[-1]
            if base == NO_CODE and index == NO_CODE:
                continue
            if base != NO_CODE and index == base + cp - start:
                continue
        out.append((cp, index))
    return out


# ---------------------------------------------------------------------------------------
# Peers, run once each over all codes: each code is followed by a line feed, which no
# multibyte code contains, and the peer skips what it cannot convert.


def peer(argv, data):
    """The output of a converter over data, None when it is not installed."""
    if shutil.which(argv[0]) is None:
        return None
    done = subprocess.run(argv, input=data, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return done.stdout


def all_codes():
    """Every two-byte code, then every four-byte code in index order."""
    codes = two_codes()
    for b1 in LEADS:
        for b2 in DIGITS:
            for b3 in LEADS:
                prefix = bytes((b1, b2, b3))
                codes.extend(prefix + bytes((b4,)) for b4 in DIGITS)
    return codes


def decoded(out, count):
    """Per code, the code point a peer decoded it to (UTF-32BE), None where it decoded none.
    A peer that skips only the first bytes of a bad code writes the rest as ASCII or as several
    characters: none too."""
    pieces = out.split(b"\x00\x00\x00\x0a")
    if len(pieces) != count + 1 or pieces[-1]:
        raise SystemExit(f"peer output has {len(pieces) - 1} entries for {count} codes")
    cps = []
    for p in pieces[:-1]:
        cp = int.from_bytes(p, "big") if len(p) == 4 else None
        cps.append(cp if cp is not None and cp >= 0x80 else None)
    return cps


def all_code_points():
    """Every code point but the line feed."""
    return [cp for cp in range(0x110000) if cp != 0x0A]


def encoded(out, count):
    """Per code point, the bytes a peer wrote, None where it wrote none."""
    pieces = out.split(b"\n")
    if len(pieces) != count + 1 or pieces[-1]:
        raise SystemExit(f"peer output has {len(pieces) - 1} entries for {count} code points")
    return [p or None for p in pieces[:-1]]


def utf32_input(cps):
    return b"".join(cp.to_bytes(4, "big") + b"\x00\x00\x00\x0a" for cp in cps)


def peer_decode(argv):
    codes = all_codes()
    out = peer(argv, b"".join(c + b"\n" for c in codes))
    return None if out is None else (codes, decoded(out, len(codes)))


def peer_encode(argv):
    cps = all_code_points()
    out = peer(argv, utf32_input(cps))
    return None if out is None else (cps, encoded(out, len(cps)))


def our_decode(tables, codes):
    return [tables.decode_two(c) if len(c) == 2 else tables.decode_four(four_index(c)) for c in codes]


def compare(what, ours, theirs, keys, name):
    """A line "key: what[0] ours, what[1] theirs" wherever the two lists differ."""
    lines = []
    for key, a, b in zip(keys, ours, theirs):
        if a != b:
            lines.append(f"  {name(key)}: {what[0]} {show(a)}, {what[1]} {show(b)}")
    return lines


def show(v):
    if v is None:
        return "none"
    if isinstance(v, bytes):
        return v.hex().upper()
    return f"U+{v:04X}"


def check(tables):
    """Every code and every code point through iconv(1); returns the number of differences."""
    if shutil.which("iconv") is None:
        raise SystemExit("iconv is not installed: nothing checked")
    codes, cps = peer_decode(["iconv", "-c", "-f", "GB18030", "-t", "UTF-32BE"])
    bad = compare(("tables", "iconv"), our_decode(tables, codes), cps, codes, lambda c: c.hex().upper())
    points, forms = peer_encode(["iconv", "-c", "-f", "UTF-32BE", "-t", "GB18030"])
    ours = [tables.encode_cp(cp) for cp in points]
    bad += compare(("tables", "iconv"), ours, forms, points, lambda cp: f"U+{cp:04X}")
    mapped = sum(cp is not None for cp in cps)
    written = sum(f is not None for f in forms)
    print(f"iconv decodes {mapped} of {len(codes)} multibyte codes and encodes {written} code points")
    for line in bad[:40]:
        print(line)
    print(f"{len(bad)} differences from iconv")
    return len(bad)


# ---------------------------------------------------------------------------------------
# Differences from other readings of the standard.


def edition_2022(tables, charmap):
    """What GB 18030-2022 gives where glibc's charmap differs. The charmap notes each two-byte
    code whose 2005 mapping was a PUA code point; glibc maps it to the equivalent instead.
    2022 does the same for the equivalents in the BMP and gives their 2005 four-byte codes the
    PUA code points; it keeps the PUA code point for equivalents beyond the BMP, which keep
    their own four-byte codes."""
    fours_2005 = bmp_fours_2005(tables, charmap)
    four_of = {cp: index for index, cp in fours_2005.items()}
    decode, encode = [], []
    for code, pua in sorted(charmap.pua_notes.items()):
        cp = tables.two[code]
        if cp > 0xFFFF:
            decode.append((code, cp, pua))
            encode.append((cp, code, four_bytes(SUPPLEMENTARY + cp - 0x10000)))
            encode.append((pua, None, code))
        else:
            four = four_bytes(four_of[cp])
            decode.append((four, None, pua))
            encode.append((pua, None, four))
    return sorted(decode), sorted(encode)


def bmp_fours_2005(tables, charmap):
    """The four-byte codes of the BMP as GB 18030-2005 has them: in code point order, every code
    point from U+0080 that is neither a surrogate nor has a two-byte code, but for the one swap
    of 2005, A8BC with 8135F437 (U+1E3F and U+E7C7), which kept the places of 2000. Checked
    against glibc's codes, which must differ only where glibc left a code unmapped."""
    two_2005 = {cp for code, cp in tables.two.items() if code not in charmap.pua_notes}
    two_2005 |= set(charmap.pua_notes.values())
    two_2000 = two_2005 - {0x1E3F} | {0xE7C7}
    order = [cp for cp in range(0x80, 0x10000) if cp not in two_2000 and not 0xD800 <= cp <= 0xDFFF]
    if len(order) != BMP_CODES:
        raise SystemExit(f"{len(order)} four-byte code points in the BMP")
    fours = {index: (0xE7C7 if cp == 0x1E3F else cp) for index, cp in enumerate(order)}
    for index, cp in fours.items():
        if tables.bmp.get(index, cp) != cp:
            raise SystemExit(f"{four_bytes(index).hex()}: glibc U+{tables.bmp[index]:04X}, 2005 U+{cp:04X}")
    return fours


def differences(tables, charmap):
    print("glibc against GB 18030-2022")
    decode, encode = edition_2022(tables, charmap)
    for code, ours, theirs in decode:
        print(f"  decode {show(code)}: glibc {show(ours)}, 2022 {show(theirs)}")
    for cp, ours, theirs in encode:
        print(f"  encode {show(cp)}: glibc {show(ours)}, 2022 {show(theirs)}")

    icu = (peer_decode(["uconv", "--callback", "skip", "-f", "gb18030", "-t", "UTF-32BE"]),
           peer_encode(["uconv", "--callback", "skip", "-f", "UTF-32BE", "-t", "gb18030"]))
    for name, short, (got_decode, got_encode) in (
        ("Python's gb18030 codec", "Python", (python_decode(), python_encode())),
        ("ICU's uconv", "ICU", icu),
    ):
        print(f"glibc against {name}")
        if got_decode is None or got_encode is None:
            print("  not installed")
            continue
        codes, theirs = got_decode
        for line in compare(("glibc", short), our_decode(tables, codes), theirs, codes,
                            lambda c: "decode " + c.hex().upper()):
            print(line)
        points, forms = got_encode
        for line in compare(("glibc", short), [tables.encode_cp(cp) for cp in points], forms, points,
                            lambda cp: f"encode U+{cp:04X}"):
            print(line)


def python_decode():
    """Python's codec, one code at a time: on a bad code it may swallow the line feed after it."""
    codes = all_codes()
    cps = []
    for code in codes:
        try:
            text = code.decode("gb18030")
        except UnicodeDecodeError:
            cps.append(None)
            continue
        cps.append(ord(text) if len(text) == 1 and ord(text) >= 0x80 else None)
    return codes, cps


def python_encode():
    cps = all_code_points()
    out = []
    for cp in cps:
        try:
            out.append(chr(cp).encode("gb18030"))
        except UnicodeEncodeError:
            out.append(None)
    return cps, out


# ---------------------------------------------------------------------------------------
# The generated file.


def padded(ranges):
    """A range table filled up to RANGE_SLOTS with copies of its last entry, which the search
    treats as that entry."""
    if len(ranges) > RANGE_SLOTS:
        raise SystemExit(f"{len(ranges)} ranges do not fit {RANGE_SLOTS} slots")
    return ranges + [ranges[-1]] * (RANGE_SLOTS - len(ranges))


def generate(tables):
    out = []
    emit = out.append
    emit("// GB 18030 tables: GENERATED by src/charset/make_gb18030.py from glibc's charmap GB18030.")
    emit("// Do not edit by hand; change the generator and run")
    emit("//   python3 src/charset/make_gb18030.py src/charset")
    emit(f"// {len(tables.two)} two-byte codes, {len(tables.bmp)} four-byte codes in {len(tables.ranges)} ranges "
         "below U+10000;")
    emit("// the interface and the meaning of each table are in gb18030.h.")
    emit("// clang-format off")
    emit('#include "charset/gb18030.h"')
    emit("")
    emit("namespace yot {")
    emit("")

    wide_slot = {code: i for i, (cp, code) in enumerate(tables.wide)}
    emit(f"const std::uint16_t kGbkToUnicode[126][{TRAIL_COLUMNS}] = {{")
    for a in LEADS:
        emit(f"  {{  // {a:02X}")
        row = []
        for t in range(TRAIL_BASE, TRAIL_BASE + TRAIL_COLUMNS):
            code = bytes((a, t))
            cp = tables.two.get(code, 0)
            row.append(WIDE_MARK + wide_slot[code] if cp > 0xFFFF else cp)
        out.extend(rows_of(row, 12, lambda v: f"0x{v:04X}"))
        emit("  },")
    emit("};")
    emit("")

    emit(f"const GbkWide kGbkWide[{WIDE_SLOTS}] = {{")
    for cp, code in tables.wide:
        emit(f"    {{0x{cp:05X}, 0x{code.hex().upper()}}},")
    emit("};")
    emit("")

    emit(f"const Gb18030Range kGb18030Ranges[{RANGE_SLOTS}] = {{")
    out.extend(rows_of(padded(tables.ranges), 6, lambda r: f"{{{r[0]:5d}, 0x{r[1]:04X}}}"))
    emit("};")
    emit("")

    emit(f"const Gb18030Range kGb18030Back[{RANGE_SLOTS}] = {{")
    out.extend(rows_of(padded(tables.back), 6, lambda r: f"{{0x{r[0]:04X}, 0x{r[1]:04X}}}"))
    emit("};")
    emit("")

    back = {cp: int.from_bytes(code, "big") for cp, code in tables.encode.items() if len(code) == 2 and cp <= 0xFFFF}
    page_tables(out, "kGbkPage", "kUnicodeToGbk", back, "no two-byte form")
    emit("}  // namespace yot")
    return "\n".join(out) + "\n"


def main(argv):
    args = argv[1:]
    path = CHARMAP
    if "--charmap" in args:
        i = args.index("--charmap")
        if i + 1 >= len(args):
            raise SystemExit("--charmap needs a path")
        path = args[i + 1]
        del args[i : i + 2]
    if len(args) != 1:
        raise SystemExit("usage: make_gb18030.py [--charmap PATH] (OUTPUT_DIR | --check | --differences)")
    charmap = Charmap(path)
    tables = Tables(charmap)
    if args[0] == "--check":
        sys.exit(1 if check(tables) else 0)
    if args[0] == "--differences":
        differences(tables, charmap)
        return
    with open(f"{args[0]}/gb18030_tables.cpp", "wb") as f:
        f.write(generate(tables).encode("ascii"))


if __name__ == "__main__":
    main(sys.argv)
