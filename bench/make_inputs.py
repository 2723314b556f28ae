#!/usr/bin/env python3
"""Makes the benchmark inputs, the same bytes for the same seed and size.

    make_inputs.py WORK_DIR MB [SEED]

Writes into WORK_DIR (1 MB = 1,000,000 bytes):
  text.txt          MB of mixed GB2312/ASCII text, CR LF line ends
  text_<n>.txt      the first n MB of text.txt (whole lines), for the scaling runs
  text.hz           text.txt encoded with Python's hz codec
  text.utf8         text.txt in UTF-8 (by Python's codecs)
  bin.dat           MB of seeded random bytes (holds 0x00-0x06 and 0x0E-0x1F: a binary)
  bin.uue           GNU uuencode's form of bin.dat
  inputs.stamp      what the inputs were made from; a matching stamp skips the work
  real.txt          MB of real Chinese text found on the machine (the zh_CN message
                    catalogs' translations, Chinese texts shipped with packages), in GB2312
                    with CR LF line ends; absent when the machine has no such material
  real.hz           real.txt encoded with Python's hz codec
  real.utf8         real.txt in UTF-8
  real.json         the sources of real.txt and what was left out of them
  real.stamp        what the real-text inputs were made from, the material's hash included
  real.gb18030      MB of the zh_CN catalogs' translations mixed with the zh_TW and zh_HK
                    ones (traditional characters, which only GBK has), in GB18030 as glibc's
                    iconv writes it; real_gb18030.ref: iconv's UTF-8 of it
  real.big5         MB of the zh_TW and zh_HK catalogs' translations in Big5 (code page 950
                    as glibc's iconv writes it); real_big5.ref: iconv's UTF-8 of it
  encodings.stamp   what those two were made from
  mail.mbox         an mbox of about MB made by Python's email and mailbox: mails of one to
                    five base64 attachments of seeded random bytes (20 KB to 2 MB each) and a
                    line of text; mail.json: the name, size and MD5 of every attachment
  bin.yenc          bin.dat in single-part yEnc, by sabyenc (peer_sabyenc.py under
                    /usr/bin/python3); absent when sabyenc cannot be imported there
  archives.stamp    what those two were made from
"""

import datetime
import email.utils
import gettext
import glob
import hashlib
import json
import mailbox
import os
import random
import subprocess
import sys
import time
from email import policy
from email.message import EmailMessage

MB = 1_000_000
GENERATOR_VERSION = "1"


def gb_pair(row, col):
    """GB2312 code of row/column (both 1-94) as two bytes."""
    return bytes((0xA0 + row, 0xA0 + col))


def valid_codes(rows, cols=range(1, 95)):
    out = []
    for r in rows:
        for c in cols:
            b = gb_pair(r, c)
            try:
                b.decode("gb2312")
            except UnicodeDecodeError:
                continue
            out.append(b)
    return out


class TextMaker:
    def __init__(self, rng):
        self.rng = rng
        # Hanzi: level 1 (rows 16-55) carries most of the weight with a Zipf-like fall-off
        # over a seeded order, level 2 (rows 56-87) the rest.
        level1 = valid_codes(range(16, 56))
        level2 = valid_codes(range(56, 88))
        rng.shuffle(level1)
        self.hanzi = level1 + level2
        weights = [1.0 / (i + 20) for i in range(len(level1))]
        weights += [0.02 / (len(level2) ** 0.5)] * len(level2)
        self.hanzi_cw = []
        total = 0.0
        for w in weights:
            total += w
            self.hanzi_cw.append(total)

        self.cn_comma = [gb_pair(3, 12), gb_pair(1, 2), gb_pair(3, 27)]  # ， 、 ；
        self.cn_stop = [gb_pair(1, 3), gb_pair(3, 1), gb_pair(3, 31)]  # 。 ！ ？
        self.colon = gb_pair(3, 26)  # ：
        self.quotes = [
            (gb_pair(1, 16), gb_pair(1, 17)),  # “ ”
            (gb_pair(1, 14), gb_pair(1, 15)),  # ‘ ’
            (gb_pair(1, 22), gb_pair(1, 23)),  # 《 》
            (gb_pair(3, 8), gb_pair(3, 9)),  # （ ）
            (gb_pair(1, 26), gb_pair(1, 27)),  # 【 】
            (gb_pair(1, 20), gb_pair(1, 21)),  # 「 」
        ]
        self.ellipsis = gb_pair(1, 13) * 2  # ……
        self.dash = gb_pair(1, 10) * 2  # ——
        self.ideo_space = gb_pair(1, 1)
        self.fw_digits = [gb_pair(3, 16 + i) for i in range(10)]
        self.fw_upper = [gb_pair(3, 33 + i) for i in range(26)]
        self.fw_lower = [gb_pair(3, 65 + i) for i in range(26)]
        self.numbered = valid_codes([2], range(17, 95))  # ⒈ ⑴ ① ㈠ Ⅰ ...
        self.greek = valid_codes([6])
        self.kana = valid_codes([4, 5])
        self.symbols = valid_codes([1], range(30, 95))  # ± × ÷ ∶ ° ℃ § № ☆ ...
        self.words = (
            "the of and to in is for on that with as by this are from at be it an or "
            "was which data file system text code China Beijing Shanghai university "
            "network software version report update news email internet computer "
            "program windows linux server client message reply page page section "
            "GB HZ ASCII PC CPU USB IBM TCP IP WWW OK Chinese English result total"
        ).split()
        self.domains = ["example.com", "mail.example.cn", "pku.edu.cn", "ustc.edu.cn",
                        "163.com", "sina.com.cn", "yahoo.com", "cs.stanford.edu"]
        self.ascii_punct = [", ", ". ", "; ", ": ", "! ", "? ", " - ", "/", " & ", "(", ")",
                            "'", "\"", "...", " #", "*", "_", "+", "=", "[", "]", "<", ">",
                            "$", "%", "|"]
        self.kinds = [
            (self.seg_hanzi, 52), (self.seg_words, 9), (self.seg_number, 8),
            (self.seg_quoted, 5), (self.seg_ascii_punct, 4), (self.seg_fullwidth, 3),
            (self.seg_date, 2), (self.seg_email, 1.5), (self.seg_ip, 1),
            (self.seg_ellipsis, 1), (self.seg_symbol, 1), (self.seg_spaces, 1),
            (self.seg_url, 0.5), (self.seg_greek_kana, 0.3), (self.seg_tilde, 0.1),
        ]
        self.kind_funcs = [k for k, _ in self.kinds]
        self.kind_cw = []
        total = 0.0
        for _, w in self.kinds:
            total += w
            self.kind_cw.append(total)

    # ---- segments: each returns bytes ----
    def hanzi_run(self, lo, hi):
        n = self.rng.randint(lo, hi)
        return b"".join(self.rng.choices(self.hanzi, cum_weights=self.hanzi_cw, k=n))

    def seg_hanzi(self):
        r = self.rng.random()
        run = self.hanzi_run(2, 18)
        if r < 0.55:
            return run + self.rng.choice(self.cn_comma)
        if r < 0.85:
            return run + self.rng.choice(self.cn_stop)
        if r < 0.9:
            return run + self.colon
        if r < 0.93:
            return run + self.dash
        return run

    def word(self):
        w = self.rng.choice(self.words)
        r = self.rng.random()
        if r < 0.15:
            w = w.capitalize()
        elif r < 0.2:
            w = w.upper()
        return w

    def seg_words(self):
        n = self.rng.randint(1, 8)
        s = " ".join(self.word() for _ in range(n))
        r = self.rng.random()
        if r < 0.3:
            s = " " + s + " "
        elif r < 0.5:
            s += self.rng.choice([". ", ", ", "."])
        return s.encode()

    def seg_number(self):
        r = self.rng.random()
        rng = self.rng
        if r < 0.4:
            s = str(rng.randint(0, 10 ** rng.randint(1, 6)))
        elif r < 0.6:
            s = f"{rng.randint(0, 999)}.{rng.randint(0, 99):02d}"
        elif r < 0.75:
            s = f"{rng.randint(1, 999):,}" + "".join(f",{rng.randint(0, 999):03d}"
                                                      for _ in range(rng.randint(0, 2)))
        elif r < 0.85:
            s = f"{rng.randint(0, 100)}.{rng.randint(0, 9)}%"
        elif r < 0.93:
            s = f"{rng.randint(0, 23):02d}:{rng.randint(0, 59):02d}"
        else:
            s = f"{rng.randint(1, 20)}. "
        if rng.random() < 0.3:
            s = " " + s + " "
        return s.encode()

    def seg_date(self):
        rng = self.rng
        y, m, d = rng.randint(1949, 2030), rng.randint(1, 12), rng.randint(1, 28)
        year, month, day = "年".encode("gb2312"), "月".encode("gb2312"), "日".encode("gb2312")
        return str(y).encode() + year + str(m).encode() + month + str(d).encode() + day

    def seg_quoted(self):
        o, c = self.rng.choice(self.quotes)
        if self.rng.random() < 0.2:
            return o + " ".join(self.word() for _ in range(self.rng.randint(1, 3))).encode() + c
        return o + self.hanzi_run(1, 12) + c

    def seg_ascii_punct(self):
        return "".join(self.rng.choice(self.ascii_punct)
                       for _ in range(self.rng.randint(1, 2))).encode()

    def seg_fullwidth(self):
        rng = self.rng
        pool = rng.choice([self.fw_digits, self.fw_upper, self.fw_lower,
                           self.fw_digits + self.fw_upper])
        return b"".join(rng.choice(pool) for _ in range(rng.randint(1, 6)))

    def seg_email(self):
        rng = self.rng
        user = rng.choice(self.words).lower()
        if rng.random() < 0.5:
            user += rng.choice([".", "_", ""]) + rng.choice(self.words).lower()
        if rng.random() < 0.4:
            user += str(rng.randint(1, 999))
        return (" " + user + "@" + rng.choice(self.domains) + " ").encode()

    def seg_ip(self):
        rng = self.rng
        return (" " + ".".join(str(rng.randint(0, 255)) for _ in range(4)) + " ").encode()

    def seg_url(self):
        rng = self.rng
        return (" http://www." + rng.choice(self.domains) + "/" + rng.choice(self.words).lower()
                + "/index.html ").encode()

    def seg_ellipsis(self):
        return self.hanzi_run(1, 6) + (self.ellipsis if self.rng.random() < 0.7 else b"...")

    def seg_symbol(self):
        return self.rng.choice(self.symbols)

    def seg_spaces(self):
        return self.rng.choice([b"  ", b"   ", b"\t", b" \t ", b"      ", self.ideo_space])

    def seg_greek_kana(self):
        pool = self.greek if self.rng.random() < 0.5 else self.kana
        return b"".join(self.rng.choice(pool) for _ in range(self.rng.randint(1, 5)))

    def seg_tilde(self):
        return self.rng.choice([b" ~", b"~ ", b" ~/tmp "])

    # ---- lines ----
    def line(self):
        rng = self.rng
        r = rng.random()
        if r < 0.05:
            return b"\r\n"
        if r < 0.12:
            target = rng.randint(4, 30)  # titles, headings
        elif r < 0.72:
            target = rng.randint(50, 78)  # wrapped text
        elif r < 0.95:
            target = rng.randint(100, 500)  # paragraphs kept on one line
        else:
            target = rng.randint(20, 50)
        parts = []
        s = rng.random()
        if s < 0.3:
            parts.append(self.ideo_space * 2)
        elif s < 0.35:
            parts.append(b"    ")
        elif s < 0.38:
            parts.append(rng.choice(self.numbered))
        elif s < 0.41:
            parts.append(f"{rng.randint(1, 30)}. ".encode())
        n = sum(len(p) for p in parts)
        funcs, cw = self.kind_funcs, self.kind_cw
        while n < target:
            seg = rng.choices(funcs, cum_weights=cw)[0]()
            parts.append(seg)
            n += len(seg)
        if rng.random() < 0.02:
            parts.append(b"  ")
        parts.append(b"\r\n")
        return b"".join(parts)


def make_text(path, size, seed):
    rng = random.Random(seed)
    maker = TextMaker(rng)
    written = 0
    chunk = []
    chunk_len = 0
    with open(path, "wb") as f:
        while True:
            ln = maker.line()
            if written + chunk_len + len(ln) > size:
                break
            chunk.append(ln)
            chunk_len += len(ln)
            if chunk_len >= 1 << 20:
                f.write(b"".join(chunk))
                written += chunk_len
                chunk, chunk_len = [], 0
        f.write(b"".join(chunk))
        written += chunk_len
    return written


def head_lines(src, dst, size):
    """dst = the longest run of whole lines at the start of src that fits in size bytes."""
    with open(src, "rb") as f:
        data = f.read(size)
    cut = data.rfind(b"\n") + 1
    with open(dst, "wb") as f:
        f.write(data[:cut])


def make_binary(path, size, seed):
    rng = random.Random(seed ^ 0x5EED)
    step = 1 << 24
    with open(path, "wb") as f:
        left = size
        while left > 0:
            n = min(step, left)
            f.write(rng.randbytes(n))
            left -= n
    with open(path, "rb") as f:
        head = f.read(1 << 16)
    low = any(b <= 0x06 for b in head)
    mid = any(0x0E <= b <= 0x1F for b in head)
    if not (low and mid):
        sys.exit("make_inputs: random binary lacks control bytes (impossible for this size)")
    os.chmod(path, 0o644)


# ---- real text: material found on the machine ----

# Message catalogs: the translations mix hanzi with English words, %s, option names and
# punctuation as real Chinese text does. Their English msgids are left out: a Chinese
# text does not interleave each sentence with its English original.
CATALOG_GLOBS = [
    "/usr/share/locale/zh_CN/LC_MESSAGES/*.mo",
    "/usr/share/locale/zh_CN.*/LC_MESSAGES/*.mo",
    "/usr/share/vim/vim*/lang/zh_CN*/LC_MESSAGES/*.mo",
]
# Chinese texts shipped with packages, GB2312 ones first: a later file in another
# encoding that holds the same lines is a copy and is skipped.
TEXT_GLOBS = [
    "/usr/share/vim/vim*/tutor/tutor.zh.euc",
    "/usr/share/vim/vim*/tutor/tutor.zh_cn*",
    "/usr/share/gnupg/help.zh_CN.txt",
    "/usr/lib/systemd/catalog/*.zh_CN.catalog",
]
# GB2312's A1A4 and A1AA: U+30FB and U+2015 in Python's codec, U+00B7 and U+2014 from GBK.
GB_VARIANTS = str.maketrans({"\u00b7": "\u30fb", "\u2014": "\u2015"})
# C0 controls other than tab, and DEL: they would make a text look like a binary.
CONTROLS = dict.fromkeys([c for c in range(0x20) if c != 0x09] + [0x7F])
COPY_SHARE = 0.9  # a text whose lines are this much already taken is a copy


def material_paths():
    """The candidate files, in a fixed order; each path once."""
    seen, cats, texts = set(), [], []
    for globs, out in ((CATALOG_GLOBS, cats), (TEXT_GLOBS, texts)):
        for g in globs:
            for p in sorted(glob.glob(g)):
                if p not in seen and os.path.isfile(p):
                    seen.add(p)
                    out.append(p)
    return cats, texts


def material_hash(paths):
    h = hashlib.sha256()
    for p in paths:
        with open(p, "rb") as f:
            data = f.read()
        h.update(f"{p}\0{len(data)}\0".encode())
        h.update(data)
    return h.hexdigest()


class RealText:
    """Collects GB2312 units (strings or paragraphs, as CR LF lines) from the material."""

    def __init__(self):
        self.units = []
        self.sources = {"catalogs": [], "texts": [], "skipped": []}
        self.strings = self.dropped = self.left_out = 0
        self.lines_taken = set()

    def gb(self, s):
        """s in GB2312 with the characters GB2312 lacks left out, and how many they were."""
        s = s.translate(GB_VARIANTS).translate(CONTROLS)
        b = s.encode("gb2312", "ignore")
        lost = len(s) - len(b.decode("gb2312"))
        return b, lost

    def add_unit(self, text, blank_after=False):
        """Adds one string; returns False when leaving out what GB2312 lacks leaves nothing."""
        lines = text.replace("\r\n", "\n").split("\n")
        if len(lines) > 1 and lines[-1] == "":
            lines.pop()  # the line end that closes the string
        coded = [self.gb(ln) for ln in lines]
        lines = [b for b, _ in coded]
        lost = sum(n for _, n in coded)
        if lost and not any(c.isalnum() for c in b"".join(lines).decode("gb2312")):
            self.dropped += 1
            return False
        self.left_out += lost
        if blank_after:
            lines.append(b"")
        self.units.append(b"".join(ln + b"\r\n" for ln in lines))
        self.strings += 1
        return True

    def add_catalog(self, path, seen):
        try:
            with open(path, "rb") as f:
                catalog = gettext.GNUTranslations(f)._catalog
        except Exception as e:  # a broken catalog of one package must not stop the benchmark
            self.sources["skipped"].append([path, f"not readable as a catalog: {e}"])
            return
        strings = []
        for key, msgstr in catalog.items():
            msgid = key[0] if isinstance(key, tuple) else key
            if msgid == "" or not msgstr:
                continue  # the header entry, or no translation
            if isinstance(key, tuple) and strings and strings[-1] == msgstr:
                continue  # a plural form that repeats the one before
            strings.append(msgstr)
        digest = hashlib.sha256("\0".join(strings).encode()).hexdigest()
        if digest in seen:
            self.sources["skipped"].append([path, "same strings as " + seen[digest]])
            return
        seen[digest] = path
        n = sum(self.add_unit(s) for s in strings)
        self.sources["catalogs"].append([path, n])

    def add_text(self, path):
        with open(path, "rb") as f:
            data = f.read()
        for enc in ("utf-8", "gb2312", "gb18030"):
            try:
                text = data.decode(enc)
                break
            except UnicodeDecodeError:
                continue
        else:
            self.sources["skipped"].append([path, "neither UTF-8 nor GB2312"])
            return
        lines = [ln.rstrip("\r") for ln in text.split("\n")]
        keys = {self.gb(ln)[0].strip() for ln in lines} - {b""}
        if not keys or len(keys & self.lines_taken) >= COPY_SHARE * len(keys):
            self.sources["skipped"].append([path, "no new lines (a copy of a file taken)"])
            return
        self.lines_taken |= keys
        # A paragraph is one unit, so the shuffle keeps prose in order within it.
        n = 0
        for para in "\n".join(lines).split("\n\n"):
            if para.strip("\n"):
                n += self.add_unit(para.strip("\n"), blank_after=True)
        self.sources["texts"].append([path, enc, n])


def collect_real_text(cats, texts):
    real = RealText()
    seen = {}
    for p in cats:
        real.add_catalog(p, seen)
    for p in texts:
        real.add_text(p)
    return real


def make_real_text(path, size, seed, units):
    """Whole units in seeded shuffled rounds up to size; the last one cut at a line end."""
    rng = random.Random(seed ^ 0x7EA1)
    written = 0
    with open(path, "wb") as f:
        while written < size:
            order = list(range(len(units)))
            rng.shuffle(order)
            chunk = []
            for i in order:
                u = units[i]
                room = size - written
                if len(u) > room:
                    end = u.rfind(b"\r\n", 0, room)
                    chunk.append(u[:end + 2] if end >= 0 else b"")
                    written = size
                    break
                chunk.append(u)
                written += len(u)
            f.write(b"".join(chunk))
    return os.path.getsize(path)


def make_real_inputs(work, size, seed, mb, me):
    """Makes real.txt and real.hz unless real.stamp shows them up to date."""
    cats, texts = material_paths()
    names = ["real.txt", "real.hz", "real.json"]
    stamp_path = os.path.join(work, "real.stamp")
    stamp = (f"generator {GENERATOR_VERSION} {me} seed {seed} MB {mb} material "
             f"{material_hash(cats + texts)} from {len(cats) + len(texts)} files")
    if os.path.exists(stamp_path):
        with open(stamp_path) as f:
            old, _, made = f.read().partition("\n")
        if old == stamp and (made.strip() == "none" or all(
                os.path.exists(os.path.join(work, n)) for n in names)):
            print(f"real text: up to date ({stamp})")
            return
    for n in names + ["real.stamp"]:
        if os.path.exists(os.path.join(work, n)):
            os.remove(os.path.join(work, n))
    real = collect_real_text(cats, texts)
    if not real.units:
        print("real text: no zh_CN message catalogs and no Chinese texts found on this "
              "machine; no real-text input made")
        with open(stamp_path, "w") as f:
            f.write(stamp + "\nnone\n")
        return
    txt = os.path.join(work, "real.txt")
    n = make_real_text(txt, size, seed, real.units)
    with open(txt, "rb") as f:
        data = f.read()
    with open(os.path.join(work, "real.hz"), "wb") as f:
        f.write(data.decode("gb2312").encode("hz"))  # strict: the text is valid GB2312
    del data
    info = dict(real.sources, strings=real.strings, dropped=real.dropped,
                left_out=real.left_out, material_bytes=sum(len(u) for u in real.units))
    with open(os.path.join(work, "real.json"), "w") as f:
        json.dump(info, f, indent=1)
    with open(stamp_path, "w") as f:
        f.write(stamp + "\nmade\n")
    print(f"real text: made ({n} bytes from {len(real.sources['catalogs'])} catalogs and "
          f"{len(real.sources['texts'])} other files, {info['material_bytes']} bytes of "
          f"material; {stamp})")


def main():
    work, mb = sys.argv[1], float(sys.argv[2])
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1843
    size = int(mb * MB)
    if size < MB // 100:
        sys.exit("make_inputs: size too small")
    os.makedirs(work, exist_ok=True)
    with open(__file__, "rb") as f:
        me = hashlib.sha256(f.read()).hexdigest()[:16]
    scale = [s for s in (1, 10, 100) if s < mb] + [mb]
    stamp = f"generator {GENERATOR_VERSION} {me} seed {seed} MB {mb} scale {scale}\n"
    stamp_path = os.path.join(work, "inputs.stamp")
    names = ["text.txt", "text.hz", "bin.dat", "bin.uue"] + [
        f"text_{s:g}.txt" for s in scale[:-1]]
    if os.path.exists(stamp_path) and open(stamp_path).read() == stamp and all(
            os.path.exists(os.path.join(work, n)) for n in names):
        print("inputs: up to date (" + stamp.strip() + ")")
    else:
        make_synthetic_inputs(work, size, seed, scale, stamp_path, stamp)
    make_real_inputs(work, size, seed, mb, me)
    for stem in ("text", "real"):
        make_utf8_form(work, stem)
    make_encoding_inputs(work, size, seed, mb, me)
    make_archive_inputs(work, size, seed, mb, me)


def make_utf8_form(work, stem):
    """STEM.utf8 from STEM.txt, unless it is newer than that (or there is no STEM.txt)."""
    src, dst = os.path.join(work, stem + ".txt"), os.path.join(work, stem + ".utf8")
    if not os.path.exists(src):
        return
    if os.path.exists(dst) and os.path.getmtime(dst) >= os.path.getmtime(src):
        print(f"{stem}.utf8: up to date")
        return
    with open(src, "rb") as f:
        data = f.read().decode("gb2312")
    with open(dst + ".part", "wb") as f:
        f.write(data.encode("utf-8"))
    os.replace(dst + ".part", dst)
    print(f"{stem}.utf8: made ({os.path.getsize(dst)} bytes)")


def make_synthetic_inputs(work, size, seed, scale, stamp_path, stamp):
    if os.path.exists(stamp_path):
        os.remove(stamp_path)
    text = os.path.join(work, "text.txt")
    n = make_text(text, size, seed)
    with open(text, "rb") as f:
        data = f.read()
    data.decode("gb2312")  # strict: the text is valid GB2312
    with open(os.path.join(work, "text.hz"), "wb") as f:
        f.write(data.decode("gb2312").encode("hz"))
    del data
    for s in scale[:-1]:
        head_lines(text, os.path.join(work, f"text_{s:g}.txt"), int(s * MB))
    make_binary(os.path.join(work, "bin.dat"), size, seed)
    with open(os.path.join(work, "bin.uue"), "wb") as f:
        subprocess.run(["uuencode", "bin.dat", "bin.dat"], cwd=work, stdout=f, check=True)
    with open(stamp_path, "w") as f:
        f.write(stamp)
    print(f"inputs: made ({n} bytes of text; " + stamp.strip() + ")")



ENCODING_CATALOGS = {
    "zh_CN": ["/usr/share/locale/zh_CN/LC_MESSAGES/*.mo"],
    "zh_TW": ["/usr/share/locale/zh_TW/LC_MESSAGES/*.mo"],
    "zh_HK": ["/usr/share/locale/zh_HK/LC_MESSAGES/*.mo"],
}


def catalog_strings(globs):
    """The translations of the catalogs, each once, in a fixed order; None for broken catalogs."""
    out, seen = [], set()
    for g in globs:
        for p in sorted(glob.glob(g)):
            try:
                with open(p, "rb") as f:
                    catalog = gettext.GNUTranslations(f)._catalog
            except Exception:
                continue
            for key, msgstr in catalog.items():
                msgid = key[0] if isinstance(key, tuple) else key
                if msgid == "" or not msgstr or msgstr in seen:
                    continue
                text = msgstr.translate(CONTROLS).strip()
                if text and any(ord(c) > 0x7F for c in text):
                    seen.add(msgstr)
                    out.append(text)
    return out


def iconv_units(strings, to):
    """Each string in the encoding `to` as iconv writes it, CR LF after it; those iconv
    cannot write whole are left out."""
    joined = "\x00".join(strings).encode("utf-8")
    r = subprocess.run(["iconv", "-c", "-f", "UTF-8", "-t", to], input=joined, capture_output=True)
    parts = r.stdout.split(b"\x00")
    return [b + b"\r\n" for b in parts if b]


def make_encoding_inputs(work, size, seed, mb, me):
    """real.gb18030 and real.big5, with iconv's UTF-8 of each, unless up to date."""
    paths = [p for gs in ENCODING_CATALOGS.values() for g in gs for p in sorted(glob.glob(g))]
    stamp_path = os.path.join(work, "encodings.stamp")
    stamp = f"generator {GENERATOR_VERSION} {me} seed {seed} MB {mb} material {material_hash(paths)}"
    names = ["real.gb18030", "real_gb18030.ref", "real.big5", "real_big5.ref"]
    if os.path.exists(stamp_path) and open(stamp_path).read().partition("\n")[0] == stamp and all(
            os.path.exists(os.path.join(work, n)) for n in names):
        print("encodings: up to date")
        return
    simplified = catalog_strings(ENCODING_CATALOGS["zh_CN"])
    traditional = catalog_strings(ENCODING_CATALOGS["zh_TW"] + ENCODING_CATALOGS["zh_HK"])
    if not simplified or not traditional:
        with open(stamp_path, "w") as f:
            f.write(stamp + "\nnone\n")
        print("encodings: no zh_CN or zh_TW/zh_HK catalogs on this machine; not made")
        return
    for name, units in (("real.gb18030", iconv_units(simplified + traditional, "GB18030")),
                        ("real.big5", iconv_units(traditional, "CP950"))):
        path = os.path.join(work, name)
        make_real_text(path, size, seed, units)
        ref = os.path.join(work, name.replace(".", "_") + ".ref")
        with open(path, "rb") as src, open(ref, "wb") as dst:
            subprocess.run(["iconv", "-f", "GB18030" if name.endswith("gb18030") else "CP950",
                            "-t", "UTF-8"], stdin=src, stdout=dst, check=True)
    with open(stamp_path, "w") as f:
        f.write(stamp + "\nmade\n")
    print(f"encodings: made real.gb18030 and real.big5 ({len(simplified)} simplified and "
          f"{len(traditional)} traditional strings)")


def attachment_mail(index, files):
    """One mail of a line of text and the files as base64 attachments, the same bytes every time."""
    msg = EmailMessage()
    msg["From"] = "bench <bench@example.com>"
    msg["To"] = "yot <yot@example.cn>"
    when = datetime.datetime(2026, 1, 1, tzinfo=datetime.timezone.utc) + datetime.timedelta(minutes=index)
    msg["Date"] = email.utils.format_datetime(when)
    msg["Subject"] = f"files {index}"
    msg["Message-ID"] = f"<{index}@bench.example.com>"
    msg.set_content(f"{len(files)} files attached.\n")
    for name, data in files:
        msg.add_attachment(data, maintype="application", subtype="octet-stream", filename=name)
    msg.set_boundary(f"=_bench_{index}")
    message = mailbox.mboxMessage(msg.as_bytes(policy=policy.default))
    message.set_from("bench@example.com", time.gmtime(when.timestamp()))
    return message


def make_archive_inputs(work, size, seed, mb, me):
    """mail.mbox with mail.json, and bin.yenc, unless archives.stamp shows them up to date."""
    here = os.path.dirname(os.path.abspath(__file__))
    sabyenc = os.path.join(here, "peer_sabyenc.py")
    with open(sabyenc, "rb") as f:
        writer = hashlib.sha256(f.read()).hexdigest()[:16]
    stamp = f"generator {GENERATOR_VERSION} {me} {writer} seed {seed} MB {mb}"
    stamp_path = os.path.join(work, "archives.stamp")
    if os.path.exists(stamp_path) and open(stamp_path).read().partition("\n")[0] == stamp and all(
            os.path.exists(os.path.join(work, n)) for n in ("mail.mbox", "mail.json")):
        print("archives: up to date")
        return
    for name in ("mail.mbox", "mail.json", "bin.yenc", "archives.stamp"):
        if os.path.exists(os.path.join(work, name)):
            os.remove(os.path.join(work, name))
    rng = random.Random(seed ^ 0xA77)
    box = mailbox.mbox(os.path.join(work, "mail.mbox"))
    manifest, written, index = [], 0, 0
    while written < size:
        files = [(f"m{index:04d}-{k}.bin", rng.randbytes(rng.randint(20_000, 2_000_000)))
                 for k in range(rng.randint(1, 5))]
        message = attachment_mail(index, files)
        box.add(message)
        written += len(message.as_bytes())
        manifest += [[name, len(data), hashlib.md5(data).hexdigest()] for name, data in files]
        index += 1
    box.close()
    with open(os.path.join(work, "mail.json"), "w") as f:
        json.dump(manifest, f, indent=0)
    made = "mail.mbox"
    if subprocess.run(["/usr/bin/python3", "-c", "import sabyenc3"], capture_output=True).returncode == 0:
        subprocess.run(["/usr/bin/python3", sabyenc, "encode", os.path.join(work, "bin.dat"), "bin.dat",
                        os.path.join(work, "bin.yenc")], check=True)
        made += " and bin.yenc"
    else:
        print("archives: sabyenc does not import into /usr/bin/python3 (python3-sabyenc): no bin.yenc")
    with open(stamp_path, "w") as f:
        f.write(stamp + "\n" + made + "\n")
    print(f"archives: made {made} ({index} mails, {len(manifest)} attachments)")


if __name__ == "__main__":
    main()
