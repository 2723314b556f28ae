#!/usr/bin/env python3
"""Checks yot's reading of GB2312, GBK, GB18030 and Big5 and its GB18030 output on the
strings of this machine's Chinese message catalogs.

    encodings_corpus.py --yot PATH [--jobs N] [--sizes N ...] [--checks C ...]
                        [--keep DIR] [--work DIR] [--locale-dir DIR]
    encodings_corpus.py --make-fixtures DIR [--locale-dir DIR]

Run by hand; it is not part of ctest.  The texts are the msgstr strings of the .mo
catalogs under /usr/share/locale/{zh_CN,zh_TW,zh_HK}/LC_MESSAGES (encodings_forms.py says
how they are read), each catalog written in the encodings it has a use for: zh_CN in
GB2312, GBK, GB18030 and UTF-8, zh_TW and zh_HK in GBK, GB18030, Big5 (CP950) and UTF-8,
each form holding the strings that encode wholly (the others are counted), plus a few
made-up sentences with the four-byte GB18030 sequences the catalogs lack.  iconv's reading
of each form is the reference.  Three checks:

  conversion  each form through `yot -x -t utf8` equals iconv -f GB2312 / GB18030 (GBK and
              GB18030) / CP950 (Big5) -t UTF-8, byte for byte, and each UTF-8 form through
              `yot -x -t gb18030` equals iconv -f UTF-8 -t GB18030;
  detection   each form cut into pieces of 200, 1,000 and 10,000 bytes (where a character
              starts; a short last piece is left out), each piece given alone to
              `yot -q - -` and the kind of input read from the "Here is a ... converted
              from X file." line: a piece is right when X is its encoding, also "GB" when
              the piece reads as GB2312 (Python's codec, strictly), "UTF-8" when it is
              valid UTF-8 beyond ASCII (yot's rule: such a text is UTF-8 whatever it was
              written as), and "GBK" for a GB18030 piece without a four-byte sequence.
              A confusion matrix per size (rows: the true encoding, columns: the kind
              found), the share right per form, and every wrong piece are printed; the
              goal is 99 % right for pieces of 1,000 bytes and more, over all pieces of a
              size and for each true encoding;
  hz          the zh_TW and zh_HK catalogs in Big5 and in GBK through `yot in.txt out.hz`
              (the default mode): the right kind in the header, the "Simplified N
              characters" message, and output that Python's hz codec reads strictly.  The
              counts of simplified and dropped characters are printed beside what OpenCC's
              t2s, character by character, would give (for information).

Every run is of a private copy of the binary (YOT_SETTINGS unset, TMPDIR in the scratch
folder, 120 s at most), the conversion and HZ runs each in a fresh folder of its own.  The
exit status is 1 when a check fails, 2 when a locale's folder gives no string (no .mo file,
or none with a string beyond ASCII), iconv cannot be run, or the binary cannot be run;
else 0.  --keep DIR saves every wrongly detected piece there.  --work DIR keeps the scratch
folder (the forms, iconv's readings, yot's outputs) there; by default it is a temporary
folder removed at the end.

--make-fixtures DIR writes the small fixture set of the test suite into DIR (a few KB per
text, the same bytes from the same catalogs): catalog_gb2312.txt, catalog_gbk.txt,
catalog_gb18030.txt and catalog_big5.txt with iconv's UTF-8 reading of each (.utf8),
catalog.utf8 with iconv's GB18030 form of it (catalog_utf8.gb18030), and README.txt.
"""
import argparse
import collections
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True       # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import encodings_forms as ef  # noqa: E402

DEFAULT_LOCALE_DIR = "/usr/share/locale"
DEFAULT_SIZES = (200, 1000, 10000)
GOAL_SIZE, GOAL = 1000, 99.0
TIMEOUT = 120
HEADER = re.compile(rb"Here is a (?:[78]-bit )?(.+?) converted from (.+?)\.")
SIMPLIFIED = re.compile(rb"Simplified (\d+) characters?: ")
DROPPED = re.compile(rb"Dropped (\d+) characters? (.+?): ")
KIND_ORDER = ("GB", "GBK", "GB18030", "Big5", "UTF-8", "HZ", "binary", "uuencoded GB")
KIND_OF = {"gb2312": "GB", "gbk": "GBK", "gb18030": "GB18030", "big5": "Big5",
           "utf-8": "UTF-8"}
CHECKS = ("conversion", "detection", "hz")


# ---------------------------------------------------------------- running yot

class Yot:
    def __init__(self, path, scratch):
        self.path = path
        self.scratch = scratch
        self.env = dict(os.environ)
        self.env.pop("YOT_SETTINGS", None)
        self.env["TMPDIR"] = os.path.join(scratch, "tmp")
        os.makedirs(self.env["TMPDIR"], exist_ok=True)

    def in_folder(self, args, name, data, tag):
        """Runs yot ARGS in.<ext> ... in a fresh folder; returns (exit status or None on a
        timeout, stdout, stderr, folder)."""
        folder = tempfile.mkdtemp(prefix=tag + "-", dir=os.path.join(self.scratch, "runs"))
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        try:
            r = subprocess.run([self.path] + args, cwd=folder, env=self.env,
                               stdin=subprocess.DEVNULL, capture_output=True, timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            return None, b"", f"ran over {TIMEOUT} s".encode(), folder
        return r.returncode, r.stdout, r.stderr, folder

    def piped(self, data):
        """yot -q - - with data on standard input: (exit status or None, stdout, stderr)."""
        try:
            r = subprocess.run([self.path, "-q", "-", "-"], input=data, env=self.env,
                               capture_output=True, timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            return None, b"", f"ran over {TIMEOUT} s".encode()
        return r.returncode, r.stdout, r.stderr


def snapshot_binary(path, dest, wait=180):
    """Copies a yot binary that runs, waiting while it is being rebuilt."""
    if not os.path.isdir(os.path.dirname(os.path.abspath(path))):
        return None
    deadline = time.time() + wait
    while True:
        try:
            shutil.copy2(path, dest)
            r = subprocess.run([dest, "--version"], capture_output=True, timeout=30)
            if r.returncode == 0:
                return first_line(r.stdout)
        except (OSError, subprocess.SubprocessError):
            pass
        if time.time() > deadline:
            return None
        time.sleep(2)


def first_line(*outputs):
    for out in outputs:
        for line in out.decode("utf-8", "replace").splitlines():
            if line.strip():
                return line.strip()
    return ""


def kind_in(head):
    """The kind of input named in a "Here is a ..." line near the start, or None."""
    m = HEADER.search(head[:2048])
    if not m:
        return None
    kind = m.group(2).decode("latin-1")
    return kind[:-len(" file")] if kind.endswith(" file") else kind


def shown(data, codec, limit=60):
    """The first characters of data, decoded, on one line."""
    return escaped(data.decode(codec, "replace")[:limit])


def escaped(text):
    return "".join(c if c.isprintable() and c != "\\" else c.encode("unicode_escape")
                   .decode("ascii") for c in text)


# ---------------------------------------------------------------- check 1: conversion

def first_difference(got, expected):
    n = min(len(got), len(expected))
    for i in range(n):
        if got[i] != expected[i]:
            return i
    return n if len(got) != len(expected) else None


def char_start(data, offset, codec):
    """The start of the character of data (UTF-8 or GB18030) that holds byte offset."""
    if codec == "utf-8":
        while offset > 0 and 0x80 <= data[offset] < 0xC0:
            offset -= 1
        return offset
    line = data.rfind(b"\n", 0, offset) + 1      # a line feed is never part of a sequence
    for m in ef.TOKEN["gb18030"].finditer(data, line):
        if m.end() > offset:
            return m.start()
    return offset


def context(data, offset, codec):
    """The text around offset (a character start), one line, and the bytes from there."""
    lo = char_start(data, max(0, offset - 24), codec)
    hi = offset + 24
    hi = char_start(data, hi, codec) if hi < len(data) else len(data)
    before = escaped(data[lo:offset].decode(codec, "replace"))
    after = escaped(data[offset:hi].decode(codec, "replace"))
    return f"...{before}[>{after}...  ({data[offset:offset + 8].hex(' ') or 'end'})"


def check_conversion(yot, forms, iconv_dir):
    print("\n== conversion: yot -x -t utf8 against iconv -t UTF-8, "
          "yot -x -t gb18030 against iconv -t GB18030")
    jobs = []
    for form in forms:
        enc = form.encoding
        if form.key != "utf-8":
            jobs.append((form, ["-q", "-x", "-t", "utf8"], "out.utf8", enc.iconv, "UTF-8"))
        else:
            jobs.append((form, ["-q", "-x", "-t", "gb18030"], "out.gb18030", "UTF-8", "GB18030"))
    failed = []
    for form, args, out_name, source, target in jobs:
        label = f"{form.name} -> {target}"
        rc, expected, err = ef.iconv(form.data, source, target)
        if rc != 0:
            print(f"  {label:26s} {len(form.data):10,d} bytes  FAIL: iconv -f {source} "
                  f"-t {target} cannot read it: {err}")
            failed.append(label)
            continue
        with open(os.path.join(iconv_dir, f"{form.name}.{target.lower()}"), "wb") as f:
            f.write(expected)
        note = ""
        if target == "UTF-8":
            diffs = ef.reading_differences(form, expected.decode("utf-8"))
            if diffs is None:
                note = (f"iconv's reading is not the text Python's {form.encoding.codec} "
                        "codec wrote")
            elif diffs:
                note = (f"iconv reads {sum(diffs.values())} characters otherwise than "
                        f"Python's {form.encoding.codec} codec wrote them, iconv's reading "
                        "is the reference: " + ", ".join(
                            f"U+{ord(a):04X} as U+{ord(b):04X} x{n}"
                            for (a, b), n in diffs.most_common(6)))
        rc, out, err, folder = yot.in_folder(args + ["in.txt", out_name], "in.txt",
                                             form.data, "conv")
        path = os.path.join(folder, out_name)
        if not os.path.isfile(path):
            status = "timeout" if rc is None else f"exit {rc}"
            print(f"  {label:26s} {len(form.data):10,d} bytes  FAIL: no output ({status}: "
                  f"{first_line(out, err)})")
            if note:
                print(f"      note: {note}")
            failed.append(label)
            continue
        with open(path, "rb") as f:
            got = f.read()
        at = first_difference(got, expected)
        if at is None:
            print(f"  {label:26s} {len(form.data):10,d} bytes  pass ({len(got):,d} bytes out)")
            if note:
                print(f"      note: {note}")
            continue
        codec = "utf-8" if target == "UTF-8" else "gb18030"
        at = char_start(expected, at, codec) if at < len(expected) else at
        line = expected[:at].count(b"\n") + 1
        print(f"  {label:26s} {len(form.data):10,d} bytes  FAIL: first difference at byte "
              f"{at:,d} of {len(expected):,d} (line {line}; yot wrote {len(got):,d} bytes, "
              f"exit {rc}: {first_line(out, err) or 'no message'})")
        print(f"      iconv: {context(expected, at, codec)}")
        print(f"      yot:   {context(got, at, codec)}")
        if note:
            print(f"      note: {note}")
        failed.append(label)
    return failed


# ---------------------------------------------------------------- check 2: detection

class Piece:
    __slots__ = ("form", "size", "index", "offset", "data", "right", "kind", "note")

    def __init__(self, form, size, index, offset, data, four):
        self.form, self.size, self.index, self.offset, self.data = form, size, index, offset, data
        self.right = {KIND_OF[form.key]}
        if form.key == "gb18030" and not four:
            self.right.add("GBK")
        for kind, codec in (("GB", "gb2312"), ("UTF-8", "utf-8")):
            try:
                data.decode(codec)
                if kind == "GB" or not data.isascii():
                    self.right.add(kind)
            except UnicodeDecodeError:
                pass
        self.kind = self.note = None


def check_detection(yot, forms, sizes, jobs, keep):
    pieces = [Piece(form, size, i, off, data, four)
              for size in sizes for form in forms
              for i, off, data, four in form.pieces(size)]
    print(f"\n== detection: {len(pieces):,d} pieces, one `yot -q - -` each, {jobs} at a time")
    done, lock, start = [0], threading.Lock(), time.time()

    def task(p):
        rc, out, err = yot.piped(p.data)
        p.kind = kind_in(out)
        if p.kind is None:
            p.kind = "timeout" if rc is None else "other"
            p.note = f"exit {rc}: {first_line(err, out)}"
        with lock:
            done[0] += 1
            if done[0] % 5000 == 0 or done[0] == len(pieces):
                print(f"  ran {done[0]:,d}/{len(pieces):,d} in {time.time() - start:.0f} s",
                      file=sys.stderr)

    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for f in [pool.submit(task, p) for p in pieces]:
            f.result()

    failed = []
    true_order = [k for k in ef.ENCODINGS if any(f.key == k for f in forms)]
    for size in sizes:
        these = [p for p in pieces if p.size == size]
        if not these:
            print(f"\n  pieces of {size:,d} bytes: none (every form is shorter)")
            continue
        kinds = [k for k in KIND_ORDER if any(p.kind == k for p in these)]
        kinds += sorted({p.kind for p in these} - set(kinds))
        width = max(8, max(len(k) for k in kinds) + 1)
        print(f"\n  pieces of {size:,d} bytes: rows the true encoding, columns the kind found")
        print("    " + f"{'':8s}" + "".join(f"{k:>{width}s}" for k in kinds)
              + f"{'right':>16s}")
        for key in true_order:
            row = [p for p in these if p.form.key == key]
            if not row:
                continue
            counts = collections.Counter(p.kind for p in row)
            right = sum(1 for p in row if p.kind in p.right)
            pct = 100.0 * right / len(row)
            print("    " + f"{ef.ENCODINGS[key].label:8s}"
                  + "".join(f"{counts.get(k, 0):>{width},d}" for k in kinds)
                  + f"{right:>8,d} {pct:6.2f} %")
            if size >= GOAL_SIZE and pct < GOAL:
                failed.append(f"{ef.ENCODINGS[key].label} pieces of {size:,d} bytes: "
                              f"{pct:.2f} % right")
        right = sum(1 for p in these if p.kind in p.right)
        pct = 100.0 * right / len(these)
        print(f"    all: {right:,d} of {len(these):,d} right, {pct:.2f} %")
        if size >= GOAL_SIZE and pct < GOAL:
            failed.append(f"all pieces of {size:,d} bytes: {pct:.2f} % right")

    print("\n  right per form:")
    print("    " + f"{'':18s}" + "".join(f"{f'{s:,d} bytes':>22s}" for s in sizes))
    for form in forms:
        cells = []
        for size in sizes:
            row = [p for p in pieces if p.form is form and p.size == size]
            right = sum(1 for p in row if p.kind in p.right)
            cells.append(f"{right:,d}/{len(row):,d} ({100.0 * right / len(row):.1f} %)"
                         if row else "-")
        print("    " + f"{form.name:18s}" + "".join(f"{c:>22s}" for c in cells))

    wrong = [p for p in pieces if p.kind not in p.right]
    print(f"\n  wrong pieces: {len(wrong):,d} (form, size, index, byte offset in the form, "
          "kind found, the first characters)")
    for p in wrong:
        print(f"    {p.form.name:16s} {p.size:6d} #{p.index:<6d} @{p.offset:<9d} as {p.kind:8s} "
              f"{shown(p.data, p.form.encoding.codec)}" + (f"  ({p.note})" if p.note else ""))
    if keep and wrong:
        os.makedirs(keep, exist_ok=True)
        for p in wrong:
            name = f"{p.size}-{p.form.name}-{p.index:05d}-as-{p.kind}.{p.form.encoding.ext}"
            with open(os.path.join(keep, re.sub(r"[^A-Za-z0-9._-]", "_", name)), "wb") as f:
                f.write(p.data)
        print(f"  wrong pieces saved to {keep}")
    return failed


# ---------------------------------------------------------------- check 3: HZ

def t2s_table(chars):
    """OpenCC's t2s of each character alone, or {} when opencc cannot be run."""
    chars = sorted(chars)
    if not chars:
        return {}
    try:
        r = subprocess.run(["opencc", "-c", "t2s"], input="\n".join(chars) + "\n",
                           capture_output=True, text=True, timeout=60)
    except (OSError, subprocess.SubprocessError):
        return {}
    out = r.stdout.split("\n")
    if r.returncode != 0 or len(out) < len(chars):
        return {}
    return dict(zip(chars, out))


def check_hz(yot, forms):
    print("\n== traditional text to HZ: yot in.txt out.hz (the default mode)")
    failed = []
    for form in forms:
        if form.catalog not in ("zh_TW", "zh_HK") or form.key not in ("big5", "gbk"):
            continue
        rc, read, err = ef.iconv(form.data, form.encoding.iconv, "UTF-8")
        text = read.decode("utf-8") if rc == 0 else form.text
        lacking = collections.Counter(c for c in text if not c.isascii()
                                      and not ef.has_gb2312_form(c))
        table = t2s_table(lacking)
        simplifiable = sum(n for c, n in lacking.items()
                           if len(table.get(c, "")) == 1 and table[c] != c
                           and ef.has_gb2312_form(table[c]))
        rc, out, err, folder = yot.in_folder(["-q", "in.txt", "out.hz"], "in.txt",
                                             form.data, "hz")
        messages = out + err
        problems = []
        path = os.path.join(folder, "out.hz")
        kind = None
        if not os.path.isfile(path):
            problems.append(f"no output (exit {rc}: {first_line(out, err)})")
        else:
            with open(path, "rb") as f:
                hz = f.read()
            kind = kind_in(hz)
            if kind != KIND_OF[form.key]:
                problems.append(f"read as {kind} file")
            try:
                hz.decode("hz")
            except UnicodeDecodeError as e:
                problems.append(f"not valid HZ at byte {e.start:,d}: "
                                f"{hz[max(0, e.start - 20):e.start + 20]!r}")
        m = SIMPLIFIED.search(messages)
        if not m:
            problems.append('no "Simplified N characters" message')
        simplified = int(m.group(1)) if m else 0
        dropped = {d.group(2).decode("utf-8", "replace"): int(d.group(1))
                   for d in DROPPED.finditer(messages)}
        print(f"  {form.name:14s} {len(form.data):9,d} bytes  "
              + ("pass" if not problems else "FAIL: " + "; ".join(problems)))
        print(f"      simplified {simplified:,d}, dropped "
              + (", ".join(f"{n:,d} {what}" for what, n in dropped.items()) or "0")
              + f" (exit {rc}, read as {kind} file)")
        total = sum(lacking.values())
        print(f"      characters without a GB2312 form in the text: {total:,d} "
              f"({len(lacking):,d} different); OpenCC t2s character by character gives "
              + (f"{simplifiable:,d} a GB2312 form, leaves {total - simplifiable:,d}"
                 if table else "nothing (opencc cannot be run)"))
        if problems:
            failed.append(form.name + " to HZ")
    return failed


# ---------------------------------------------------------------- the corpus

def gather(locale_dir):
    catalogs, empty = [], []
    for locale in ef.LOCALES:
        c = ef.read_catalog(locale_dir, locale)
        if not c.strings:
            empty.append(os.path.join(locale_dir, locale, "LC_MESSAGES"))
        catalogs.append(c)
    return catalogs, empty


def describe(catalogs, forms):
    print("catalogs:")
    for c in catalogs:
        print(f"  {c.locale:7s} {len(c.files):3d} files, {len(c.strings):,d} strings "
              f"({c.ascii_only:,d} pure ASCII and {c.repeated:,d} repeats left out)")
    beyond = sum(1 for c in catalogs for s in c.strings if any(ord(ch) > 0xFFFF for ch in s))
    euro = sum(1 for c in catalogs for s in c.strings if "\u20ac" in s)
    print(f"  made-up {len(ef.MADE_UP)} sentences with the four-byte GB18030 sequences the "
          f"catalogs lack (they hold {beyond} strings with a character beyond U+FFFF, "
          f"{euro} with the euro sign)")
    print("forms:")
    for form in forms:
        notes = []
        if form.key in ("gbk", "gb18030", "big5", "utf-8"):
            notes.append(f"{form.gbk_only:,d} strings with a character GB2312 lacks but GBK has")
        if form.key in ("gb18030", "utf-8"):
            notes.append(f"{form.four_byte:,d} with a four-byte GB18030 sequence")
        if form.aliased:
            notes.append(f"{form.aliased:,d} with U+00B7 or U+2014 taken as A1 A4 or A1 AA")
        if form.skipped:
            notes.append(f"{form.skipped:,d} skipped, for " + ", ".join(
                f"{escaped(ch)} U+{ord(ch):04X} x{n}" for ch, n in form.skipped_for.most_common(6))
                + (" ..." if len(form.skipped_for) > 6 else ""))
        print(f"  {form.name:16s} {len(form.strings):7,d} strings {len(form.data):11,d} bytes"
              + ("; " + "; ".join(notes) if notes else ""))


def iconv_ready():
    for source in ("GB2312", "GB18030", "CP950"):
        try:
            rc, _, err = ef.iconv(b"A", source, "UTF-8")
        except OSError as e:
            return f"iconv cannot be run: {e}"
        if rc != 0:
            return f"iconv cannot read {source}: {err}"
    return None


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--yot", help="the yot binary under test")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    ap.add_argument("--sizes", type=int, nargs="+", default=list(DEFAULT_SIZES),
                    help="piece sizes in bytes for the detection check")
    ap.add_argument("--checks", nargs="+", choices=CHECKS, default=list(CHECKS))
    ap.add_argument("--keep", metavar="DIR", help="save the wrongly detected pieces here")
    ap.add_argument("--work", metavar="DIR", help="keep the scratch folder here")
    ap.add_argument("--locale-dir", default=DEFAULT_LOCALE_DIR)
    ap.add_argument("--make-fixtures", metavar="DIR",
                    help="write the fixture set into DIR and stop")
    args = ap.parse_args()
    if not args.make_fixtures and not args.yot:
        ap.error("--yot is needed (or --make-fixtures)")

    start = time.time()
    problem = iconv_ready()
    if problem:
        print("FAIL: " + problem)
        return 2
    catalogs, empty = gather(args.locale_dir)
    if empty:
        print("FAIL: no string at all under " + ", ".join(empty))
        return 2

    if args.make_fixtures:
        try:
            lines = ef.make_fixtures(catalogs, args.make_fixtures, args.locale_dir)
        except RuntimeError as e:
            print(f"FAIL: {e}")
            return 2
        print(f"fixtures in {args.make_fixtures}:")
        print("\n".join(lines))
        return 0

    if args.work:
        os.makedirs(args.work, exist_ok=True)
        scratch = tempfile.mkdtemp(prefix="yot-encodings-", dir=args.work)
    else:
        scratch = tempfile.mkdtemp(prefix="yot-encodings-")
    try:
        for sub in ("bin", "runs", "forms", "iconv"):
            os.makedirs(os.path.join(scratch, sub))
        binary = os.path.join(scratch, "bin", "yot")
        version = snapshot_binary(args.yot, binary)
        if version is None:
            print(f"FAIL: cannot run {args.yot}")
            return 2
        print(f"binary: {args.yot} ({version})")
        yot = Yot(binary, scratch)

        forms = ef.make_forms(catalogs + [ef.made_up_catalog()])
        for form in forms:
            with open(os.path.join(scratch, "forms", f"{form.name}.{form.encoding.ext}"),
                      "wb") as f:
                f.write(form.data)
        describe(catalogs, forms)
        print(f"gathered in {time.time() - start:.1f} s", file=sys.stderr)

        failed = []
        if "conversion" in args.checks:
            failed += check_conversion(yot, forms, os.path.join(scratch, "iconv"))
        if "detection" in args.checks:
            failed += check_detection(yot, forms, sorted(set(args.sizes)),
                                      max(1, args.jobs), args.keep)
        if "hz" in args.checks:
            failed += check_hz(yot, forms)

        print(f"\nfailed: {len(failed)}" + "".join(f"\n  {f}" for f in failed))
        print(f"took {time.time() - start:.0f} s")
        return 1 if failed else 0
    finally:
        if args.work:
            print(f"scratch kept: {scratch}")
        else:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
