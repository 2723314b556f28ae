#!/usr/bin/env python3
"""A tree of this machine's files in every form yot reads, converted by batches and by
one-name runs, compared file by file.

    batch_tree.py --yot PATH [--work DIR] [--jobs N]

Run by hand; it is not part of ctest.  The tree (WORK/pristine/tree) is made by script:
files of /usr/share/doc and /usr/share/i18n as they are (texts, and gzip files, which are
binaries); the Chinese text of the zh_CN message catalogs (msgunfmt's PO text, or the
strings that Python's gettext reads) in GB2312, GBK, GB18030, UTF-8 and HZ by Python's
codecs, the zh_TW ones in Big5; files uuencoded by GNU uuencode (binaries, texts, base64
with -m), pieces of `split -l`, section sets written by yot itself
(YOT_SETTINGS="u_limit=1 uue_line=40" yot -t uuencode FILE), mails with attachments and
an mbox by Python's email package, a mail whose body holds a uuencoded file; damaged
inputs (cut uuencoded and base64 data, a set with a section missing, a set with a cut
section); names with blanks, hanzi, GB2312 bytes, a tab, a line feed, a backslash and a
01 byte; an empty file, a FIFO, a link to a folder, a link to a file and a file that
cannot be read.  As root a file of mode 000 can still be read, so every yot run goes
through setpriv with the capabilities that override file modes dropped; where that
cannot be done the unreadable file is left out and a note says so.

The checks, each a row of the summary:
  one-name runs      `yot -q -- NAME` for each file in a copy of the tree (the copy put
                     back after each run), the files each run wrote kept as the reference;
                     an HZ file, whose output would be itself, also with a typed output
                     name, the reference of the -d batch
  -d = one-name      `yot --batch -r -d out --report=rep.json tree`: under out/tree/ the
                     files the one-name runs wrote, byte for byte and with their modes,
                     nothing else (no empty folder), the tree untouched
  statuses           the skipped and failed inputs are exactly the expected ones, with
                     their reasons, one line each on standard error; exit status 1
  report             one JSON line per input in the walk's order (valid UTF-8): its name,
                     status, reason, outputs, bytes in and out, and the counts of dropped
                     and simplified characters that the one-name run told
  messages           the batch's standard output (the banner once, then the one-name runs'
                     messages in the order of the inputs) and standard error (their reason
                     lines, the skipped and failed lines, the summary with its counts)
  -j 1 = -j N        the same tree, report (but for seconds), output and error
  beside = one-name  `yot --batch -r --report=rep.json tree` in a fresh copy: the outputs
                     beside the inputs, the statuses, output and error as above
  files-from = -r    `find tree -type f -print0 | yot --batch --files-from=- -0` in a fresh
                     copy gives the tree of the walk beside the inputs (find -type f lists
                     no links: a link's outputs are not expected there)
  parallel           `parallel -0 -a LIST -j4 -X yot -q --batch --report=rep.{#}.json {}`
                     in a fresh copy against one batch over LIST (the walk's files and
                     links) in another: the same tree, and the jobs' report lines joined
                     are its lines, sorted, but for seconds (a later section whose first
                     section went to another job is "a later section without its first")
  dry run            `-n`: nothing written, the report of `-j 1` (outputs under its folder)
  -t uuencode        binaries are converted, each output as its one-name run's

Prints the tree's make-up, the table of checks and, below it, every mismatch.  Exit
status 0 only when every check held; 2 when a tool it needs is missing.  --work DIR
keeps everything there (by default a temporary folder, removed at the end); each check's
commands can be run again in its folder: WORK/d, WORK/beside, WORK/fromlist, WORK/single
and WORK/par, WORK/ref for the one-name runs (their outputs in WORK/refout).
"""
import argparse
import email.utils
import gettext
import glob
import hashlib
import json
import mailbox
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import time
from email.message import EmailMessage

TREE = b"tree"
PRIVATE_CAPS = "-dac_override,-dac_read_search"
HZ_ALIASES = str.maketrans({"\u00b7": "\u30fb", "\u2014": "\u2015"})
# Characters beyond GB2312 and GBK, so that the GBK and GB18030 copies are what they say.
TRADITIONAL = "這個檔案說明軟體的設定與選項，請參閱說明書。"
FOUR_BYTE = "表情符号😀和扩展B区的𠀀都有四个字节的编码。"
FALLBACK = ("这是一个测试文件，用来检查批量转换。", "中文文本中有 English words、数字 123 和标点。",
            "请参阅说明书以获得更多信息。")
MOST_TOLD = 12  # differences told per check


# ---- names as yot shows them ------------------------------------------------------------

def shown(name):
    """A name as a message shows it: tab, line feed and CR as \\t \\n \\r, other control
    bytes as \\xHH, a backslash doubled (bytes in, bytes out)."""
    out = bytearray()
    for b in name:
        if b == 0x5C:
            out += b"\\\\"
        elif b in (0x09, 0x0A, 0x0D):
            out += {0x09: b"\\t", 0x0A: b"\\n", 0x0D: b"\\r"}[b]
        elif b < 0x20 or b == 0x7F:
            out += b"\\x%02x" % b
        else:
            out.append(b)
    return bytes(out)


def as_text(data, double_backslash):
    """Bytes as the report's text: UTF-8 as it stands, other bytes as \\xHH."""
    out, i = [], 0
    while i < len(data):
        ch = None
        for n in (1, 2, 3, 4):
            try:
                ch = data[i:i + n].decode("utf-8")
                break
            except UnicodeDecodeError:
                pass
        if ch is None:
            out.append("\\x%02x" % data[i])
            i += 1
            continue
        out.append("\\\\" if double_backslash and ch == "\\" else ch)
        i += len(ch.encode("utf-8"))
    return "".join(out)


def json_name(name):
    """A name as the report writes it (before JSON's own escapes)."""
    return as_text(name, True)


def printable(b):
    return b.decode("utf-8", "backslashreplace") if isinstance(b, bytes) else str(b)


# ---- the material of this machine ---------------------------------------------------------

def is_binary(data):
    """The README's rule: a NUL byte, or bytes of both 00-06 and 0E-1F."""
    return b"\0" in data or (any(b <= 6 for b in data) and any(0x0E <= b <= 0x1F for b in data))


def picked(paths, count):
    """About `count` of the paths, spread evenly over their sorted order."""
    paths = sorted(paths)
    if len(paths) <= count:
        return paths
    step = len(paths) / count
    return [paths[int(i * step)] for i in range(count)]


def machine_files(root, count, low=300, high=60_000):
    found = []
    for dirpath, _, files in os.walk(root):
        for f in files:
            p = os.path.join(dirpath, f)
            if not os.path.islink(p) and os.path.isfile(p) and low <= os.path.getsize(p) <= high:
                found.append(p)
    return picked(found, count)


def catalog_text(path):
    """A catalog as text: msgunfmt's PO text, or the strings Python's gettext reads."""
    if shutil.which("msgunfmt"):
        r = subprocess.run(["msgunfmt", path], capture_output=True)
        if r.returncode == 0:
            return r.stdout.decode("utf-8", "replace")
    try:
        with open(path, "rb") as f:
            catalog = gettext.GNUTranslations(f)._catalog
    except Exception:  # a broken catalog of one package is passed over
        return ""
    lines = []
    for key, msgstr in catalog.items():
        msgid = key[0] if isinstance(key, tuple) else key
        if msgid and msgstr:
            lines += [f"msgid {json.dumps(msgid, ensure_ascii=False)}",
                      f"msgstr {json.dumps(msgstr, ensure_ascii=False)}", ""]
    return "\n".join(lines)


def head(text, size):
    """The whole lines of text within size characters."""
    if len(text) <= size:
        return text
    cut = text.rfind("\n", 0, size)
    return text[:cut + 1] if cut > 0 else text[:size]


def catalogs(locale, count):
    """(domain, text) of about `count` catalogs of the locale, each cut to 30,000
    characters; only texts holding hanzi."""
    out = []
    for p in picked(glob.glob(f"/usr/share/locale/{locale}/LC_MESSAGES/*.mo"), count):
        text = head(catalog_text(p), 30_000)
        if any("\u4e00" <= c <= "\u9fff" for c in text):
            out.append((os.path.basename(p)[:-3], text))
    return out


def encodes(c, codec):
    try:
        c.encode(codec)
        return True
    except UnicodeEncodeError:
        return False


def encoded(text, codec):
    """text in the codec, the characters it lacks left out (for GB2312 and HZ, GB2312's own
    forms of the middle dot and the dash)."""
    if codec in ("gb2312", "hz"):
        text = "".join(c for c in text.translate(HZ_ALIASES) if c.isascii() or encodes(c, "gb2312"))
    return text.encode(codec, "ignore")


# ---- the tree -----------------------------------------------------------------------------

class Entry:
    """One name of the tree and what a batch must make of it: a status ("converted",
    "skipped", "failed") and its reason as standard error shows it, under -d and beside
    the input."""

    def __init__(self, rel, what, form="file"):
        self.rel = rel  # bytes, b"tree/..."
        self.what = what  # its row of the make-up table
        self.form = form  # file, fifo, folder link, file link
        self.expect_d = ("converted", None)
        self.expect_beside = None  # when it differs from expect_d
        self.part_of = None  # the first section of its set

    def expect(self, mode):
        return self.expect_d if mode == "d" or self.expect_beside is None else self.expect_beside

    def later_section_of(self, first):
        self.part_of = first
        self.expect_d = ("skipped", b"part of " + shown(first))

    def orphan(self):
        self.part_of = None
        self.expect_d = ("skipped", b"a later section without its first")


class Tree:
    def __init__(self, root, yot):
        self.root = root  # the folder that holds tree/
        self.yot = yot
        self.notes = []
        self.entries = {}
        self.taken = {}  # folder -> its names and the names before their extensions

    def path(self, rel):
        return os.path.join(self.root, rel)

    def claim(self, rel):
        """False when the folder holds a name with the same stem: their outputs would
        bear one name."""
        folder, name = os.path.split(rel)
        stem = name[:name.rfind(b".")] if name.rfind(b".") > 0 else name
        taken = self.taken.setdefault(folder, set())
        if stem in taken or name in taken:
            return False
        taken.update((stem, name))
        return True

    def add(self, rel, data, what, mode=0o644, claim=True):
        """A file of the tree; None when its outputs would bear another's name (the
        sections of one set share theirs: claim=False)."""
        rel = TREE + b"/" + (rel.encode() if isinstance(rel, str) else rel)
        if claim and not self.claim(rel):
            return None
        os.makedirs(os.path.dirname(self.path(rel)), exist_ok=True)
        with open(self.path(rel), "wb") as f:
            f.write(data)
        os.chmod(self.path(rel), mode)
        e = self.entries[rel] = Entry(rel, what)
        return e

    def add_special(self, rel, what, form, make):
        rel = TREE + b"/" + rel
        self.claim(rel)
        os.makedirs(os.path.dirname(self.path(rel)), exist_ok=True)
        make(self.path(rel))
        e = self.entries[rel] = Entry(rel, what, form)
        return e

    def add_pieces(self, folder, scratch, skip, what):
        """The files of scratch (but skip) into the folder, in name order, the first of
        them a first section and the others its later sections."""
        names = sorted(n for n in os.listdir(scratch) if n != skip)
        rels = []
        for n in names:
            with open(os.path.join(scratch, n), "rb") as f:
                self.add(folder + b"/" + n, f.read(), what, claim=n == names[0])
            rels.append(TREE + b"/" + folder + b"/" + n)
        shutil.rmtree(scratch)
        for r in rels[1:]:
            self.entries[r].later_section_of(rels[0])
        return rels


def uuencode(data, name, base64=False):
    with tempfile.NamedTemporaryFile() as f:
        f.write(data)
        f.flush()
        argv = ["uuencode"] + (["-m"] if base64 else []) + [f.name, name]
        return subprocess.run(argv, capture_output=True, check=True).stdout


def add_set(tree, folder, name, data, what):
    """A set of section files written by yot itself; their names in order."""
    scratch = tempfile.mkdtemp(dir=tree.root)
    src = os.path.join(scratch, name.encode())
    with open(src, "wb") as f:
        f.write(data)
    env = dict(os.environ, YOT_SETTINGS="u_limit=1 uue_line=40")
    subprocess.run([tree.yot, "-q", "-t", "uuencode", src], env=env, capture_output=True, check=True)
    return tree.add_pieces(folder, scratch, name.encode(), what)


def split_pieces(tree, folder, uue, what, lines_per_piece):
    """`split -l` of a uuencoded file into a folder of its own; the last piece keeps at
    least twenty-four lines, so that it is known as a later section."""
    total = uue.count(b"\n")
    n = lines_per_piece
    while 0 < total % n < 24:
        n += 7
    scratch = tempfile.mkdtemp(dir=tree.root)
    with open(os.path.join(scratch, b"in"), "wb") as f:
        f.write(uue)
    subprocess.run(["split", "-l", str(n), "in"], cwd=scratch, check=True)
    return tree.add_pieces(folder, scratch, b"in", what)


def mail(index, text, charset, attachments):
    m = EmailMessage()
    m["From"] = "Wang Wei <wang@example.cn>"
    m["To"] = "Li Na <li@example.com>"
    m["Subject"] = f"文件 {index}"
    m["Date"] = f"Mon, 5 Jan 2026 08:{index % 60:02d}:00 +0800"
    m["Message-ID"] = f"<{index}@tree.example.cn>"
    m.set_content(text, charset=charset)
    for name, data, maintype, subtype in attachments:
        m.add_attachment(data, maintype=maintype, subtype=subtype, filename=name)
    return m


def add_machine_files(tree, source, under, count, high=60_000):
    """Files of this machine as they are; binaries are skipped by a batch."""
    paths = machine_files(source, count, high=high)
    for p in paths:
        with open(p, "rb") as f:
            data = f.read()
        kind = "binary" if is_binary(data) else "text"
        e = tree.add(under + os.path.relpath(p, source).encode(), data, f"{under.decode()[:-1]} {kind}")
        if e is not None and kind == "binary":
            e.expect_d = ("skipped", b"binary")
    return paths


def add_chinese(tree):
    """Each catalog's text in every encoding; returns (GB2312 text, UTF-8 text)."""
    simplified = catalogs("zh_CN", 24)
    traditional = dict(catalogs("zh_TW", 80))
    if not simplified:
        tree.notes.append("no zh_CN catalogs: the Chinese copies hold a few sentences of this script")
        simplified = [("made-up", "\n".join(FALLBACK * 40) + "\n")]
    tw_lines = [ln for t in traditional.values() for ln in t.splitlines() if ln.startswith("msgstr")][:40]
    for k, (domain, text) in enumerate(simplified):
        if k % 2:
            text = text.replace("\n", "\r\n")
        d = domain.encode()
        folder = b"zh/" + d + b"/" + d
        tree.add(folder + b"-gb2312.txt", encoded(text, "gb2312"), "GB2312")
        tree.add(folder + b"-gbk.txt", encoded(text + TRADITIONAL + "\n" + "\n".join(tw_lines[k::5]) + "\n", "gbk"),
                 "GBK")
        tree.add(folder + b"-gb18030.txt", encoded(text + FOUR_BYTE + "\n", "gb18030"), "GB18030")
        tree.add(folder + b"-utf8.txt", text.encode("utf-8"), "UTF-8")
        hz = tree.add(folder + b".hz", encoded(text, "hz"), "HZ")
        if hz is not None:
            hz.expect_beside = ("skipped", b"output is the input")
        if k % 4 == 0:
            tree.add(folder + b"-hz.txt", encoded(text, "hz"), "HZ")
        if domain in traditional:
            tree.add(folder + b"-big5.txt", encoded(traditional[domain], "cp950"), "Big5")
    if not any(e.what == "Big5" for e in tree.entries.values()):
        for domain, text in list(traditional.items())[:4]:
            tree.add(b"zh/tw/" + domain.encode() + b"-big5.txt", encoded(text, "cp950"), "Big5")
    first_tw = next(iter(traditional.values()), "繁體中文。\n")
    return encoded(simplified[0][1], "gb2312"), simplified[-1][1], encoded(first_tw[:3000], "cp950")


def add_uuencoded(tree, gzips, chinese, utf8_text):
    """Uuencoded binaries (GNU uuencode, base64 with -m) and texts, pieces of split -l
    and yot's own section sets; returns a binary of 150,000 bytes for other files."""
    blobs = []
    for k, p in enumerate(gzips):
        with open(p, "rb") as f:
            blobs.append(f.read())
        stem = f"u{k}-{os.path.basename(p)[:-3].replace(' ', '_')}"
        b64 = k % 3 == 2
        tree.add(f"uue/{stem}.uue", uuencode(blobs[-1], f"{stem}-dec.gz", b64), "base64" if b64 else "uuencoded binary")
    tree.add("uue/zh-text.uue", uuencode(chinese, "zh-text-dec.txt"), "uuencoded text")
    tree.add("uue/utf8-text.uue", uuencode(utf8_text.encode("utf-8"), "utf8-text-dec.txt"), "uuencoded text")
    big = b"".join(blobs) * (1 + 150_000 // max(1, sum(map(len, blobs))))
    big = big[:150_000] if len(big) >= 150_000 else big + bytes(range(256)) * 600
    split_pieces(tree, b"split/binary", uuencode(big, "split-dec.bin"), "split piece", 500)
    split_pieces(tree, b"split/text", uuencode(chinese * 3, "split-text.txt"), "split piece", 400)
    add_set(tree, b"sets/binary", "set-data.bin", big[:20_000], "yot set section")
    add_set(tree, b"sets/text", "set-text.txt", chinese[:12_000], "yot set section")
    # A folder whose name holds a control byte and GB2312 bytes: "part of" names it.
    add_set(tree, b"sets/s\x01" + "组".encode("gb2312"), "odd-set.bin", big[20_000:32_000], "yot set section")
    return big


def add_mail(tree, texts, gzip_data, big, chinese_text, utf8_text, big5_text):
    """MIME mails with attachments, an mbox, a mail whose body holds a uuencoded file."""
    parts = []
    for p in texts[:2]:
        with open(p, "rb") as f:
            parts.append((os.path.basename(p), f.read()))
    m1 = mail(1, "你好，附件是两个文件。\n" + chinese_text[:2000], "gb2312",
              [("l1-" + parts[0][0], parts[0][1], "text", "plain"), ("l1-data.gz", gzip_data, "application", "gzip")])
    tree.add("mail/letter1.eml", bytes(m1), "mail")
    m2 = mail(2, utf8_text[:3000], "utf-8",
              [("l2-big5.txt", big5_text, "text", "plain"), ("l2-" + parts[1][0], parts[1][1], "text", "plain"),
               ("l2-table.bin", big[:4000], "application", "octet-stream")])
    tree.add("mail/letter2.eml", bytes(m2), "mail")
    box_path = os.path.join(tree.root, b"box.mbox")
    box = mailbox.mbox(box_path)
    for i in range(3):
        m = mail(10 + i, f"第{i}封信。\n" + utf8_text[i * 1500:(i + 1) * 1500], "utf-8",
                 [(f"b{i}-blob.bin", big[i * 5000:i * 5000 + 3000], "application", "octet-stream")])
        box.add(mailbox.mboxMessage(bytes(m)))
    box.close()
    with open(box_path, "rb") as f:
        tree.add("mail/box.mbox", f.read(), "mail")
    os.remove(box_path)
    plain = (b"From: Wang Wei <wang@example.cn>\nTo: li@example.com\nSubject: table\n"
             b"Date: Mon, 5 Jan 2026 08:00:00 +0800\n\nThe table follows.\n\n"
             + uuencode(big[:6000], "plain-table.bin") + b"\nBye.\n")
    tree.add("mail/plain-uu.eml", plain, "mail")


def add_damaged(tree, big):
    """Cut uuencoded and base64 data, a set with a section missing, a set with a section
    cut short."""
    for rel, data, name, b64 in ((b"damaged/cut.uue", big[:40_000], "cut-dec.bin", False),
                                 (b"damaged/" + "坏".encode("gb2312") + b".uue", big[:20_000], "bad-dec.bin", False),
                                 (b"damaged/cut64.b64", big[:30_000], "cut64-dec.bin", True)):
        lines = uuencode(data, name, b64).split(b"\n")
        cut = len(lines) * 3 // 5
        e = tree.add(rel, b"\n".join(lines[:cut]) + b"\n" + lines[cut][:30], "damaged")
        e.expect_d = ("failed", b"Missing end of uuencoded file: " + shown(e.rel) + b".")
    gap = add_set(tree, b"damaged/gap", "gap-data.bin", big[40_000:60_000], "damaged")
    os.remove(tree.path(gap[3]))
    del tree.entries[gap[3]]
    tree.entries[gap[0]].expect_d = ("failed", b"Missing next section of uuencoded file: " + shown(gap[3]) + b".")
    for r in gap[4:]:
        tree.entries[r].orphan()
    short = add_set(tree, b"damaged/short", "short-data.bin", big[60_000:80_000], "damaged")
    with open(tree.path(short[4]), "rb") as f:
        lines = f.read().split(b"\n")
    with open(tree.path(short[4]), "wb") as f:
        f.write(b"\n".join(lines[:-7]) + b"\n")
    tree.entries[short[0]].expect_d = ("failed", b"Missing end of uuencoded file: " + shown(short[4]) + b".")
    for r in short[5:]:
        tree.entries[r].orphan()


def add_odd(tree, text, unreadable):
    """Odd names, an empty file, what is no file, a file that cannot be read."""
    for name in (b"read me now.txt", "中文说明.txt".encode(), "说明".encode("gb2312") + b".txt", b"ctl\x01name.txt",
                 b"tab\tname.txt", b"line\nfeed.txt", b"back\\slash.txt"):
        tree.add(b"odd/" + name, text, "odd name")
    tree.add("odd/empty.txt", b"", "empty")
    tree.add_special(b"odd/pipe", "FIFO", "fifo", os.mkfifo).expect_d = ("skipped", b"not a regular file")
    tree.add_special(b"odd/to-doc", "link", "folder link",
                     lambda p: os.symlink("../doc", p)).expect_d = ("skipped", b"a link to a folder")
    tree.add_special(b"odd/link.txt", "link", "file link", lambda p: os.symlink("read me now.txt", p))
    # A link to nothing fails as its one-name run does.
    tree.add_special(b"odd/nowhere.txt", "link", "file link", lambda p: os.symlink("no such file", p)).expect_d = (
        "failed", b"Fail to open file: tree/odd/nowhere.txt.")
    if unreadable:
        e = tree.add("odd/locked.txt", text, "unreadable", mode=0)
        e.expect_d = ("failed", b"Fail to open file: " + shown(e.rel) + b".")
    else:
        tree.notes.append("no unreadable file: a file of mode 000 can be read here, and setpriv cannot drop "
                          "the capabilities that allow it")


def build(tree, unreadable):
    docs = add_machine_files(tree, "/usr/share/doc", b"doc/", 400)
    add_machine_files(tree, "/usr/share/i18n/locales", b"i18n/", 50)
    add_machine_files(tree, "/usr/share/i18n/charmaps", b"charmaps/", 8, high=200_000)
    chinese, utf8_text, big5_text = add_chinese(tree)
    gzips = [p for p in docs if p.endswith(".gz")][:6]
    big = add_uuencoded(tree, gzips, chinese, utf8_text)
    with open(gzips[0], "rb") as f:
        gzip_data = f.read()
    add_mail(tree, [p for p in docs if not p.endswith(".gz")], gzip_data, big, chinese.decode("gb2312"), utf8_text,
             big5_text)
    add_damaged(tree, big)
    add_odd(tree, chinese[:3000], unreadable)


# ---- running ------------------------------------------------------------------------------

def yot_env():
    return {k: v for k, v in os.environ.items() if k != "YOT_SETTINGS"}


class Runner:
    """yot, through the prefix that takes away the power to read any file."""

    def __init__(self, yot, prefix):
        self.yot, self.prefix = yot, prefix

    def argv(self, *args):
        return self.prefix + [self.yot] + list(args)

    def run(self, args, cwd, stdin=None):
        start = time.perf_counter()
        r = subprocess.run(self.argv(*args), cwd=cwd, capture_output=True, stdin=stdin, env=yot_env())
        r.seconds = time.perf_counter() - start
        return r


def runner_prefix(work):
    """setpriv without the capabilities that override file modes when run as root;
    (prefix, whether a file of mode 000 can then not be read)."""
    probe = os.path.join(work, b"probe")
    with open(probe, "w") as f:
        f.write("x")
    os.chmod(probe, 0)
    prefixes = [[]]
    if os.geteuid() == 0 and shutil.which("setpriv"):
        prefixes.insert(0, ["setpriv", f"--inh-caps={PRIVATE_CAPS}", f"--bounding-set={PRIVATE_CAPS}", "--"])
    try:
        for p in prefixes:
            if subprocess.run(p + ["cat", probe], capture_output=True).returncode != 0:
                return p, True
        return [], False
    finally:
        os.remove(probe)


def copy_tree(src_root, dst_root):
    if os.path.exists(dst_root):
        shutil.rmtree(dst_root)
    os.makedirs(dst_root)
    subprocess.run(["cp", "-a", os.path.join(src_root, TREE), dst_root + b"/"], check=True)


def lstate(path):
    """What a name is: ("f", md5, mode), ("l", target), ("p",) or ("d",)."""
    st = os.lstat(path)
    if stat.S_ISLNK(st.st_mode):
        return ("l", os.readlink(path))
    if stat.S_ISDIR(st.st_mode):
        return ("d",)
    if stat.S_ISFIFO(st.st_mode):
        return ("p",)
    try:
        with open(path, "rb") as f:
            digest = hashlib.md5(f.read()).hexdigest()
    except PermissionError:
        digest = "unreadable"
    return ("f", digest, stat.S_IMODE(st.st_mode))


def tree_state(root, under=TREE):
    """Every name below root/under (relative to root) and what it is; links not followed."""
    state = {}
    for dirpath, dirnames, filenames in os.walk(os.path.join(root, under)):
        for n in dirnames + filenames:
            p = os.path.join(dirpath, n)
            state[os.path.relpath(p, root)] = lstate(p)
    return state


def quick_state_of(p):
    """What tells a changed name: a file's size, time and inode; a folder is there or not."""
    st = os.lstat(p)
    if stat.S_ISDIR(st.st_mode):
        return (st.st_mode,)
    return (st.st_mode, st.st_size, st.st_mtime_ns, st.st_ino)


def quick_state(root):
    state = {}
    for dirpath, dirnames, filenames in os.walk(os.path.join(root, TREE)):
        for n in dirnames + filenames:
            state[os.path.join(dirpath, n)] = quick_state_of(os.path.join(dirpath, n))
    return state


def walk_order(root, folder=TREE):
    """The inputs of `yot --batch -r tree`: names in byte order, each folder walked where
    it stands, links not followed."""
    out = []
    for name in sorted(os.listdir(os.path.join(root, folder))):
        rel = folder + b"/" + name
        p = os.path.join(root, rel)
        out += walk_order(root, rel) if os.path.isdir(p) and not os.path.islink(p) else [rel]
    return out


class Reference:
    """What one input's one-name run did: exit status, output, error, files written."""

    def __init__(self, status, out, err, outputs):
        self.status, self.out, self.err, self.outputs = status, out, err, outputs


DROP_PATTERNS = (
    (re.compile(rb"^Dropped (\d+) characters? that (?:is|are) not valid GB2312: ", re.M), "invalid"),
    (re.compile(rb"^Dropped (\d+) characters? without a GB2312 form: ", re.M), "missing"),
    (re.compile(rb"^Dropped (\d+) control characters?: ", re.M), "control"),
)
SIMPLIFIED = re.compile(rb"^Simplified (\d+) characters?: ", re.M)


def told_counts(messages):
    counts = {k: sum(int(n) for n in p.findall(messages)) for p, k in DROP_PATTERNS}
    return counts, sum(int(n) for n in SIMPLIFIED.findall(messages))


def reference_runs(runner, work, pristine, entries, fail):
    """Each input's one-name run in a copy of the tree, put back as it was after each;
    (one-name runs, typed runs of the inputs whose output would be themselves)."""
    ref = os.path.join(work, b"ref")
    store = os.path.join(work, b"refout")
    copy_tree(pristine, ref)
    base = quick_state(ref)
    refs, typed = {}, {}
    for rel, e in entries.items():
        if e.form in ("fifo", "folder link"):
            continue
        r = runner.run(["-q", "--", rel], ref)
        after = quick_state(ref)
        outputs = {}
        for p, st in list(after.items()):
            if base.get(p) == st or stat.S_ISDIR(st[0]):
                continue
            out_rel = os.path.relpath(p, ref)
            keep = os.path.join(store, out_rel)
            os.makedirs(os.path.dirname(keep), exist_ok=True)
            if p in base:
                fail(f"one-name run of {printable(rel)} changed {printable(out_rel)}, a file of the tree")
                shutil.copy2(p, keep)
                shutil.copy2(os.path.join(pristine, out_rel), p)
            else:
                os.rename(p, keep)
            outputs[out_rel] = lstate(keep)
        for p in base:
            if p not in after:
                fail(f"one-name run of {printable(rel)} removed {printable(os.path.relpath(p, ref))}")
                subprocess.run(["cp", "-a", os.path.join(pristine, os.path.relpath(p, ref)), p], check=True)
        base = quick_state(ref)
        refs[rel] = Reference(r.returncode, r.stdout, r.stderr, outputs)
        if r.stdout.startswith(b"Output file is the input file"):
            keep = os.path.join(store, rel)
            os.makedirs(os.path.dirname(keep), exist_ok=True)
            t = runner.run(["-q", "--", rel, os.path.relpath(keep, ref)], ref)
            typed[rel] = Reference(t.returncode, t.stdout, t.stderr, {rel: lstate(keep)} if os.path.exists(keep) else {})
    return refs, typed


def read_report(path, fail, label):
    """The report's lines as (raw line, object); a line that is no valid UTF-8 JSON is a
    problem (its bytes beyond UTF-8 are read as lone surrogates; None when it is no JSON)."""
    lines = []
    if not os.path.exists(path):
        fail(f"{label}: no report written")
        return lines
    with open(path, "rb") as f:
        for n, raw in enumerate(f.read().splitlines(), 1):
            try:
                raw.decode("utf-8")
            except UnicodeDecodeError as e:
                fail(f"{label}: line {n} is not valid UTF-8 ({e}): {raw[:160]!r}")
            try:
                lines.append((raw, json.loads(raw.decode("utf-8", "surrogateescape"))))
            except json.JSONDecodeError as e:
                fail(f"{label}: line {n} is not JSON ({e}): {raw[:160]!r}")
                lines.append((raw, None))
    return lines


def without_seconds(raw):
    return re.sub(rb',"seconds":[0-9.e+-]+', b"", raw)


def report_lines(path, folder=None):
    """The report's raw lines but for seconds; a -d folder's name made "out"."""
    with open(path, "rb") as f:
        lines = [without_seconds(ln) for ln in f.read().splitlines()]
    return [ln.replace(b'"' + folder + b"/", b'"out/') for ln in lines] if folder else lines


def statuses(lines):
    return {o["input"]: (o["status"], o["reason"]) for _, o in lines if o}


# ---- checks -------------------------------------------------------------------------------

class Check:
    def __init__(self, name):
        self.name, self.problems, self.detail = name, [], ""
        self.told = 0

    def fail(self, msg):
        """A problem; past MOST_TOLD of them only counted."""
        self.told += 1
        if self.told <= MOST_TOLD:
            self.problems.append(msg)

    def close(self):
        if self.told > MOST_TOLD:
            self.problems.append(f"{self.told - MOST_TOLD} more")
        return self

    @property
    def ok(self):
        return self.told == 0


def compare_states(expected, got, check, what):
    """Every name of both, the same; the number of differences."""
    found = 0
    for rel in sorted(set(expected) | set(got)):
        e, g = expected.get(rel), got.get(rel)
        if e == g:
            continue
        found += 1
        if e is None:
            kind = {"f": "file", "d": "folder", "l": "link", "p": "FIFO"}[g[0]]
            check.fail(f"{what}: {printable(rel)} is there ({kind}), not expected")
        elif g is None:
            check.fail(f"{what}: {printable(rel)} is missing")
        elif e[0] == "f" and g[0] == "f" and e[1] == g[1]:
            check.fail(f"{what}: {printable(rel)} has mode {g[2]:o}, expected {e[2]:o}")
        else:
            check.fail(f"{what}: {printable(rel)} differs")
    return found


def with_parents(files, stop):
    """The files and every folder above them, below stop."""
    state = dict(files)
    for rel in files:
        d = os.path.dirname(rel)
        while d and d != stop:
            state[d] = ("d",)
            d = os.path.dirname(d)
    return state


def renamed(messages, outputs, prefix):
    """The names of outputs in a run's messages as they are under the -d folder."""
    for rel in sorted(outputs, key=len, reverse=True):
        messages = re.sub(re.escape(shown(rel)) + rb"(?=, |\.\n|\.$|: |\n)",
                          shown(prefix + rel).replace(b"\\", b"\\\\"), messages)
    return messages


def first_difference(x, y):
    k = next((i for i, (p, q) in enumerate(zip(x, y)) if p != q), min(len(x), len(y)))
    start = max(0, x.rfind(b"\n", 0, k) + 1)
    return f"at byte {k}: {x[start:k + 80]!r} against {y[start:k + 80]!r}"


def stream_diff(check, what, want, got):
    if want == got:
        return
    wl, gl = want.split(b"\n"), got.split(b"\n")
    extra = [ln for ln in gl if ln not in wl][:3]
    missing = [ln for ln in wl if ln not in gl][:3]
    check.fail(f"{what}: {first_difference(want, got)}; lines not expected: {extra}; lines missing: {missing}")


class Session:
    """The tree, its one-name runs and the batches over it."""

    def __init__(self, yot, work, jobs):
        self.work, self.jobs = work, jobs
        prefix, self.unreadable = runner_prefix(work)
        self.runner = Runner(yot, prefix)
        self.pristine = os.path.join(work, b"pristine")
        os.makedirs(self.pristine)
        tree = Tree(self.pristine, yot)
        build(tree, self.unreadable)
        self.notes = tree.notes
        self.order = walk_order(self.pristine)
        self.entries = {r: tree.entries[r] for r in self.order}
        self.sizes = {r: self.input_size(r) for r in self.order}
        self.pristine_state = tree_state(self.pristine)
        self.refs = self.typed = None

    def input_size(self, rel):
        path = os.path.join(self.pristine, rel)
        if self.entries[rel].form in ("fifo", "folder link") or not os.path.exists(path):
            return 0
        return os.stat(path).st_size

    def folder(self, name):
        """A fresh copy of the tree in WORK/name."""
        path = os.path.join(self.work, name)
        copy_tree(self.pristine, path)
        return path

    def reference(self, rel, mode):
        """The run whose outputs a batch must write for rel (mode "d" or "beside")."""
        if mode == "d" and rel in self.typed:
            return self.typed[rel]
        return self.refs.get(rel)

    def expected_outputs(self, mode, prefix=b""):
        """input -> {output: state} that the batch must write."""
        out = {}
        for rel, e in self.entries.items():
            ref = self.reference(rel, mode)
            skipped = e.expect(mode)[0] == "skipped" or ref is None
            out[rel] = {} if skipped else {prefix + r: s for r, s in ref.outputs.items()}
        return out

    def expected_streams(self, mode, prefix, folder):
        """The batch's standard output and error without the banner."""
        out, err, skips, fails = b"", b"", b"", b""
        counts = {"converted": 0, "skipped": 0, "failed": 0}
        dropped = simplified = bytes_out = 0
        for rel in self.order:
            status, reason = self.entries[rel].expect(mode)
            counts[status] += 1
            if status == "skipped":
                skips += b"yot: skipped: " + shown(rel) + b": " + reason + b"\n"
                continue
            ref = self.reference(rel, mode)
            # A typed output is not named in the messages; the input, of the same name, is.
            names = {} if mode == "d" and rel in self.typed else ref.outputs
            msgs = renamed(ref.out, names, prefix)
            out += msgs
            err += renamed(ref.err, names, prefix)
            if status == "failed":
                fails += b"yot: failed: " + shown(rel) + b": " + msgs.split(b"\n")[0] + b"\n"
            c, s = told_counts(ref.out)
            dropped += sum(c.values())
            simplified += s
            bytes_out += sum(os.path.getsize(os.path.join(folder, prefix + r)) for r in ref.outputs
                             if os.path.exists(os.path.join(folder, prefix + r)))
        n = counts["converted"]
        summary = (f"yot: {n} file{'' if n == 1 else 's'} converted, {counts['skipped']} skipped, "
                   f"{counts['failed']} failed; {dropped} characters dropped, {simplified} simplified; "
                   f"{sum(self.sizes.values())} bytes in, {bytes_out} bytes out.\n").encode()
        return out, err + skips + fails + summary

    def banner(self, cwd):
        """What a run without -q writes before its messages (a batch writes it once)."""
        loud = self.runner.run(["-n", "--", "tree/odd/empty.txt"], cwd).stdout
        quiet = self.runner.run(["-q", "-n", "--", "tree/odd/empty.txt"], cwd).stdout
        return loud[:len(loud) - len(quiet)] if loud.endswith(quiet) else loud

    # ---- the checks, in order ----

    def check_references(self):
        c = Check("one-name runs")
        self.refs, self.typed = reference_runs(self.runner, self.work, self.pristine, self.entries, c.fail)
        c.detail = (f"{len(self.refs)} runs, {sum(len(r.outputs) for r in self.refs.values())} outputs, "
                    f"{len(self.typed)} typed")
        return c

    def check_d(self):
        c = Check("-d = one-name")
        self.d = self.folder(b"d")
        self.main = self.runner.run(["--batch", "-r", "-d", "out", "--report=rep.json", "tree"], self.d)
        self.want_d = with_parents({r: s for o in self.expected_outputs("d", b"out/").values() for r, s in o.items()},
                                   b"out")
        n = compare_states(self.want_d, tree_state(self.d, b"out"), c, "out/")
        compare_states(self.pristine_state, tree_state(self.d), c, "the tree")
        c.detail = f"{sum(1 for s in self.want_d.values() if s[0] == 'f')} files under out/, {n} differences"
        return c

    def check_statuses(self):
        c = Check("statuses")
        self.lines = read_report(os.path.join(self.d, b"rep.json"), c.fail, "rep.json")
        got = statuses(self.lines)
        for rel, e in self.entries.items():
            status, reason = e.expect_d
            g = got.get(json_name(rel))
            if g is not None and g[0] != status:
                c.fail(f"{printable(rel)}: the report says {g[0]} ({g[1]!r}), expected {status}")
            if status == "converted":
                continue
            line = b"yot: " + status.encode() + b": " + shown(rel) + b": " + reason + b"\n"
            if line not in self.main.stderr:
                c.fail(f"no line {line!r} on standard error")
        if self.main.returncode != 1:
            c.fail(f"exit status {self.main.returncode}, expected 1 (some inputs fail)")
        tally = {s: sum(1 for e in self.entries.values() if e.expect_d[0] == s) for s in ("converted", "skipped",
                                                                                          "failed")}
        c.detail = ", ".join(f"{v} {k}" for k, v in tally.items())
        return c

    def check_report(self):
        c = Check("report")
        names = [o.get("input") if o else None for _, o in self.lines]
        want = [json_name(r) for r in self.order]
        if names != want:
            c.fail(f"inputs: {len(names)} lines for {len(want)} inputs of the walk; not there "
                   f"{[w for w in want if w not in names][:3]}, not in the walk {[n for n in names if n not in want][:3]}")
        for (raw, o), rel in zip(self.lines, self.order):
            if o is None:
                continue
            e = self.entries[rel]
            status, reason = e.expect_d
            ref = self.reference(rel, "d")
            outputs = [] if status == "skipped" or ref is None else [b"out/" + r for r in ref.outputs]
            if status == "converted":
                reason_text = ""
            elif status == "failed":
                reason_text = as_text(ref.out.split(b"\n")[0], False)
            elif e.part_of:
                reason_text = "part of " + json_name(e.part_of)
            else:
                reason_text = as_text(reason, False)
            want_fields = {
                "status": status, "reason": reason_text, "outputs": sorted(json_name(r) for r in outputs),
                "bytes_in": self.sizes[rel],
                "bytes_out": sum(os.path.getsize(os.path.join(self.d, r)) for r in outputs
                                 if os.path.exists(os.path.join(self.d, r))),
            }
            if ref is not None and status != "skipped":
                want_fields["dropped"], want_fields["simplified"] = told_counts(ref.out)
            got = dict(o, outputs=sorted(o.get("outputs", [])))
            for k, v in want_fields.items():
                if got.get(k) != v:
                    c.fail(f"{printable(rel)}: {k} is {got.get(k)!r}, expected {v!r}")
        c.detail = f"{len(self.lines)} lines"
        return c

    def check_messages(self):
        c = Check("messages")
        out, err = self.expected_streams("d", b"out/", self.d)
        self.banner_text = self.banner(self.d)
        stream_diff(c, "standard output", self.banner_text + out, self.main.stdout)
        stream_diff(c, "standard error", err, self.main.stderr)
        c.detail = f"{len(self.main.stdout.splitlines())} + {len(self.main.stderr.splitlines())} lines"
        return c

    def check_jobs(self):
        c = Check(f"-j 1 = -j {self.jobs}")
        runs = {}
        for j in (1, self.jobs):
            o = f"out{j}"
            runs[j] = self.runner.run(["--batch", "-r", "-d", o, "-j", str(j), f"--report=rep{j}.json", "tree"], self.d)
            runs[j].state = {b"out" + r[len(o):]: v for r, v in tree_state(self.d, o.encode()).items()}
            runs[j].lines = report_lines(os.path.join(self.d, f"rep{j}.json".encode()), o.encode())
            for what in ("stdout", "stderr"):
                setattr(runs[j], what, getattr(runs[j], what).replace(o.encode() + b"/", b"out/"))
        one, many = runs[1], runs[self.jobs]
        compare_states(one.state, many.state, c, f"out1 against out{self.jobs}")
        if one.lines != many.lines:
            k = next(i for i, (x, y) in enumerate(zip(one.lines + [b""], many.lines + [b""])) if x != y)
            c.fail(f"reports differ at line {k + 1}: {one.lines[k:k + 1]} against {many.lines[k:k + 1]}")
        for what in ("stdout", "stderr"):
            if getattr(one, what) != getattr(many, what):
                c.fail(f"{what} differs: {first_difference(getattr(one, what), getattr(many, what))}")
        self.one = one
        c.detail = f"{one.seconds:.2f} s against {many.seconds:.2f} s"
        return c

    def check_beside(self):
        c = Check("beside = one-name")
        self.b = self.folder(b"beside")
        self.beside = self.runner.run(["--batch", "-r", "--report=rep.json", "tree"], self.b)
        want = dict(self.pristine_state)
        self.outs_b = self.expected_outputs("beside")
        for o in self.outs_b.values():
            want.update(o)
        self.beside_state = tree_state(self.b)
        n = compare_states(want, self.beside_state, c, "tree")
        got = statuses(read_report(os.path.join(self.b, b"rep.json"), c.fail, "rep.json"))
        for rel, e in self.entries.items():
            g = got.get(json_name(rel))
            if g is not None and g[0] != e.expect("beside")[0]:
                c.fail(f"{printable(rel)}: {g[0]} ({g[1]!r}), expected {e.expect('beside')[0]}")
        out, err = self.expected_streams("beside", b"", self.b)
        stream_diff(c, "standard output", self.banner_text + out, self.beside.stdout)
        stream_diff(c, "standard error", err, self.beside.stderr)
        c.detail = f"{n} differences in the tree"
        return c

    def check_files_from(self):
        c = Check("files-from = -r")
        f = self.folder(b"fromlist")
        find = subprocess.Popen(["find", "tree", "-type", "f", "-print0"], cwd=f, stdout=subprocess.PIPE)
        listed = self.runner.run(["-q", "--batch", "--files-from=-", "-0", "--report=rep.json"], f, stdin=find.stdout)
        find.wait()
        links = [r for r, e in self.entries.items() if e.form == "file link"]
        want = dict(self.beside_state)
        for r in links:
            for o in self.outs_b[r]:
                want.pop(o, None)
        n = compare_states(want, tree_state(f), c, "tree")
        if listed.returncode != self.beside.returncode:
            c.fail(f"exit status {listed.returncode}, the walk's {self.beside.returncode}")
        c.detail = f"{n} differences; {len(links)} link(s) that find does not list"
        return c

    def check_parallel(self):
        c = Check("parallel")
        lst = os.path.join(self.work, b"list0")
        names = [r for r in self.order if self.entries[r].form in ("file", "file link")]
        with open(lst, "wb") as f:
            f.write(b"".join(r + b"\0" for r in names))
        single = self.folder(b"single")
        one = self.runner.run(["-q", "--batch", "--files-from=" + os.fsdecode(lst), "-0", "--report=rep.json"], single)
        par = self.folder(b"par")
        argv = self.runner.prefix + ["parallel", "--will-cite", "-0", "-a", os.fsdecode(lst), "-j4", "-X",
                                     self.runner.yot, "-q", "--batch", "--report=rep.{#}.json", "{}"]
        start = time.perf_counter()
        pr = subprocess.run(argv, cwd=par, capture_output=True, env=yot_env())
        seconds = time.perf_counter() - start
        n = compare_states(tree_state(single), tree_state(par), c, "tree")
        parts = sorted(p for p in os.listdir(par) if re.fullmatch(rb"rep\.\d+\.json", p))
        job_of, joined, failing = {}, [], 0
        for p in parts:
            lines = read_report(os.path.join(par, p), c.fail, printable(p))
            failing += any(o and o["status"] == "failed" for _, o in lines)
            for raw, o in lines:
                joined.append(without_seconds(raw))
                if o:
                    job_of[o["input"]] = p
        expected, apart = [], 0
        for raw, o in read_report(os.path.join(single, b"rep.json"), c.fail, "one batch's rep.json"):
            line = without_seconds(raw)
            if o and o["reason"].startswith("part of ") and job_of.get(first_named(o["reason"][8:], job_of)) != \
                    job_of.get(o["input"]):
                line = line.replace(json.dumps(o["reason"], ensure_ascii=False).encode("utf-8", "surrogateescape"),
                                    b'"a later section without its first"')
                apart += 1
            expected.append(line)
        if sorted(expected) != sorted(joined):
            only_one = sorted(set(expected) - set(joined))
            only_jobs = sorted(set(joined) - set(expected))
            c.fail(f"report lines: {len(only_one)} only in one batch's, {len(only_jobs)} only in the jobs' "
                   f"(first: {only_one[:1]} / {only_jobs[:1]})")
        # GNU parallel's exit status is the number of jobs that failed.
        if pr.returncode != failing or (one.returncode != 0) != (failing > 0):
            c.fail(f"exit status {pr.returncode} with {failing} jobs that had a failed file; one batch's "
                   f"{one.returncode}")
        c.detail = (f"{len(parts)} jobs over {len(names)} names, {n} differences, {apart} later sections apart "
                    f"from their first; {seconds:.2f} s against {one.seconds:.2f} s")
        return c

    def check_dry_run(self):
        c = Check("dry run")
        dry = self.runner.run(["--batch", "-r", "-n", "-d", "outn", "--report=repn.json", "tree"], self.d)
        if os.path.lexists(os.path.join(self.d, b"outn")):
            c.fail("the dry run wrote outn/")
        lines = report_lines(os.path.join(self.d, b"repn.json"), b"outn")
        diff = [(x, y) for x, y in zip(lines, self.one.lines) if x != y]
        if diff or len(lines) != len(self.one.lines):
            c.fail(f"{len(diff)} report lines differ from -j 1's; first: {diff[:1]}")
        if dry.returncode != self.one.returncode:
            c.fail(f"exit status {dry.returncode}, -j 1's {self.one.returncode}")
        c.detail = f"{len(lines)} lines"
        return c

    def check_uuencode(self):
        c = Check("-t uuencode")
        self.runner.run(["-q", "--batch", "-r", "-t", "uuencode", "-d", "outu", "--report=repu.json", "tree"], self.d)
        got = statuses(read_report(os.path.join(self.d, b"repu.json"), c.fail, "repu.json"))
        binaries = [r for r, e in self.entries.items() if e.expect_d == ("skipped", b"binary")]
        for rel in binaries:
            g = got.get(json_name(rel))
            if g is None or g[0] != "converted":
                c.fail(f"{printable(rel)}: {g}, expected converted")
            for o, s in self.refs[rel].outputs.items():
                p = os.path.join(self.d, b"outu", o)
                if not os.path.exists(p) or lstate(p) != s:
                    c.fail(f"{printable(rel)}: outu/{printable(o)} is not the one-name run's output")
        c.detail = f"{len(binaries)} binaries"
        return c


def first_named(name, names):
    """The name of a "part of" reason as the report writes inputs (it may hold the bytes
    of the name as they are)."""
    return name if name in names else json_name(name.encode("utf-8", "surrogateescape"))


def table(rows, header):
    rows = [[str(c) for c in r] for r in rows]
    widths = [max(len(r[i]) for r in rows + [header]) for i in range(len(header))]
    line = lambda r: "| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |"
    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))


def run_checks(yot, work, jobs):
    started = time.perf_counter()
    s = Session(yot, work, jobs)
    print(f"yot: {yot}")
    print(f"work: {printable(work)}; yot runs as: {' '.join(s.runner.prefix) or 'this user'}")
    print("\n## The tree\n")
    kinds = {}
    for e in s.entries.values():
        k = kinds.setdefault(e.what, {"names": 0, "bytes": 0, "converted": 0, "skipped": 0, "failed": 0})
        k["names"] += 1
        k["bytes"] += s.sizes[e.rel]
        k[e.expect_d[0]] += 1
    table([[w] + list(k.values()) for w, k in sorted(kinds.items())] +
          [["all", len(s.entries), sum(s.sizes.values())] + [sum(k[x] for k in kinds.values())
                                                              for x in ("converted", "skipped", "failed")]],
          ["what", "names", "bytes", "converted (-d)", "skipped", "failed"])
    for n in s.notes:
        print(f"note: {n}")
    checks = [s.check_references(), s.check_d(), s.check_statuses(), s.check_report(), s.check_messages(),
              s.check_jobs(), s.check_beside(), s.check_files_from(), s.check_parallel(), s.check_dry_run(),
              s.check_uuencode()]
    checks = [c.close() for c in checks]
    print("\n## Checks\n")
    table([[c.name, "PASS" if c.ok else "FAIL", c.detail] for c in checks], ["check", "outcome", "detail"])
    failed = [c for c in checks if not c.ok]
    for c in failed:
        print(f"\n{c.name}:")
        for p in c.problems:
            print(f"  - {p}")
    print(f"\ntook {time.perf_counter() - started:.0f} s; the -d batch {s.main.seconds:.2f} s")
    print(f"\n{len(failed)} of {len(checks)} checks failed" if failed else f"\nall {len(checks)} checks hold")
    return 1 if failed else 0


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--yot", required=True)
    ap.add_argument("--work", help="keep everything in this folder (made anew)")
    ap.add_argument("--jobs", type=int, default=15, help="the many jobs set against -j 1 (default 15)")
    a = ap.parse_args()
    for tool, package in (("uuencode", "sharutils"), ("split", "coreutils"), ("find", "findutils"),
                          ("parallel", "parallel")):
        if not shutil.which(tool):
            print(f"batch_tree: {tool} is needed (Debian: {package})", file=sys.stderr)
            return 2
    if a.work:
        work = os.path.abspath(a.work)
        if os.path.exists(work):
            shutil.rmtree(work)
        os.makedirs(work)
    else:
        work = tempfile.mkdtemp(prefix="yot-batch-tree-")
    try:
        return run_checks(os.path.abspath(a.yot), os.fsencode(work), a.jobs)
    finally:
        if not a.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
