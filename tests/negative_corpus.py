#!/usr/bin/env python3
"""Shows that ordinary text files on this machine are not taken for uuencoded data.

    negative_corpus.py --old YOT --new YOT [--jobs N] [--limit N] [--roots R ...]
                       [--list FILE] [--sample DIR] [--sample-count N]
                       [--tmp DIR] [--keep]

Run by hand; it is not part of ctest.  It gathers the text files under

    /usr/share/doc  /usr/share/common-licenses  /usr/share/i18n  /usr/include
    /etc  /usr/share/man  /usr/share/locale/zh_CN*/LC_MESSAGES

(--roots replaces the list; a root may be a glob pattern).  Symbolic links are
skipped.  A file is taken when it is a regular file of 1 byte to 20 MB that
passes the text test:

    no NUL byte, and fewer than 1 % of its bytes in 0x01-0x08 or 0x0E-0x1F.

Under a root named .../man a .gz file is decompressed first and the text is
tested; under a root holding LC_MESSAGES a .mo catalog gives one UTF-8 text,
its msgstr strings joined by newlines.  Every taken text that is valid UTF-8,
holds non-ASCII and converts whole to GB2312 is added again twice: in GB2312
and in HZ (Python's gb2312 and hz codecs).  8-bit files that already read as
GB2312 are used as they are.

Each text is given to both binaries as `yot -q in.txt`, run on a private copy
in a fresh folder of its own (YOT_SETTINGS unset, 60 s at most), and the kind
of input yot saw is read from what it leaves behind:

    uue_next    it says "Not the first section of uuencoded file"
    binary      a .uu0 file "converted from binary file"
    gb hz utf8  a .hz file "converted from GB / HZ / UTF-8 file"
    uue_text    a .hz file "converted from uuencoded GB file"
    uue_binary  another new file with no header (a decoded uuencoded binary)
    same_name   it says "Output file is the input file"
    timeout     it ran longer than 60 s
    other       anything else (its first message line is shown)

Each text is also scanned for a begin line followed by a data line: a line
starting "begin " whose next line is a well-formed uuencoded line, or one
starting "begin-base64 " whose next line holds only base64 characters.

The report gives the files per root, the files skipped, the kinds under --old
and --new, every file whose kind changed, and the files that --new takes for
uuencoded data (uue_next, uue_text, uue_binary) though they hold no begin line
followed by a data line.  The exit status is 1 when there is any such file,
2 when a root gives no file at all (or a binary cannot be run), else 0.

--list FILE writes one line per text read, tab-separated: SHA-256 and size of
the text yot read, kind under --old, kind under --new, and the path (a made
text is named by its source plus " (gb2312)", " (hz)" or " (msgstr)").
--sample DIR copies up to --sample-count texts that went from a uuencoded kind
under --old to a text kind under --new, for use as test fixtures.
--limit N reads at most N files per root, for a quick try.  The scratch folder
(made texts, copies of the two binaries) is removed at the end unless --keep.
"""
import argparse
import concurrent.futures
import collections
import gettext
import glob
import gzip
import hashlib
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import threading
import time

DEFAULT_ROOTS = [
    "/usr/share/doc",
    "/usr/share/common-licenses",
    "/usr/share/i18n",
    "/usr/include",
    "/etc",
    "/usr/share/man",
    "/usr/share/locale/zh_CN*/LC_MESSAGES",
]
MAX_SIZE = 20 * 1024 * 1024
TIMEOUT = 60
TEXT_TEST = ("no NUL byte, and fewer than 1 % of its bytes "
             "in 0x01-0x08 or 0x0E-0x1F")
CONTROLS = bytes(range(0x01, 0x09)) + bytes(range(0x0E, 0x20))
UUE_KINDS = ("uue_next", "uue_text", "uue_binary")
TEXT_KINDS = ("gb", "hz", "utf8")
FROM_PHRASE = {
    b"GB file": "gb",
    b"HZ file": "hz",
    b"UTF-8 file": "utf8",
    b"uuencoded GB file": "uue_text",
}
HEADER = re.compile(rb"Here is a (?:[78]-bit )?(.+?) converted from (.+?)\.")
BASE64_LINE = re.compile(rb"[A-Za-z0-9+/=]+")


class Text:
    """One text given to yot: where it came from and where its bytes are."""

    def __init__(self, source, suffixes, path, root, data):
        self.source = source        # the original's path
        self.suffixes = suffixes    # how the text was made from it, e.g. ["msgstr"]
        self.label = source + "".join(f" ({s})" for s in suffixes)
        self.path = path            # the file holding exactly these bytes
        self.root = root
        self.size = len(data)
        self.sha = hashlib.sha256(data).hexdigest()
        self.begin_data = has_begin_data(data)
        self.kind = {}              # "old"/"new" -> kind
        self.detail = {}            # "old"/"new" -> (exit status, first message line)


# ---------------------------------------------------------------- scanning

def is_text(data):
    if b"\0" in data:
        return False
    controls = len(data) - len(data.translate(None, CONTROLS))
    return controls * 100 < len(data)


def uue_line_ok(raw):
    """raw: one line with its line end (or none at the end of the file)."""
    has_lf = raw.endswith(b"\n")
    body = raw.rstrip(b"\n")
    if has_lf and body.endswith(b"\r"):
        body = body[:-1]
    if not body:
        return False
    length = len(body) + (1 if has_lf else 0)
    if length < 2:
        return False
    c = body[0]
    n = 0 if c == 0x60 else (c - 32) & 0xFF
    return n == (3 * (length - 2)) // 4 or length - 2 == 4 * ((n + 2) // 3)


def has_begin_data(data):
    """True when some line starting "begin " is followed by a data line."""
    lines = data.splitlines(keepends=True)
    for first, second in zip(lines, lines[1:]):
        if first.startswith(b"begin-base64 "):
            if BASE64_LINE.fullmatch(second.rstrip(b"\r\n")):
                return True
        elif first.startswith(b"begin "):
            if uue_line_ok(second):
                return True
    return False


# ---------------------------------------------------------------- gathering

class Gatherer:
    """Walks the roots, keeps the texts and counts what it skips."""

    def __init__(self, scratch, limit):
        self.scratch = scratch
        self.limit = limit
        self.texts = []
        self.per_root = collections.OrderedDict()
        self.skipped = collections.Counter()
        self.made = collections.Counter()
        self.gb_as_is = 0
        self.serial = 0

    def save(self, name, data):
        self.serial += 1
        safe = re.sub(r"[^A-Za-z0-9._-]", "_", name)[-60:]
        path = os.path.join(self.scratch, "texts", f"{self.serial:06d}-{safe}")
        with open(path, "wb") as f:
            f.write(data)
        return path

    def gather(self, roots):
        os.makedirs(os.path.join(self.scratch, "texts"), exist_ok=True)
        for root in roots:
            self.per_root[root] = 0
            read = 0
            for path in walk(root, self.skipped):
                if self.limit is not None and read >= self.limit:
                    break
                read += 1
                self.take(root, path)

    def take(self, root, path):
        try:
            st = os.lstat(path)
            if stat.S_ISLNK(st.st_mode):
                self.skipped["symbolic link"] += 1
                return
            if not stat.S_ISREG(st.st_mode):
                self.skipped["not a regular file"] += 1
                return
            if st.st_size > MAX_SIZE:
                self.skipped["too large"] += 1
                return
            made = None
            if path.endswith(".gz") and os.path.basename(root.rstrip("/")) == "man":
                with gzip.open(path, "rb") as f:
                    data = f.read(MAX_SIZE + 1)
                made = "man"
            elif path.endswith(".mo") and "LC_MESSAGES" in root:
                data = catalog_text(path)
                made = "msgstr"
            else:
                with open(path, "rb") as f:
                    data = f.read(MAX_SIZE + 1)
        except (OSError, EOFError, ValueError, UnicodeError, gzip.BadGzipFile) as e:
            self.skipped["unreadable"] += 1
            self.skipped_detail(path, e)
            return
        if not data:
            self.skipped["empty"] += 1
            return
        if len(data) > MAX_SIZE:
            self.skipped["too large"] += 1
            return
        if not is_text(data):
            self.skipped["not text"] += 1
            return
        suffixes = ["msgstr"] if made == "msgstr" else []
        own = self.save(os.path.basename(path), data) if made else path
        self.texts.append(Text(path, suffixes, own, root, data))
        self.per_root[root] += 1
        self.add_chinese_copies(path, suffixes, root, data)

    def skipped_detail(self, path, error):
        print(f"  unreadable: {path}: {error}", file=sys.stderr)

    def add_chinese_copies(self, source, suffixes, root, data):
        try:
            text = data.decode("utf-8")
        except UnicodeDecodeError:
            try:
                data.decode("gb2312")
                self.gb_as_is += 1
            except UnicodeDecodeError:
                pass
            return
        if text.isascii():
            return
        try:
            gb = text.encode("gb2312")
            hz = text.encode("hz")
        except UnicodeEncodeError:
            return
        for suffix, made in (("gb2312", gb), ("hz", hz)):
            if len(made) > MAX_SIZE:
                continue
            path = self.save(f"{os.path.basename(source)}.{suffix}", made)
            self.texts.append(Text(source, suffixes + [suffix], path, root, made))
            self.made[suffix] += 1


def walk(root, skipped):
    """The files under a root (a glob pattern), sorted, not following links."""
    def count_error(_):
        skipped["unreadable"] += 1

    for top in sorted(glob.glob(root)):
        if os.path.islink(top):
            continue
        if os.path.isfile(top):
            yield top
            continue
        for folder, dirs, files in os.walk(top, onerror=count_error):
            dirs.sort()
            for name in sorted(files):
                yield os.path.join(folder, name)


def catalog_text(path):
    """The msgstr strings of a .mo catalog, joined by newlines, in UTF-8."""
    with open(path, "rb") as f:
        catalog = gettext.GNUTranslations(f)._catalog
    strings = [v for k, v in catalog.items() if k != ""]
    return "\n".join(strings).encode("utf-8")


# ---------------------------------------------------------------- running yot

def snapshot_binary(path, dest, wait=180):
    """Copies a yot binary that runs, waiting while it is being rebuilt."""
    deadline = time.time() + wait
    while True:
        try:
            shutil.copy2(path, dest)
            r = subprocess.run([dest, "--version"], capture_output=True, timeout=30)
            if r.returncode == 0:
                return r.stdout.decode("latin-1").strip()
        except (OSError, subprocess.SubprocessError):
            pass
        if time.time() > deadline:
            sys.stderr.write(f"negative_corpus: cannot run {path}\n")
            sys.exit(2)
        time.sleep(2)


def first_line(*outputs):
    for out in outputs:
        for line in out.decode("latin-1").splitlines():
            if line.strip():
                return line.strip()
    return ""


def second_line(path):
    with open(path, "rb") as f:
        head = f.read(512)
    lines = head.split(b"\n")
    return lines[1].rstrip(b"\r") if len(lines) > 1 else b""


def kind_of(folder, stdout):
    """Reads the input kind from yot's message and the files it made."""
    if b"Not the first section of uuencoded file" in stdout:
        return "uue_next", None
    made = sorted(n for n in os.listdir(folder) if n != "in.txt")
    headers = {}
    for name in made:
        path = os.path.join(folder, name)
        if os.path.isfile(path) and not os.path.islink(path):
            headers[name] = HEADER.fullmatch(second_line(path))
    for name, m in headers.items():
        if name.endswith(".uu0") and m and m.group(2) == b"binary file":
            return "binary", None
    for name, m in headers.items():
        if name.endswith(".hz") and m and m.group(2) in FROM_PHRASE:
            return FROM_PHRASE[m.group(2)], None
    if b"Output file is the input file" in stdout:
        return "same_name", None
    for name, m in headers.items():
        if not m:
            return "uue_binary", None
    if made:
        m = next(iter(headers.values()), None)
        return "other", "made " + ", ".join(made) + (
            f" ({m.group(0).decode('latin-1')})" if m else "")
    return "other", None


def run_one(yot, text, which, runs_dir):
    folder = tempfile.mkdtemp(prefix=which + "-", dir=runs_dir)
    try:
        shutil.copyfile(text.path, os.path.join(folder, "in.txt"))
        env = dict(os.environ)
        env.pop("YOT_SETTINGS", None)
        try:
            r = subprocess.run([yot, "-q", "in.txt"], cwd=folder, env=env,
                               stdin=subprocess.DEVNULL, capture_output=True,
                               timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            return "timeout", (None, f"ran over {TIMEOUT} s")
        kind, note = kind_of(folder, r.stdout)
        message = first_line(r.stdout, r.stderr)
        return kind, (r.returncode, note or message)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def run_all(binaries, texts, jobs, runs_dir):
    os.makedirs(runs_dir, exist_ok=True)
    tasks = [(which, text) for text in texts for which in binaries]
    done, lock, start = [0], threading.Lock(), time.time()

    def task(item):
        which, text = item
        kind, detail = run_one(binaries[which], text, which, runs_dir)
        text.kind[which], text.detail[which] = kind, detail
        with lock:
            done[0] += 1
            if done[0] % 2000 == 0 or done[0] == len(tasks):
                print(f"  ran {done[0]}/{len(tasks)} in {time.time() - start:.0f} s",
                      file=sys.stderr)

    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for f in [pool.submit(task, t) for t in tasks]:
            f.result()


# ---------------------------------------------------------------- reporting

def report(g, texts, versions):
    print(f"text test: {TEXT_TEST}")
    print(f"binaries: old {versions['old']}, new {versions['new']}")
    print("files per root:")
    for root, n in g.per_root.items():
        print(f"  {n:7d}  {root}")
    print(f"made copies: gb2312 {g.made['gb2312']}, hz {g.made['hz']}; "
          f"8-bit files read as GB2312 as they are: {g.gb_as_is}")
    print("files skipped: " + (", ".join(f"{k} {v}" for k, v in sorted(g.skipped.items()))
                               or "none"))
    print(f"texts given to yot: {len(texts)}")
    for which in ("old", "new"):
        counts = collections.Counter(t.kind[which] for t in texts)
        print(f"kinds under --{which}: " +
              ", ".join(f"{k} {v}" for k, v in sorted(counts.items())))
        others = collections.Counter(t.detail[which][1] for t in texts
                                     if t.kind[which] == "other")
        for note, n in others.most_common(10):
            print(f"    other {n}: {note}")
    changed = [t for t in texts if t.kind["old"] != t.kind["new"]]
    print(f"kind changed: {len(changed)}")
    for t in changed:
        print(f"  {t.kind['old']} -> {t.kind['new']}  {t.label}")
    bad = [t for t in texts if t.kind["new"] in UUE_KINDS and not t.begin_data]
    print(f"taken for uuencoded by --new with no begin line followed by data: {len(bad)}")
    for t in bad:
        print(f"  {t.kind['new']}  {t.label}  (exit {t.detail['new'][0]}: "
              f"{t.detail['new'][1]})")
    return changed, bad


def write_list(path, texts):
    with open(path, "w", encoding="utf-8", errors="surrogateescape") as f:
        for t in texts:
            f.write(f"{t.sha}\t{t.size}\t{t.kind['old']}\t{t.kind['new']}\t{t.label}\n")


def write_samples(folder, changed, count):
    os.makedirs(folder, exist_ok=True)
    picked, seen = [], set()
    for t in changed:
        if (t.kind["old"] in UUE_KINDS and t.kind["new"] in TEXT_KINDS
                and t.sha not in seen and len(picked) < count):
            picked.append(t)
            seen.add(t.sha)
    for t in picked:
        base = ".".join([os.path.basename(t.source)] + t.suffixes)
        safe = re.sub(r"[^A-Za-z0-9._-]", "_", base)[-60:]
        shutil.copyfile(t.path, os.path.join(folder, f"{safe}-{t.sha[:8]}"))
    print(f"samples copied to {folder}: {len(picked)}")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--old", required=True, help="the earlier yot binary")
    ap.add_argument("--new", required=True, help="the yot binary under test")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    ap.add_argument("--roots", nargs="+", default=DEFAULT_ROOTS)
    ap.add_argument("--limit", type=int, help="read at most N files per root")
    ap.add_argument("--list", help="write one line per text to this file")
    ap.add_argument("--sample", help="copy changed texts to this folder")
    ap.add_argument("--sample-count", type=int, default=12)
    ap.add_argument("--keep", action="store_true", help="keep the scratch folder")
    ap.add_argument("--tmp", help="make the scratch folder here")
    args = ap.parse_args()

    scratch = tempfile.mkdtemp(prefix="yot-negative-", dir=args.tmp)
    start = time.time()
    try:
        os.makedirs(os.path.join(scratch, "bin"))
        binaries, versions = {}, {}
        for which in ("old", "new"):
            binaries[which] = os.path.join(scratch, "bin", which + "-yot")
            versions[which] = snapshot_binary(getattr(args, which), binaries[which])

        g = Gatherer(scratch, args.limit)
        g.gather(args.roots)
        empty = [r for r, n in g.per_root.items() if n == 0]
        if empty:
            print("FAIL: no file at all under " + ", ".join(empty))
            return 2
        print(f"gathered {len(g.texts)} texts in {time.time() - start:.0f} s",
              file=sys.stderr)

        run_all(binaries, g.texts, max(1, args.jobs), os.path.join(scratch, "runs"))
        changed, bad = report(g, g.texts, versions)
        if args.list:
            write_list(args.list, g.texts)
        if args.sample:
            write_samples(args.sample, changed, args.sample_count)
        print(f"took {time.time() - start:.0f} s")
        return 1 if bad else 0
    finally:
        if args.keep:
            print(f"scratch kept: {scratch}")
        else:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
