#!/usr/bin/env python3
"""Confusion matrices of what `yot --detect --json` says about a corpus, beside
uchardet, `enca -L zh` and `file -i` on the same files (run by hand, not by ctest).

    tests/detect_matrix.py YOT [--work DIR] [--originals N] [--seed S] [--keep]

YOT is the yot binary (build/yot). The corpus:

  * originals: files of /usr/share/doc and /usr/share/i18n and the zh_CN .mo
    catalogs under /usr/share/locale/zh_CN (N of them at most, drawn with the
    seed); their truth is what their bytes are: binary (a NUL), ASCII, UTF-8, or
    8-bit (anything else);
  * copies: the Chinese messages of every zh_CN and zh_TW catalog, one text a
    catalog, written with Python's codecs in GB2312, HZ and UTF-8 (the zh_CN
    ones), in Big5 (the zh_TW ones), in GBK (the zh_TW ones that hold characters
    beyond GB2312), in GB18030 (the zh_CN ones with characters of CJK extension
    A among them, four-byte codes); and uuencoded (every third GB2312 copy, as
    uuencoded text; every .mo catalog drawn, as uuencoded binary). Their truth
    is the encoding they were made in.

The copies go into DIR (a temporary folder unless --work), removed at the end
unless --keep. Every tool's label is mapped to the truth's classes as the
tables below say; a tool is right when its class is the truth's ("exact"), and
right by family when both lie in one family (GB2312, GBK and GB18030 are the
family GB; uuencoded text and binary the family uuencoded). uchardet has one
label, GB18030, for the three GB encodings, and enca one (GBK, in its own
names: with -i it calls HZ GB18030): by family they are right on all three,
exactly only on the one that their label names. `file -i` names no Chinese encoding (unknown-8bit or
iso-8859-1): it is right on ASCII, UTF-8 and binary only.
"""
import argparse
import binascii
import json
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
from collections import Counter, defaultdict

CLASSES = ["ASCII", "UTF-8", "GB2312", "GBK", "GB18030", "Big5", "HZ", "uuencoded text", "uuencoded binary",
           "binary", "8-bit"]
FAMILY = {"GB2312": "GB", "GBK": "GB", "GB18030": "GB", "GB": "GB",
          "uuencoded text": "uuencoded", "uuencoded binary": "uuencoded", "uuencoded": "uuencoded"}

# Each tool's labels as the truth's classes (what is not here keeps its label, which is never right).
YOT_LABELS = {"short HZ": "HZ"}  # and GB2312 on 7-bit text is ASCII (its evidence says seven_bit)
UCHARDET_LABELS = {"ASCII": "ASCII", "UTF-8": "UTF-8", "GB18030": "GB", "BIG5": "Big5", "HZ-GB-2312": "HZ"}
ENCA_LABELS = {"ASCII": "ASCII", "UTF-8": "UTF-8", "GBK": "GB", "BIG5": "Big5", "HZ": "HZ"}  # enca -e names
FILE_CHARSETS = {"us-ascii": "ASCII", "utf-8": "UTF-8", "binary": "binary", "unknown-8bit": "8-bit",
                 "iso-8859-1": "8-bit"}
# A label that names a family is exactly right on the one class of it that it names.
EXACT_OF_FAMILY = {"GB": {"uchardet": "GB18030", "enca": "GBK"}}

BATCH = 200
MOST_BYTES = 4 << 20


def mo_strings(path):
    """The translations of a .mo catalog, as text."""
    data = open(path, "rb").read()
    if len(data) < 20:
        return []
    order = "<" if struct.unpack("<I", data[:4])[0] == 0x950412DE else ">"
    count, _, table = struct.unpack(order + "3I", data[8:20])
    out = []
    for i in range(count):
        length, at = struct.unpack(order + "2I", data[table + 8 * i:table + 8 * i + 8])
        text = data[at:at + length].decode("utf-8", "replace")
        if i > 0 and any("\u4e00" <= ch <= "\u9fff" for ch in text):  # entry 0 is the catalog's header
            out.append(text.replace("\0", "\n"))
    return out


def catalogs(lang):
    folder = "/usr/share/locale/%s/LC_MESSAGES" % lang
    if not os.path.isdir(folder):
        return []
    return sorted(os.path.join(folder, n) for n in os.listdir(folder) if n.endswith(".mo"))


def hanzi(text):
    return sum(1 for ch in text if ord(ch) > 0x7F)


def truth_of_bytes(data):
    if b"\0" in data:
        return "binary"
    if all(b < 0x80 for b in data):
        return "ASCII"
    try:
        data.decode("utf-8")
        return "UTF-8"
    except UnicodeDecodeError:
        return "8-bit"


def uuencoded(name, data):
    lines = ["begin 644 %s\n" % name]
    for at in range(0, len(data), 45):
        lines.append(binascii.b2a_uu(data[at:at + 45]).decode("ascii").replace(" ", "`"))
    lines.append("`\nend\n")
    return "".join(lines).encode("ascii")


def beyond_gb2312(text):
    return any(not _encodes(ch, "gb2312") for ch in text if ord(ch) > 0x7F)


def _encodes(ch, codec):
    try:
        ch.encode(codec)
        return True
    except UnicodeEncodeError:
        return False


def make_copies(work, seed):
    """Writes the copies into work; returns [(path, truth)]."""
    rng = random.Random(seed)
    made = []

    def put(name, data, truth):
        if not data:
            return
        path = os.path.join(work, name)
        with open(path, "wb") as f:
            f.write(data)
        made.append((path, truth))

    for n, cat in enumerate(catalogs("zh_CN")):
        text = "\n".join(mo_strings(cat))[:12000]
        if hanzi(text) < 50:
            continue
        stem = "cn%02d_%s" % (n, os.path.basename(cat)[:-3])
        gb = text.encode("gb2312", "ignore")
        put(stem + ".gb2312", gb, "GB2312")
        put(stem + ".hz", text.encode("gb2312", "ignore").decode("gb2312").encode("hz"), "HZ")
        put(stem + ".utf8", text.encode("utf-8"), "UTF-8")
        # Characters of CJK extension A among the text (one at least): four-byte codes of GB18030.
        rare = "".join(ch + (chr(0x3400 + rng.randrange(0x19B5)) if i % 150 == 149 or i == len(text) // 2 else "")
                       for i, ch in enumerate(text))
        put(stem + ".gb18030", rare.encode("gb18030"), "GB18030")
        if n % 3 == 0:
            put(stem + ".gb2312.uue", uuencoded(stem + ".txt", gb), "uuencoded text")
    for n, cat in enumerate(catalogs("zh_TW")):
        text = "\n".join(mo_strings(cat))[:12000]
        if hanzi(text) < 50:
            continue
        stem = "tw%02d_%s" % (n, os.path.basename(cat)[:-3])
        put(stem + ".big5", text.encode("big5", "ignore"), "Big5")
        put(stem + ".utf8", text.encode("utf-8"), "UTF-8")
        gbk_text = text.encode("gbk", "ignore").decode("gbk")
        if beyond_gb2312(gbk_text):
            put(stem + ".gbk", gbk_text.encode("gbk"), "GBK")
    return made


def originals(limit, seed, work):
    """[(path, truth)] of the files on the machine, and uuencoded copies of the .mo catalogs drawn."""
    found = []
    for top in ("/usr/share/doc", "/usr/share/i18n"):
        for folder, _, names in os.walk(top):
            for n in names:
                found.append(os.path.join(folder, n))
    found += catalogs("zh_CN")
    found = sorted(p for p in found if os.path.isfile(p) and not os.path.islink(p)
                   and 0 < os.path.getsize(p) <= MOST_BYTES)
    drawn = sorted(random.Random(seed).sample(found, min(limit, len(found))))
    out, binaries = [], []
    for path in drawn:
        with open(path, "rb") as f:
            data = f.read()
        out.append((path, truth_of_bytes(data)))
        if path.endswith(".mo"):
            name = "mo_%s.uue" % os.path.basename(path)[:-3]
            with open(os.path.join(work, name), "wb") as f:
                f.write(uuencoded(os.path.basename(path), data))
            binaries.append((os.path.join(work, name), "uuencoded binary"))
    return out + binaries


def batches(paths):
    for at in range(0, len(paths), BATCH):
        yield paths[at:at + BATCH]


def run(argv):
    return subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False).stdout


def yot_labels(yot, paths):
    env = dict(os.environ)
    env.pop("YOT_SETTINGS", None)
    labels = []
    for batch in batches(paths):
        out = subprocess.run([yot, "--detect", "--json"] + batch, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, env=env, check=False).stdout
        lines = out.decode("utf-8").splitlines()
        if len(lines) != len(batch):
            sys.exit("detect_matrix: %s gave %d lines for %d inputs" % (yot, len(lines), len(batch)))
        for line in lines:
            o = json.loads(line)
            kind = o["kind"]
            if kind == "GB2312" and o["evidence"].get("seven_bit"):
                kind = "ASCII"
            labels.append(YOT_LABELS.get(kind, kind))
    return labels


def named_labels(argv, paths, table):
    """Labels of a tool that prints "PATH: LABEL" a line (a surface after "/", as enca's "ASCII/CRLF", aside)."""
    labels = []
    for batch in batches(paths):
        said = {}
        for line in run(argv + batch).decode("utf-8", "replace").splitlines():
            path, _, label = line.rpartition(": ")
            said[path] = label.strip()
        for path in batch:
            label = said.get(path, "(none)").split("/")[0]
            labels.append(table.get(label, label))
    return labels


def file_labels(paths):
    labels = []
    for batch in batches(paths):
        lines = run(["file", "-b", "-i"] + batch).decode("utf-8", "replace").splitlines()
        for line in lines + ["(none)"] * (len(batch) - len(lines)):
            charset = line.rpartition("charset=")[2].strip()
            labels.append(FILE_CHARSETS.get(charset, charset))
    return labels


def right(tool, truth, label, by_family):
    if label == truth:
        return True
    if label in EXACT_OF_FAMILY:
        return (by_family and FAMILY.get(truth) == label) or EXACT_OF_FAMILY[label].get(tool) == truth
    return by_family and FAMILY.get(truth) is not None and FAMILY.get(truth) == FAMILY.get(label)


def matrix(tool, truths, labels):
    counts = defaultdict(Counter)
    for t, l in zip(truths, labels):
        counts[t][l] += 1
    columns = sorted({l for l in labels}, key=lambda l: (CLASSES.index(l) if l in CLASSES else len(CLASSES), l))
    rows = [t for t in CLASSES if t in counts]
    width = max([len(t) for t in rows] + [5])
    cw = [max(len(c), 5) for c in columns]
    print("\n%s (rows: the truth; columns: what it says)" % tool)
    print(" " * width + "  " + "  ".join(c.rjust(w) for c, w in zip(columns, cw)) + "  right")
    for t in rows:
        total = sum(counts[t].values())
        good = sum(n for l, n in counts[t].items() if right(tool, t, l, False))
        cells = "  ".join((str(counts[t][c]) if counts[t][c] else ".").rjust(w) for c, w in zip(columns, cw))
        print(t.ljust(width) + "  " + cells + "  %d/%d" % (good, total))
    exact = sum(right(tool, t, l, False) for t, l in zip(truths, labels))
    family = sum(right(tool, t, l, True) for t, l in zip(truths, labels))
    n = len(truths)
    print("right share: %.3f exactly (%d/%d), %.3f by family (%d/%d)" % (exact / n, exact, n, family / n, family, n))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("yot", help="the yot binary")
    ap.add_argument("--work", help="the folder of the copies (default: a temporary one)")
    ap.add_argument("--originals", type=int, default=1500, help="files of the machine drawn (default 1500)")
    ap.add_argument("--seed", type=int, default=1843)
    ap.add_argument("--keep", action="store_true", help="keep the copies")
    args = ap.parse_args()
    for tool in ("uchardet", "enca", "file"):
        if shutil.which(tool) is None:
            sys.exit("detect_matrix: %s is needed (Debian package %s)" % (tool, tool))
    work = args.work or tempfile.mkdtemp(prefix="detect_matrix.")
    os.makedirs(work, exist_ok=True)
    try:
        corpus = originals(args.originals, args.seed, work) + make_copies(work, args.seed)
        paths = [p for p, _ in corpus]
        truths = [t for _, t in corpus]
        print("corpus: %d files (%s)" % (len(corpus), ", ".join("%s %d" % (t, n) for t, n in
                                                                 sorted(Counter(truths).items(),
                                                                        key=lambda x: CLASSES.index(x[0])))))
        print("mapping: uchardet GB18030 and enca GBK = the GB family; file unknown-8bit and "
              "iso-8859-1 = 8-bit; yot GB2312 on 7-bit text = ASCII, short HZ = HZ")
        matrix("yot --detect", truths, yot_labels(os.path.abspath(args.yot), paths))
        matrix("uchardet", truths, named_labels(["uchardet"], paths, UCHARDET_LABELS))
        matrix("enca", truths, named_labels(["enca", "-L", "zh", "-e"], paths, ENCA_LABELS))
        matrix("file", truths, file_labels(paths))
    finally:
        if not args.keep and not args.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
