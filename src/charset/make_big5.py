#!/usr/bin/env python3
"""Generate the Big5 tables behind src/charset/big5.h (big5_tables.cpp) from glibc's iconv,
as code page 950, and hold them to it.

Run from the repository root:

    python3 src/charset/make_big5.py src/charset     write src/charset/big5_tables.cpp
    python3 src/charset/make_big5.py --check         both directions against iconv(1)
    python3 src/charset/make_big5.py --facts         what the table holds, in numbers

The input is `iconv -f CP950 -t UTF-32BE` (glibc's CP950 is its BIG5 converter), run once
over every pair, lead 0x81-0xFE and trail 0x40-0x7E or 0xA1-0xFE. The way back is the
inverse of that, where a code point has one pair; ten code points have two (SECOND_FORMS),
and the tables write the one that iconv writes. --check runs every code point 0-U+10FFFF
through `iconv -f UTF-32BE -t CP950` and compares. The output depends on nothing but
iconv's mapping (no date, no path), so every run writes the same bytes; the test suite runs
this script and compares its output with the checked-in file.
"""

import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree by the import below
from table_writer import page_tables, rows_of  # noqa: E402

LEADS = range(0x81, 0xFF)
TRAILS = list(range(0x40, 0x7F)) + list(range(0xA1, 0xFF))  # 157
FIRST_LEAD, LAST_LEAD = 0xA1, 0xF9  # the leads iconv maps; the table holds these rows only
TRAIL_BASE, TRAIL_COLUMNS = 0x40, 191  # columns 0x40-0xFE; 0x7F-0xA0 are no trails

# Pairs that decode to the code point of another pair, which is the one iconv writes: the
# hanzi 十 and 卅 again among the symbols, and the box drawing pieces again in the ETEN
# extension of row F9.
SECOND_FORMS = {
    0xA2CC: 0xA451, 0xA2CE: 0xA4CA,
    0xF9E9: 0xA2A5, 0xF9EA: 0xA2A6, 0xF9EB: 0xA2A7,
    0xF9F9: 0xA2A4, 0xF9FA: 0xA27E, 0xF9FB: 0xA2A1, 0xF9FC: 0xA2A2, 0xF9FD: 0xA2A3,
}


def pairs():
    return [a << 8 | b for a in LEADS for b in TRAILS]


def iconv(argv, data):
    if shutil.which("iconv") is None:
        raise SystemExit("iconv is not installed")
    return subprocess.run(["iconv", "-c"] + argv, input=data, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE).stdout


def decode_pairs():
    """{pair: code point} for every pair iconv decodes to one character. Each pair is followed
    by a line feed; where iconv refuses a lead byte it skips that byte alone and writes the
    trail as ASCII, which counts as unmapped."""
    codes = pairs()
    out = iconv(["-f", "CP950", "-t", "UTF-32BE"], b"".join(c.to_bytes(2, "big") + b"\n" for c in codes))
    pieces = out.split(b"\x00\x00\x00\x0a")
    if len(pieces) != len(codes) + 1 or pieces[-1]:
        raise SystemExit(f"iconv wrote {len(pieces) - 1} entries for {len(codes)} pairs")
    table = {}
    for code, piece in zip(codes, pieces):
        cps = [int.from_bytes(piece[i : i + 4], "big") for i in range(0, len(piece), 4)]
        if not cps or cps == [code & 0xFF]:
            continue
        if len(cps) != 1 or not 0x80 <= cps[0] <= 0xFFFF:
            raise SystemExit(f"{code:04X} decodes to {[hex(c) for c in cps]}")
        if not FIRST_LEAD <= code >> 8 <= LAST_LEAD:
            raise SystemExit(f"{code:04X} is mapped outside the leads {FIRST_LEAD:02X}-{LAST_LEAD:02X}")
        table[code] = cps[0]
    return table


def encode_map(table):
    """{code point: pair}: the inverse of table, each of SECOND_FORMS left to its first pair."""
    back = {}
    for code, cp in table.items():
        if code in SECOND_FORMS:
            if table.get(SECOND_FORMS[code]) != cp:
                raise SystemExit(f"{code:04X} is no second form of {SECOND_FORMS[code]:04X}")
            continue
        if cp in back:
            raise SystemExit(f"U+{cp:04X} decoded from {back[cp]:04X} and {code:04X}")
        back[cp] = code
    return back


def check(table):
    """Every code point through iconv; returns the number of differences. Beside ASCII, iconv
    writes U+0080 as the single byte 0x80, as code page 950 has it."""
    back = encode_map(table)
    cps = [cp for cp in range(0x110000) if cp != 0x0A]
    out = iconv(["-f", "UTF-32BE", "-t", "CP950"], b"".join(cp.to_bytes(4, "big") + b"\x00\x00\x00\x0a" for cp in cps))
    pieces = out.split(b"\n")
    if len(pieces) != len(cps) + 1 or pieces[-1]:
        raise SystemExit(f"iconv wrote {len(pieces) - 1} entries for {len(cps)} code points")
    bad = []
    written = 0
    for cp, piece in zip(cps, pieces):
        expected = bytes((cp,)) if cp <= 0x80 else back[cp].to_bytes(2, "big") if cp in back else b""
        written += len(piece) == 2
        if piece != expected:
            bad.append(f"  U+{cp:04X}: tables {expected.hex().upper() or 'none'}, iconv {piece.hex().upper() or 'none'}")
    again = decode_pairs()
    for code in sorted(set(table) | set(again)):
        if table.get(code) != again.get(code):
            bad.append(f"  {code:04X}: tables {table.get(code)}, iconv {again.get(code)}")
    print(f"iconv decodes {len(again)} pairs and writes {written} code points as pairs")
    for line in bad[:40]:
        print(line)
    print(f"{len(bad)} differences from iconv")
    return len(bad)


def spans(codes):
    """Consecutive pairs (in pair order) as "first-last" strings."""
    order = pairs()
    position = {c: i for i, c in enumerate(order)}
    out = []
    for code in sorted(codes):
        if out and position[code] == position[out[-1][1]] + 1:
            out[-1][1] = code
        else:
            out.append([code, code])
    return [f"{a:04X}" if a == b else f"{a:04X}-{b:04X}" for a, b in out]


def facts(table):
    level1 = [c for c in table if 0xA440 <= c <= 0xC67E]
    pua = [c for c, cp in table.items() if 0xE000 <= cp <= 0xF8FF]
    print(f"{len(table)} of {len(pairs())} pairs mapped; {len(level1)} in A440-C67E")
    print(f"{len(pua)} to the private use area: {', '.join(spans(pua))} "
          f"(U+{min(table[c] for c in pua):04X}-U+{max(table[c] for c in pua):04X})")
    for second, first in sorted(SECOND_FORMS.items()):
        print(f"U+{table[first]:04X} from {first:04X} and {second:04X}; iconv writes {first:04X}")
    inside = [c for c in pairs() if FIRST_LEAD <= c >> 8 <= LAST_LEAD and c not in table]
    print(f"unmapped with a lead {FIRST_LEAD:02X}-{LAST_LEAD:02X}: {', '.join(spans(inside))}")


def generate(table):
    back = encode_map(table)
    out = []
    emit = out.append
    emit("// Big5 tables: GENERATED by src/charset/make_big5.py from glibc's iconv, code page 950.")
    emit("// Do not edit by hand; change the generator and run")
    emit("//   python3 src/charset/make_big5.py src/charset")
    emit(f"// {len(table)} mapped pairs; the interface and the meaning of each table are in big5.h.")
    emit("// clang-format off")
    emit('#include "charset/big5.h"')
    emit("")
    emit("namespace yot {")
    emit("")
    emit(f"const std::uint16_t kBig5ToUnicode[{LAST_LEAD - FIRST_LEAD + 1}][{TRAIL_COLUMNS}] = {{")
    for a in range(FIRST_LEAD, LAST_LEAD + 1):
        emit(f"  {{  // {a:02X}")
        row = [table.get(a << 8 | t, 0) for t in range(TRAIL_BASE, TRAIL_BASE + TRAIL_COLUMNS)]
        out.extend(rows_of(row, 12, lambda v: f"0x{v:04X}"))
        emit("  },")
    emit("};")
    emit("")

    page_tables(out, "kBig5Page", "kUnicodeToBig5", back, "no character")
    emit("}  // namespace yot")
    return "\n".join(out) + "\n"


def main(argv):
    if len(argv) != 2:
        raise SystemExit("usage: make_big5.py (OUTPUT_DIR | --check | --facts)")
    table = decode_pairs()
    if argv[1] == "--check":
        sys.exit(1 if check(table) else 0)
    if argv[1] == "--facts":
        facts(table)
        return
    with open(f"{argv[1]}/big5_tables.cpp", "wb") as f:
        f.write(generate(table).encode("ascii"))


if __name__ == "__main__":
    main(sys.argv)
