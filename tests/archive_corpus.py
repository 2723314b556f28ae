#!/usr/bin/env python3
"""Mail and news archives as real tools write them, decoded by yot and by uudeview.

    archive_corpus.py --yot PATH [--work DIR] [--seed S] [--rows WORD ...]

Run by hand; it is not part of ctest.  The attachments are seeded random bytes and real
files of this machine (/usr/share/doc), the texts the strings of its Chinese message
catalogs (encodings_forms.py reads them; a few sentences of its own when there are none).
The inputs, one row of the table per kind:

  mails with 1, 2 and 5 attachments (the fifth named as the first), by Python's email
  package: uuencoded by GNU uuencode in the body, uuencoded by `uuencode -m`, MIME base64;
  text parts in UTF-8 (base64) and quoted-printable in GB2312, GBK, HZ (Python's codec)
  and Big5; hanzi file names as RFC 2047 encoded words (UTF-8 and GB2312) and as RFC 2231
  parameters (what the email package writes, continuations included); an mbox of 50 such
  mails (mailbox);
  uuenview's parts (uuenview -u -LINES -o) of 300 to 5,000 lines, 8 and 12 parts: as
  files (`yot r.001`, and --parts in shuffled order), concatenated in order and shuffled,
  and with one part missing;
  ASCII texts uuencoded in a mail (GNU uuencode, `uuencode -m`) and in uuenview's parts;
  yEnc by sabyenc (bench/peer_sabyenc.py, under /usr/bin/python3) and by `uuenview -y`:
  single-part, multi-part in one input and as files, a damaged byte, a part missing.

For each input yot runs in a fresh folder holding a copy of the input files, without an
output name (`yot -q IN`, `yot -q --parts ...`): every decoded file must be there, under
its name (a second file of one name with ".1" before its extension), byte for byte, with
exit status 0 and nothing else written but text output; a mail, and a uuencoded text
(which is text output, as a single one is), must give text output, HZ that Python's hz
codec reads strictly.  These run again with `-x -t utf8`: the text output must hold every
text part as the email package decodes it (get_content()), every uuencoded text as it
was, and each message's From, To, Date and Subject as the email package decodes them.  A
damaged input or one with a part missing must end with exit status 1 and its message
("Missing part K of N of NAME.", "Bad data in NAME: CRC32 %08x, expected %08x.", NAME the
file's or the input's, for a part its own CRC32 or the whole file's); it may write no
file but the cut or damaged data of one it holds, and only where no file had the name:
it runs again over old files at every name, which must stand.  uudeview -i -q (every
input file of the case given, in the case's order) runs in another fresh folder: its
counts of whole, short or wrong, missing and other files and its exit statuses are
recorded, not judged.  File names written on disk are taken as UTF-8.

Prints a markdown table (one row per kind) and every failure below it.  Exit status 0
when every input came out as expected, 1 otherwise, 2 when a peer tool is missing.
--work DIR keeps the inputs and every run's folder there (by default a temporary folder,
removed at the end); --rows runs the rows whose kind holds one of the words.
"""
import argparse
import base64
import datetime
import email.utils
import mailbox
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import zlib
from email import policy
from email.message import EmailMessage
from email.parser import BytesParser

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import encodings_forms  # noqa: E402

SABYENC = os.path.join(os.path.dirname(HERE), "bench", "peer_sabyenc.py")
SYSTEM_PYTHON = "/usr/bin/python3"  # the one that imports sabyenc3
TIMEOUT = 120
DOC_DIR = "/usr/share/doc"
CHARSETS = ("gb2312", "gbk", "hz-gb-2312", "big5")
FALLBACK_TEXT = {
    "simplified": ["这是一封测试邮件，里面有几个附件。", "请查收附件中的文件，谢谢。",
                   "系统将在今晚十点进行维护。", "如果有任何问题请回复这封邮件。"],
    "traditional": ["這是一封測試郵件，裡面有幾個附件。", "請查收附件中的文件，謝謝。",
                    "系統將在今晚十點進行維護。", "如果有任何問題請回覆這封郵件。"],
}
# Characters whose readings agree between Python's codecs and iconv's (GB18030, CP950):
# the unified ideographs of GBK's range, ASCII and the two full-width stops.
SAFE_PUNCT = set(" ,.;:!?()'-/%，。")


def safe_char(c):
    return "\u4e00" <= c <= "\u9fa5" or c.isascii() and (c.isalnum() or c in SAFE_PUNCT)


# ---------------------------------------------------------------- material

class Material:
    """Attachments and texts, the same for the same seed on the same machine."""

    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.docs = self.doc_files()
        self.texts = self.catalog_texts()

    @staticmethod
    def doc_files():
        """The files of DOC_DIR of 1 KB to 200 KB: binaries (a control byte in their first
        4 KB) and ASCII texts."""
        found = {"binary": [], "text": []}
        for root, dirs, files in os.walk(DOC_DIR):
            dirs.sort()
            for name in sorted(files):
                path = os.path.join(root, name)
                if os.path.islink(path) or not 1_000 <= os.path.getsize(path) <= 200_000:
                    continue
                with open(path, "rb") as f:
                    head = f.read(4096)
                if any(b < 0x09 or 0x0E <= b < 0x20 for b in head):
                    found["binary"].append(path)
                elif is_text(path):
                    found["text"].append(path)
        return found

    @staticmethod
    def catalog_texts():
        out = {}
        for style, locale in (("simplified", "zh_CN"), ("traditional", "zh_TW")):
            try:
                strings = encodings_forms.read_catalog("/usr/share/locale", locale).strings
            except OSError:
                strings = []
            lines = [s.strip() for s in strings if "\n" not in s.strip() and all(map(safe_char, s.strip()))
                     and any("\u4e00" <= c <= "\u9fa5" for c in s) and len(s.strip()) >= 6]
            out[style] = lines or FALLBACK_TEXT[style]
        return out

    def attachment(self, kind="any", lo=1_000, hi=60_000):
        """Random bytes or a real file ("binary", "text" or "any" of them), about lo to hi bytes."""
        docs = self.docs["binary"] + self.docs["text"] if kind == "any" else self.docs[kind]
        if docs and (kind == "text" or self.rng.random() < 0.5):
            with open(self.rng.choice(docs), "rb") as f:
                return f.read(hi)
        return self.rng.randbytes(self.rng.randint(lo, hi))

    def payload(self, size, kind="binary"):
        """size bytes: real files one after another, or random bytes where there are none."""
        out = bytearray()
        while self.docs[kind] and len(out) < size:
            with open(self.rng.choice(self.docs[kind]), "rb") as f:
                out += f.read()
        return bytes(out[:size]) if out else self.rng.randbytes(size)

    def text(self, charset):
        """A few lines that the charset writes wholly."""
        style = "traditional" if charset == "big5" else "simplified"
        pool = self.texts[style] + (self.texts["traditional"] if charset in ("gbk", "utf-8") else [])
        pool = [s for s in pool if encodes(s, charset)]
        chosen = [self.rng.choice(pool) for _ in range(self.rng.randint(3, 9))]
        return "\n".join(chosen) + "\n"


def is_text(path):
    """ASCII text: printable bytes, tab and line ends."""
    with open(path, "rb") as f:
        return re.search(rb"[^\t\n\r\x20-\x7e]", f.read()) is None


def encodes(text, charset):
    try:
        text.encode(charset)
        return True
    except UnicodeEncodeError:
        return False


def numbered(name, k):
    """The name of the k-th later file of one name: "pic.jpg" -> "pic.1.jpg"."""
    stem, dot, ext = name.rpartition(".")
    return f"{stem}.{k}.{ext}" if dot and stem else f"{name}.{k}"


def claim_names(wanted):
    """The names files take in order: a name already taken gets .1, .2, ..."""
    taken, out = {}, []
    for name in wanted:
        k = taken.get(name, 0)
        taken[name] = k + 1
        out.append(numbered(name, k) if k else name)
    return out


# ---------------------------------------------------------------- cases and rows

class Case:
    """One input: the files laid in yot's folder, yot's arguments, what must come out."""

    def __init__(self, label, files, args, expected, message=None, texts=(), headers=(),
                 peer_files=None):
        self.label = label
        self.files = files            # name -> bytes
        self.args = args              # yot's arguments after -q
        self.expected = expected      # [(name, bytes)]: the files it holds
        self.message = message        # None for a whole input; else the accepted messages
        self.texts = list(texts)      # [(what, text)]: texts the text output must hold, exactly
        self.headers = list(headers)  # header values as the email package decodes them
        self.peer_files = peer_files or list(files)  # uudeview's names, in order

    @property
    def writes_text(self):
        return bool(self.headers or self.texts)


class Row:
    def __init__(self, kind, cases):
        self.kind, self.cases = kind, cases
        self.failures = []  # (case label, reason)
        self.whole = self.reported = 0
        self.peer = {"whole": 0, "short": 0, "missing": 0, "other": 0, "status": {}}


# ---------------------------------------------------------------- mails

BASE_DATE = datetime.datetime(2026, 12, 1, 9, 30, tzinfo=datetime.timezone(datetime.timedelta(hours=8)))
PEOPLE = ["张伟 <zhang.wei@example.cn>", "李娜 <li.na@example.com.cn>", "王芳 <wang@example.org>",
          "陳志明 <chen@example.tw>", "Bob Smith <bob@example.com>"]


def run_uuencode(data, name, base64_form):
    args = ["uuencode"] + (["-m"] if base64_form else []) + [name]
    return subprocess.run(args, input=data, stdout=subprocess.PIPE, check=True).stdout.decode("ascii")


def encoded_word(name, charset):
    return f"=?{charset.upper()}?B?{base64.b64encode(name.encode(charset)).decode()}?="


def make_mail(m, index, how, attachments, charset=None, names="plain", second_text=None):
    """One mail as bytes, the files it holds [(name, data)] and its text parts [(charset, text)].

    how: "uuencode", "uuencode -m" (in the body) or "base64" (MIME attachments);
    names: "plain", "rfc2047" or "rfc2231" (hanzi names)."""
    msg = EmailMessage()
    rng = m.rng
    msg["From"] = PEOPLE[index % len(PEOPLE)]
    msg["To"] = PEOPLE[(index + 1) % len(PEOPLE)]
    msg["Date"] = email.utils.format_datetime(BASE_DATE + datetime.timedelta(hours=7 * index))
    msg["Subject"] = f"文件 {index}: {len(attachments)} 个附件" if index % 3 else f"files {index}"
    msg["Message-ID"] = f"<{index}.archive@example.cn>"
    files, texts, placeholders = [], [], {}
    if how.startswith("uuencode"):
        body = [f"Hello, {len(attachments)} files below.\n"]
        for name, data in attachments:
            body.append(f"\n{name}:\n\n" + run_uuencode(data, name, how == "uuencode -m"))
            files.append((name, data))
        msg.set_content("".join(body) + "\nRegards\n", cte="7bit")
    else:
        charset = charset or "gb2312"
        text = m.text(charset)
        msg.set_content(text, charset=charset, cte="base64" if charset == "utf-8" else "quoted-printable")
        texts.append((charset, text))
        if second_text:
            extra = m.text(second_text)
            msg.add_attachment(extra, subtype="plain", charset=second_text, cte="quoted-printable",
                               disposition="inline")
            texts.append((second_text, extra))
        for k, (name, data) in enumerate(attachments):
            shown = name
            if names == "rfc2047":
                shown = f"@{index}-{k}@"  # replaced below by the encoded word
                placeholders[shown] = encoded_word(name, "utf-8" if k % 2 == 0 or not encodes(name, "gb2312")
                                                   else "gb2312")
            msg.add_attachment(data, maintype="application", subtype="octet-stream", filename=shown,
                               params={"name": shown} if names == "rfc2047" else None)
            files.append((name, data))
    if msg.is_multipart():
        msg.set_boundary(f"=-=archive-{index}-{rng.randrange(1 << 30)}=-=")
    raw = msg.as_bytes(policy=policy.default)
    for shown, word in placeholders.items():
        raw = raw.replace(f'"{shown}"'.encode(), f'"{word}"'.encode())
    return raw, files, texts


def decoded_headers(raw):
    msg = BytesParser(policy=policy.default).parsebytes(raw)
    return [str(msg[h]) for h in ("From", "To", "Date", "Subject")]


def attachment_names(m, count, index, names):
    """count names, the fifth the same as the first."""
    pool = (["报告", "数据表", "会议纪要", "照片", "程序"] if names != "plain" else
            ["report", "data", "notes", "photo", "tool"])
    exts = ["bin", "gz", "pdf", "tar.gz", "dat"]
    out = [f"{pool[k % len(pool)]}-{index}.{exts[k % len(exts)]}" for k in range(min(count, 4))]
    if names == "rfc2231" and count > 1:
        out[1] = "这是一个很长的中文文件名称用来测试续行参数" + out[1]  # continued parameter
    return out + out[:1] * (count - 4) if count > 4 else out


def mail_case(m, index, how, count, charset=None, names="plain", second_text=None, kind=None):
    kind = kind or ("binary" if how.startswith("uuencode") else "any")
    attachments = [(n, m.attachment(kind)) for n in attachment_names(m, count, index, names)]
    raw, files, texts = make_mail(m, index, how, attachments, charset, names, second_text)
    name = f"mail{index}.eml"
    expected = list(zip(claim_names(n for n, _ in files), (d for _, d in files)))
    # A mail without MIME content is read as any input: its files decode, its letter is no output.
    plain = how.startswith("uuencode")
    return Case(f"{count} attachment{'s' if count > 1 else ''}", {name: raw}, [name], expected,
                texts=texts, headers=() if plain else decoded_headers(raw))


def mail_rows(m, folder):
    rows = []
    index = 0

    def cases(how, **kw):
        nonlocal index
        out = []
        for count in (1, 2, 5):
            index += 1
            out.append(mail_case(m, index, how, count, **kw))
        return out

    rows.append(Row("mail, uuencoded (GNU uuencode)", cases("uuencode")))
    rows.append(Row("mail, uuencode -m (begin-base64)", cases("uuencode -m")))
    rows.append(Row("mail, MIME base64 (email package), base64 UTF-8 text", cases("base64", charset="utf-8")))
    for charset in CHARSETS:
        rows.append(Row(f"mail, quoted-printable text in {charset}", cases("base64", charset=charset)))
    rows.append(Row("mail, RFC 2047 hanzi names", cases("base64", names="rfc2047")))
    rows.append(Row("mail, RFC 2231 hanzi names", cases("base64", names="rfc2231")))
    rows.append(Row("mbox of 50 mails (mailbox)", [mbox_case(m, index, folder)]))
    return rows


def mbox_case(m, first_index, folder):
    """50 mails of every kind above in one mbox."""
    path = os.path.join(tempfile.mkdtemp(dir=folder), "archive.mbox")
    box = mailbox.mbox(path)
    expected_names, datas, texts, headers = [], [], [], []
    kinds = [("uuencode", {}), ("uuencode -m", {}), ("base64", {"charset": "utf-8"})] + [
        ("base64", {"charset": c}) for c in CHARSETS] + [
        ("base64", {"names": "rfc2047"}), ("base64", {"names": "rfc2231"})]
    try:
        for k in range(50):
            index = first_index + 1 + k
            how, kw = kinds[k % len(kinds)]
            if how == "base64" and k % 4 == 0:
                kw = dict(kw, second_text=m.rng.choice(CHARSETS))
            names = attachment_names(m, m.rng.choice((1, 2, 5)), index, kw.get("names", "plain"))
            kind = "binary" if how.startswith("uuencode") else "any"
            attachments = [(n, m.attachment(kind, 200, 20_000)) for n in names]
            raw, files, mail_texts = make_mail(m, index, how, attachments, **kw)
            message = mailbox.mboxMessage(raw)
            message.set_from("archive@example.cn", (BASE_DATE + datetime.timedelta(days=k)).timetuple())
            box.add(message)
            expected_names += [n for n, _ in files]
            datas += [d for _, d in files]
            texts += mail_texts
            headers += decoded_headers(raw)
        box.flush()
        box.close()
        with open(path, "rb") as f:
            content = f.read()
    finally:
        shutil.rmtree(os.path.dirname(path))
    return Case("50 mails", {"archive.mbox": content}, ["archive.mbox"],
                list(zip(claim_names(expected_names), datas)), texts=texts, headers=headers)


# ---------------------------------------------------------------- uuenview's parts

def uuenview_parts(m, folder, stem, lines, parts, flag="-u", kind="binary"):
    """uuenview's parts of a payload, parts files of about lines lines: ({name: bytes}, payload)."""
    per_line = 45 if flag == "-u" else 128
    size = per_line * (lines - 8) * parts - per_line * lines // 2
    for _ in range(8):
        work = tempfile.mkdtemp(dir=folder)
        payload = m.payload(size, kind) if flag == "-u" else m.rng.randbytes(size)
        with open(os.path.join(work, stem + ".bin"), "wb") as f:
            f.write(payload)
        subprocess.run(["uuenview", flag, f"-{lines}", "-o", stem + ".bin"], cwd=work, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        out = {}
        for name in sorted(os.listdir(work)):
            if name != stem + ".bin":
                with open(os.path.join(work, name), "rb") as f:
                    out[name] = f.read()
        shutil.rmtree(work)
        if len(out) == parts:
            return out, payload
        size = int(size * (parts - 0.5) / (len(out) - 0.5))  # aim at the middle of the last part
    raise RuntimeError(f"uuenview {flag} -{lines}: no size gives {parts} parts")


def shuffled(rng, items):
    items = list(items)
    while len(items) > 1:
        rng.shuffle(items)
        if items != sorted(items):
            break
    return items


def text_rows(m, folder):
    """Texts uuencoded: text output, as a single uuencoded text is, that holds them exactly
    (with -x -t utf8); a base64 block's text is a file like any other."""
    cases = []
    for index, how in ((100, "uuencode"), (101, "uuencode -m")):
        case = mail_case(m, index, how, 2, kind="text")
        if how == "uuencode":
            case.texts += [("uuencoded text", data.decode("ascii")) for _, data in case.expected]
            case.expected = []
        cases.append(case)
    files, payload = uuenview_parts(m, folder, "t", 300, 8, kind="text")
    names, texts = sorted(files), [("uuencoded text", payload.decode("ascii"))]
    cases.append(Case(f"8 parts of 300 lines, yot {names[0]}", files, [names[0]], [], texts=texts))
    cases.append(Case("8 parts of 300 lines, in one input", {"t.txt": joined(files, names)}, ["t.txt"], [],
                      texts=texts))
    return [Row("uuencoded ASCII texts (mail, uuenview parts)", cases)]


def missing_message(k, total, name):
    return (f"Missing part {k} of {total} of {name}.",)


def joined(files, names):
    """One input of the named files, one after another."""
    return b"".join(files[n] for n in names)


def uuenview_rows(m, folder):
    rng = m.rng
    first, listed, in_order, mixed, missing = [], [], [], [], []
    # One part missing, given as yot reaches the parts: from the first file ("first"),
    # listed with --parts, or in one input.
    plans = (((300, 8), 5, "first"), ((1_200, 12), 1, "parts"), ((5_000, 8), 8, "joined"),
             ((2_000, 12), 12, "first"))
    for i, ((lines, count), k, how) in enumerate(plans):
        stem = f"r{i}"
        files, payload = uuenview_parts(m, folder, stem, lines, count)
        names, want, label = sorted(files), [(stem + ".bin", payload)], f"{count} parts of {lines} lines"
        one = stem + ".txt"
        first.append(Case(label, files, [names[0]], want))
        order = shuffled(rng, names)
        listed.append(Case(label, files, ["--parts"] + order, want, peer_files=order))
        in_order.append(Case(label, {one: joined(files, names)}, [one], want))
        mixed.append(Case(label, {one: joined(files, shuffled(rng, names))}, [one], want))
        left = [n for n in names if n != names[k - 1]]
        msg, what = missing_message(k, count, stem + ".bin"), f"{label}, part {k} missing"
        if how == "first":
            missing.append(Case(f"{what}, yot {left[0]}", {n: files[n] for n in left}, [left[0]], want, msg))
        elif how == "parts":
            order = shuffled(rng, left)
            missing.append(Case(f"{what}, --parts", {n: files[n] for n in left}, ["--parts"] + order, want, msg,
                                peer_files=order))
        else:
            missing.append(Case(f"{what}, in one input", {one: joined(files, left)}, [one], want, msg))
    return [
        Row("uuenview parts, files: yot r.001", first),
        Row("uuenview parts, files: --parts shuffled", listed),
        Row("uuenview parts, concatenated in order", in_order),
        Row("uuenview parts, concatenated shuffled", mixed),
        Row("uuenview parts, one missing", missing),
    ]


# ---------------------------------------------------------------- yEnc

def sabyenc_encode(folder, data, name, part_bytes=None):
    """sabyenc's yEnc of data: bytes, or the list of parts."""
    work = tempfile.mkdtemp(dir=folder)
    try:
        src, out = os.path.join(work, "in"), os.path.join(work, "out")
        with open(src, "wb") as f:
            f.write(data)
        subprocess.run([SYSTEM_PYTHON, SABYENC, "encode", src, name, out]
                       + ([str(part_bytes)] if part_bytes else []), check=True)
        if part_bytes is None:
            with open(out, "rb") as f:
                return f.read()
        parts = []
        while os.path.exists(f"{out}.{len(parts) + 1:03d}"):
            with open(f"{out}.{len(parts) + 1:03d}", "rb") as f:
                parts.append(f.read())
        return parts
    finally:
        shutil.rmtree(work)


def uuenview_yenc(folder, data, name):
    """uuenview -y's single-part yEnc of data."""
    work = tempfile.mkdtemp(dir=folder)
    try:
        with open(os.path.join(work, name), "wb") as f:
            f.write(data)
        return subprocess.run(["uuenview", "-y", name], cwd=work, stdout=subprocess.PIPE, check=True).stdout
    finally:
        shutil.rmtree(work)


def yenc_decode(article):
    """The data of one yEnc part or file (what lies between its "=ybegin"/"=ypart" and "=yend")."""
    out = bytearray()
    lines = article.split(b"\n")
    start = next(i for i, ln in enumerate(lines) if ln.startswith(b"=ybegin"))
    if lines[start + 1].startswith(b"=ypart"):
        start += 1
    for ln in lines[start + 1:]:
        if ln.startswith(b"=yend"):
            break
        ln = ln.rstrip(b"\r")
        i = 0
        while i < len(ln):
            if ln[i] == 0x3D and i + 1 < len(ln):
                out.append((ln[i + 1] - 64 - 42) & 0xFF)
                i += 2
            else:
                out.append((ln[i] - 42) & 0xFF)
                i += 1
    return bytes(out)


def damage(article, rng):
    """The article with one data byte changed (no escape, line end or "=" made or spoiled)."""
    body_from = article.index(b"\n", article.index(b"\n", article.index(b"=ybegin")) + 1) + 1
    body_to = article.index(b"=yend")
    while True:
        at = rng.randrange(body_from + 1, body_to - 2)
        if all(article[j] not in b"=\r\n" for j in (at - 1, at, at + 1)):
            new = (article[at] + 1 + rng.randrange(200)) & 0xFF
            if new not in b"=\r\n\x00\t .":
                return article[:at] + bytes([new]) + article[at + 1:]


def bad_data(names, damaged, original):
    """The messages of a CRC32 that fails: NAME may be the file's or the input's."""
    crcs = f"CRC32 {zlib.crc32(damaged):08x}, expected {zlib.crc32(original):08x}."
    return tuple(f"Bad data in {name}: {crcs}" for name in names)


def news(subject, body):
    return (f"From: poster@example.com\nNewsgroups: alt.binaries.test\nSubject: {subject}\n"
            f"Message-ID: <{zlib.crc32(body):08x}@example.com>\n\n").encode() + body


def yenc_rows(m, folder):
    rng = m.rng
    datas = [("all-bytes.bin", bytes(range(256)) * 64 + b"\x00\x09\x0a\x0d\x20\x2e\x3d" * 300),
             ("random.bin", rng.randbytes(150_000)), ("doc.txt", m.payload(90_000, "text"))]
    single, single_uu, in_one, listed, uu_multi, damaged, missing = [], [], [], [], [], [], []
    for name, data in datas:
        single.append(Case(name, {"single.yenc": sabyenc_encode(folder, data, name)}, ["single.yenc"],
                           [(name, data)]))
    name, data = datas[1]
    post = news(f"{name} yEnc (1/1)", sabyenc_encode(folder, data, name))
    single.append(Case(name + ", a news post", {"post.txt": post}, ["post.txt"], [(name, data)]))
    for name, data in datas[1:]:
        single_uu.append(Case(name, {"single.yenc": uuenview_yenc(folder, data, name)}, ["single.yenc"],
                              [(name, data)]))
        hurt = damage(sabyenc_encode(folder, data, name), rng)
        damaged.append(Case(name + ", single-part", {"single.yenc": hurt}, ["single.yenc"], [(name, data)],
                            bad_data((name, "single.yenc"), yenc_decode(hurt), data)))
    for i, (size, part_bytes) in enumerate(((400_000, 50_000), (1_000_000, 90_000))):
        name = f"set{i}.bin"
        data = m.payload(size) if i else rng.randbytes(size)
        want = [(name, data)]
        parts = sabyenc_encode(folder, data, name, part_bytes)
        total = len(parts)
        label = f"{total} parts"
        files = {f"post.{k + 1:03d}": news(f"{name} yEnc ({k + 1}/{total})", p) for k, p in enumerate(parts)}
        names = sorted(files)
        order = shuffled(rng, names)
        in_one.append(Case(label + ", in order", {"all.txt": joined(files, names)}, ["all.txt"], want))
        in_one.append(Case(label + ", shuffled", {"all.txt": joined(files, order)}, ["all.txt"], want))
        listed.append(Case(label, files, ["--parts"] + order, want, peer_files=order))
        # A byte of part 2 damaged: its own CRC and the whole file's both fail; either may be said.
        hurt = [parts[0], damage(parts[1], rng)] + parts[2:]
        said = (bad_data((name, "all.txt"), yenc_decode(hurt[1]), yenc_decode(parts[1]))
                + bad_data((name, "all.txt"), b"".join(map(yenc_decode, hurt)), data))
        damaged.append(Case(label + ", part 2", {"all.txt": b"".join(hurt)}, ["all.txt"], want, said))
        k = 1 if i == 0 else total - 1
        left = [n for n in names if n != names[k - 1]]
        msg, what = missing_message(k, total, name), f"{label}, part {k} missing"
        missing.append(Case(what + ", in one input", {"all.txt": joined(files, left)}, ["all.txt"], want, msg))
        order = shuffled(rng, left)
        missing.append(Case(what + ", --parts", {n: files[n] for n in left}, ["--parts"] + order, want, msg,
                            peer_files=order))
    for i, lines in enumerate((300, 1_000)):
        files, payload = uuenview_parts(m, folder, f"y{i}", lines, 8, flag="-y")
        names, want = sorted(files), [(f"y{i}.bin", payload)]
        label = f"8 parts of {lines} lines"
        uu_multi.append(Case(f"{label}, yot {names[0]}", files, [names[0]], want))
        uu_multi.append(Case(f"{label}, in one input", {"all.txt": joined(files, names)}, ["all.txt"], want))
    return [
        Row("yEnc single-part (sabyenc)", single),
        Row("yEnc single-part (uuenview -y)", single_uu),
        Row("yEnc multi-part in one input (sabyenc)", in_one),
        Row("yEnc multi-part files: --parts shuffled (sabyenc)", listed),
        Row("yEnc multi-part (uuenview -y -LINES)", uu_multi),
        Row("yEnc damaged byte", damaged),
        Row("yEnc part missing", missing),
    ]


# ---------------------------------------------------------------- running

def lay_out(folder, files):
    os.makedirs(folder)
    for name, content in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(content)


def new_files(folder, inputs):
    """{name as bytes: content} of every file in folder that is not an input."""
    out = {}
    for name in sorted(os.listdir(folder)):
        if name not in inputs and os.path.isfile(os.path.join(folder, name)):
            with open(os.path.join(folder, name), "rb") as f:
                out[os.fsencode(name)] = f.read()
    return out


def show(name):
    return name.decode("utf-8", "backslashreplace") if isinstance(name, bytes) else name


def run(argv, folder):
    try:
        r = subprocess.run(argv, cwd=folder, stdin=subprocess.DEVNULL, capture_output=True, timeout=TIMEOUT,
                           env={k: v for k, v in os.environ.items() if k != "YOT_SETTINGS"})
        return r.returncode, (r.stdout + r.stderr).decode("utf-8", "replace")
    except subprocess.TimeoutExpired:
        return "time-out", f"killed after {TIMEOUT} s"


def counted(what, names, most=3):
    """ "3 not written (a, b, c, ...)" """
    names = [show(n) for n in names]
    return f"{len(names)} {what} ({', '.join(names[:most])}{', ...' if len(names) > most else ''})"


def check_whole(case, status, said, wrote):
    """What is wrong with a run over a whole input (a list of reasons), and the files it
    wrote beside the expected ones."""
    problems = []
    if status != 0:
        problems.append(f"exit status {status}: {said.strip()[:160]!r}")
    left = dict(wrote)
    absent, differ, renamed = [], [], []
    for name, data in case.expected:
        got = left.pop(name.encode("utf-8"), None)
        if got == data:
            continue
        elsewhere = next((n for n, c in left.items() if c == data), None)
        if elsewhere is not None:
            renamed.append(f"{name} as {show(elsewhere)}")
            left.pop(elsewhere)
        elif got is not None:
            differ.append(f"{name}: {len(got)} bytes, not {len(data)}" if len(got) != len(data) else name)
        else:
            absent.append(name)
    for what, names in (("not written", absent), ("differ", differ), ("written under another name", renamed)):
        if names:
            problems.append(counted(what, names))
    if left and not case.writes_text:
        problems.append(counted("other files written", left))
    return problems, left


def check_hz(texts):
    problems = []
    for name, content in texts.items():
        try:
            content.decode("hz")
        except UnicodeDecodeError as e:
            problems.append(f"{show(name)} is not HZ for Python's codec: {e}")
    return problems


def check_utf8(case, texts):
    if not texts:
        return ["-x -t utf8 wrote no text file"]
    blob = b"\n".join(texts.values())
    problems = []
    lost = [(c, t) for c, t in case.texts if t.encode("utf-8") not in blob]
    if lost:
        problems.append(f"{len(lost)} of {len(case.texts)} text parts not in the UTF-8 output "
                        f"(the first: {lost[0][0]}, {lost[0][1][:24]!r})")
    lost = [h for h in case.headers if h.encode("utf-8") not in blob]
    if lost:
        problems.append(f"{len(lost)} of {len(case.headers)} headers not in the UTF-8 output "
                        f"(the first: {lost[0]!r})")
    return problems


def check_failed(case, status, said, wrote, old=False):
    """What is wrong with a run over a damaged input: exit status 1, its message, and no
    file but cut or damaged data of a file, only where no file had the name (old=True: an
    old file stands at every name)."""
    problems = []
    if status != 1:
        problems.append(f"exit status {status}")
    if not any(msg in said for msg in case.message):
        problems.append(f"said {said.strip()[:160]!r}, not {case.message[0]!r}")
    originals = {name.encode("utf-8"): data for name, data in case.expected}
    for name, content in wrote.items():
        data = originals.get(name)
        if old and data is not None:
            if content != OLD:
                problems.append(f"the old {show(name)} replaced ({len(content)} bytes)")
        elif data is None or not (data.startswith(content) or len(content) == len(data)):
            problems.append(f"wrote {show(name)} ({len(content)} bytes)")
    if old:
        problems += [f"the old {show(n)} removed" for n in originals if n not in wrote]
    return problems


OLD = b"OLD\n"


def run_yot(yot, case, folder):
    """The reasons the case fails, or []."""
    lay_out(folder, case.files)
    status, said = run([yot, "-q"] + case.args, folder)
    wrote = new_files(folder, case.files)
    if case.message is not None:
        problems = check_failed(case, status, said, wrote)
        lay_out(folder + "-old", dict(case.files, **{name: OLD for name, _ in case.expected}))
        status, said = run([yot, "-q"] + case.args, folder + "-old")
        again = check_failed(case, status, said, new_files(folder + "-old", case.files), old=True)
        return problems + [f"over old files: {why}" for why in again if why not in problems]
    problems, texts = check_whole(case, status, said, wrote)
    if case.writes_text:
        if not texts:
            problems.append("no text file written")
        problems += check_hz(texts)[:1]
        exact = folder + "-utf8"
        lay_out(exact, case.files)
        status, said = run([yot, "-q", "-x", "-t", "utf8"] + case.args, exact)
        names = {n.encode("utf-8") for n, _ in case.expected}
        utf8 = {n: c for n, c in new_files(exact, case.files).items() if n not in names}
        if status != 0:
            problems.append(f"-x -t utf8: exit status {status}")
        problems += check_utf8(case, utf8)
    return problems


def run_uudeview(case, folder, inputs, peer):
    os.makedirs(folder)
    names = [os.path.join(inputs, n) for n in case.peer_files]
    status, _ = run(["uudeview", "-i", "-q", "-p", folder + "/"] + names, folder)
    wrote = new_files(folder, {})
    peer["status"][status] = peer["status"].get(status, 0) + 1
    left = dict(wrote)
    for name, data in case.expected:
        same = next((n for n, c in left.items() if c == data), None)
        if same is not None:
            peer["whole"] += 1
            left.pop(same)
        elif name.encode("utf-8") in left:
            peer["short"] += 1
            left.pop(name.encode("utf-8"))
        else:
            peer["missing"] += 1
    peer["other"] += len(left)


def run_row(yot, row, work, number):
    for k, case in enumerate(row.cases):
        base = os.path.join(work, f"{number:02d}-{k}")
        inputs = base + "-in"
        try:
            lay_out(inputs, case.files)
            problems = run_yot(yot, case, base + "-yot")
            run_uudeview(case, base + "-uudeview", inputs, row.peer)
        except Exception as e:  # a broken case is one failure, never the end of the run
            problems = [f"{type(e).__name__}: {e}"]
        if problems:
            row.failures.append((case.label, "; ".join(problems)))
        elif case.message is None:
            row.whole += 1
        else:
            row.reported += 1


def table(rows):
    header = ["kind", "inputs", "yot whole", "yot reported", "uudeview whole", "short/wrong", "missing",
              "other files", "uudeview exit", "yot's first failure"]
    out = [header]
    for r in rows:
        n_whole = sum(c.message is None for c in r.cases)
        n_bad = len(r.cases) - n_whole
        first = r.failures[0][1] if r.failures else ""
        statuses = ", ".join(f"{s}: {n}" if len(r.peer["status"]) > 1 else f"{s}"
                             for s, n in sorted(r.peer["status"].items(), key=str))
        out.append([r.kind, len(r.cases), f"{r.whole}/{n_whole}" if n_whole else "-",
                    f"{r.reported}/{n_bad}" if n_bad else "-", r.peer["whole"], r.peer["short"],
                    r.peer["missing"], r.peer["other"], statuses, first[:90].replace("|", "\\|")])
    widths = [max(len(str(line[i])) for line in out) for i in range(len(header))]
    lines = ["| " + " | ".join(str(c).ljust(w) for c, w in zip(line, widths)) + " |" for line in out]
    lines.insert(1, "|" + "|".join("-" * (w + 2) for w in widths) + "|")
    return "\n".join(lines)


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--yot", required=True)
    p.add_argument("--work")
    p.add_argument("--seed", type=int, default=2047)
    p.add_argument("--rows", nargs="*", help="only the rows whose kind holds one of these words")
    a = p.parse_args()
    yot = os.path.abspath(a.yot)
    for tool in ("uuencode", "uuenview", "uudeview"):
        if shutil.which(tool) is None:
            print(f"archive_corpus: {tool} is needed (Debian packages sharutils, uudeview)", file=sys.stderr)
            return 2
    have_sabyenc = subprocess.run([SYSTEM_PYTHON, "-c", "import sabyenc3"],
                                  capture_output=True).returncode == 0
    work = os.path.abspath(a.work) if a.work else tempfile.mkdtemp(prefix="yot-archive-")
    if a.work and os.path.exists(work):
        shutil.rmtree(work)
    os.makedirs(work)
    scratch = os.path.join(work, "scratch")
    os.makedirs(scratch)
    m = Material(a.seed)
    print(f"archive_corpus: {len(m.docs['binary'])} binaries and {len(m.docs['text'])} texts of {DOC_DIR} "
          "to draw attachments from, "
          f"{len(m.texts['simplified'])} simplified and {len(m.texts['traditional'])} traditional text lines")
    makers = [("mail", lambda: mail_rows(m, scratch)), ("uuenview", lambda: uuenview_rows(m, scratch)),
              ("text", lambda: text_rows(m, scratch))]
    if have_sabyenc:
        makers.append(("yEnc", lambda: yenc_rows(m, scratch)))
    else:
        print("archive_corpus: sabyenc does not import into /usr/bin/python3 (Debian's python3-sabyenc): "
              "no yEnc rows", file=sys.stderr)
    rows = []
    for what, make in makers:
        try:
            rows += make()
        except (OSError, subprocess.CalledProcessError, RuntimeError) as e:
            print(f"archive_corpus: the {what} inputs could not be made: {e}", file=sys.stderr)
    if a.rows:
        rows = [r for r in rows if any(w.lower() in r.kind.lower() for w in a.rows)]
    for number, row in enumerate(rows):
        run_row(yot, row, work, number)
        print(f"  {number:02d} {row.kind}: {len(row.cases) - len(row.failures)} of {len(row.cases)} right",
              flush=True)
    print()
    print(table(rows))
    failures = [(r.kind, label, why) for r in rows for label, why in r.failures]
    if failures:
        print("\nFailures:")
        for kind, label, why in failures:
            print(f"  - {kind}, {label}: {why}")
    if not a.work:
        shutil.rmtree(work)
    else:
        print(f"\ninputs and outputs kept in {work}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
