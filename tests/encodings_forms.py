"""The texts that encodings_corpus.py gives to yot: the strings of this machine's Chinese
message catalogs in GB2312, GBK, GB18030, Big5 and UTF-8, cut into pieces, and the small
fixture set made from them (--make-fixtures).

A catalog is the set of .mo files of one locale (zh_CN, zh_TW, zh_HK); its strings are the
msgstr values of all its files, files in name order and strings in the order of each file,
pure-ASCII strings left out and every string taken once (at its first place).  A form is
one catalog's strings in one encoding, joined by line feeds: only the strings that encode
wholly are taken, the others are counted with the characters that kept them out.
"""
import bisect
import collections
import functools
import gettext
import glob
import os
import re
import subprocess

LOCALES = ("zh_CN", "zh_TW", "zh_HK")

# GB2312 writes U+30FB and U+2015 at A1 A4 and A1 AA (so do Python's codec and iconv); most
# UTF-8 Chinese text has U+00B7 and U+2014 there, and so do the catalogs.
GB2312_ALIASES = str.maketrans({"\u00b7": "\u30fb", "\u2014": "\u2015"})


class Encoding:
    def __init__(self, key, label, codec, iconv, ext):
        self.key = key          # as in the forms' names
        self.label = label      # as in the report
        self.codec = codec      # Python's codec that writes the form
        self.iconv = iconv      # iconv's name for it: the reference reading
        self.ext = ext


ENCODINGS = collections.OrderedDict((e.key, e) for e in (
    Encoding("gb2312", "GB2312", "gb2312", "GB2312", "gb2312"),
    Encoding("gbk", "GBK", "gbk", "GB18030", "gbk"),
    Encoding("gb18030", "GB18030", "gb18030", "GB18030", "gb18030"),
    Encoding("big5", "Big5", "cp950", "CP950", "big5"),
    Encoding("utf-8", "UTF-8", "utf-8", "UTF-8", "utf8"),
))

# The forms: which catalog in which encoding.  Simplified text has no Big5 form worth the
# name (a tenth of its strings encode), traditional text no GB2312 one.
FORM_PLAN = (
    ("zh_CN", "gb2312"), ("zh_CN", "gbk"), ("zh_CN", "gb18030"), ("zh_CN", "utf-8"),
    ("zh_TW", "gbk"), ("zh_TW", "gb18030"), ("zh_TW", "big5"), ("zh_TW", "utf-8"),
    ("zh_HK", "gbk"), ("zh_HK", "gb18030"), ("zh_HK", "big5"), ("zh_HK", "utf-8"),
    ("made-up", "gb18030"), ("made-up", "utf-8"),
)

# Sentences with the four-byte sequences that the catalogs lack: characters beyond U+FFFF
# (the catalogs hold none), CJK Extension A, the euro sign (GBK's 80 in CP936, GB18030's
# A2 E3) and the last code point.
MADE_UP = (
    "扩展B区的第一个字是𠀀（U+20000），最后一个是𪛖（U+2A6D6）。",
    "扩展A区从㐀（U+3400）开始，到䶵（U+4DB5）为止。",
    "欧元符号€在GB18030中写作A2 E3，在CP936中却是一个字节80。",
    "他的名字里有个𪚥字，很多电脑打不出来。",
    "表情符号😀和🀄也有四个字节的GB18030编码。",
    "不换行空格\u00a0、项目符号•和版权符号©都在四字节区。",
    "Unicode的最后一个码位是U+10FFFF：\U0010ffff。",
    "扩展C区的𪜀和扩展E区的𫠠也能写出来。",
)

# GB18030's sequences: four bytes, two bytes, or one.
TOKEN = {
    "gb18030": re.compile(rb"[\x81-\xfe][\x30-\x39][\x81-\xfe][\x30-\x39]|[\x81-\xfe].|.", re.S),
    "two-byte": re.compile(rb"[\x81-\xfe].|.", re.S),
}
UTF8_START = re.compile(rb"[^\x80-\xbf]")
FOUR_BYTE = re.compile(rb"[\x81-\xfe][\x30-\x39][\x81-\xfe][\x30-\x39]")


class Catalog:
    """One locale's strings."""

    def __init__(self, locale, files, strings, ascii_only, repeated):
        self.locale = locale
        self.files = files
        self.strings = strings
        self.ascii_only = ascii_only
        self.repeated = repeated


def read_catalog(locale_dir, locale):
    files = sorted(glob.glob(os.path.join(locale_dir, locale, "LC_MESSAGES", "*.mo")))
    strings, seen = [], set()
    ascii_only = repeated = 0
    for path in files:
        with open(path, "rb") as f:
            catalog = gettext.GNUTranslations(f)._catalog
        for key, value in catalog.items():
            if key == "":
                continue            # the header entry
            if value.isascii():
                ascii_only += 1
            elif value in seen:
                repeated += 1
            else:
                seen.add(value)
                strings.append(value)
    return Catalog(locale, files, strings, ascii_only, repeated)


def made_up_catalog():
    return Catalog("made-up", [], list(MADE_UP), 0, 0)


def encode(text, key):
    """text in the encoding, or None when some character has no form there."""
    try:
        if key == "gb2312":
            return text.translate(GB2312_ALIASES).encode("gb2312")
        if key == "gbk":
            data = text.encode("gbk")
            # The GBK form must read the same as GB18030 (the euro sign would not).
            return data if data == text.encode("gb18030") else None
        return text.encode(ENCODINGS[key].codec)
    except UnicodeEncodeError:
        return None


@functools.lru_cache(maxsize=None)
def char_encodes(ch, key):
    return encode(ch, key) is not None


def has_gb2312_form(ch):
    return char_encodes(ch, "gb2312")


def has_four_byte(text):
    """True when text holds a character whose GB18030 form is four bytes."""
    return encode(text, "gbk") is None


def gbk_only(text):
    """True when text holds a character GB2312 lacks but GBK has."""
    if encode(text, "gb2312") is not None:
        return False
    return any(not has_gb2312_form(c) and char_encodes(c, "gbk") for c in text)


class Form:
    """One catalog in one encoding: the strings taken, their text, and what was left out."""

    def __init__(self, catalog, key):
        self.catalog = catalog.locale
        self.key = key
        self.encoding = ENCODINGS[key]
        self.name = f"{catalog.locale}.{key}"
        self.strings = []
        self.skipped = 0
        self.skipped_for = collections.Counter()   # character -> strings it kept out
        self.aliased = 0                           # strings with U+00B7/U+2014 (GB2312)
        for s in catalog.strings:
            if encode(s, key) is None:
                self.skipped += 1
                for ch in set(s):
                    if not char_encodes(ch, key):
                        self.skipped_for[ch] += 1
                continue
            self.strings.append(s)
            if key == "gb2312" and s.translate(GB2312_ALIASES) != s:
                self.aliased += 1
        self.text = "\n".join(self.strings) + "\n" if self.strings else ""
        self.data = encode(self.text, key) if self.text else b""
        self.gbk_only = sum(1 for s in self.strings if gbk_only(s))
        self.four_byte = sum(1 for s in self.strings if has_four_byte(s))
        self._starts = None
        self._fours = None

    def starts(self):
        """The offsets where a character starts, and len(data)."""
        if self._starts is None:
            if self.key == "utf-8":
                s = [m.start() for m in UTF8_START.finditer(self.data)]
            else:
                token = TOKEN["gb18030" if self.key in ("gbk", "gb18030") else "two-byte"]
                s = [m.start() for m in token.finditer(self.data)]
            s.append(len(self.data))
            self._starts = s
        return self._starts

    def four_byte_starts(self):
        if self._fours is None:
            self._fours = []
            if self.key == "gb18030":
                token = TOKEN["gb18030"]
                self._fours = [m.start() for m in token.finditer(self.data)
                               if m.end() - m.start() == 4]
        return self._fours

    def pieces(self, size):
        """Consecutive pieces of at most size bytes, each cut where a character starts as
        close to size as it can be; a last piece shorter than size is left out.  Yields
        (index, offset, bytes, holds a four-byte sequence)."""
        starts, fours = self.starts(), self.four_byte_starts()
        n, pos, index = len(self.data), 0, 0
        while pos + size <= n:
            end = starts[bisect.bisect_right(starts, pos + size) - 1]
            if end <= pos:          # cannot happen: no character is longer than 4 bytes
                break
            k = bisect.bisect_left(fours, pos)
            four = k < len(fours) and fours[k] < end
            yield index, pos, self.data[pos:end], four
            pos, index = end, index + 1


def make_forms(catalogs):
    by_locale = {c.locale: c for c in catalogs}
    return [Form(by_locale[locale], key) for locale, key in FORM_PLAN if locale in by_locale]


def iconv(data, source, target):
    """(exit status, output, first line of the error)."""
    r = subprocess.run(["iconv", "-f", source, "-t", target], input=data,
                       capture_output=True)
    err = r.stderr.decode("utf-8", "replace").strip().splitlines()
    return r.returncode, r.stdout, err[0] if err else ""


def reading_differences(form, decoded):
    """How iconv's reading of a form differs from the text Python's codec wrote:
    a Counter of (written, read) characters, or None when they do not line up."""
    text = form.text.translate(GB2312_ALIASES) if form.key == "gb2312" else form.text
    if decoded == text:
        return collections.Counter()
    if len(decoded) != len(text):
        return None
    return collections.Counter((a, b) for a, b in zip(text, decoded) if a != b)


# ---------------------------------------------------------------- fixtures

FIXTURE_BUDGET = 3000       # bytes of encoded text per fixture, roughly
CONTROL = re.compile(r"[\x00-\x08\x0b-\x1f\x7f]")
HANZI = re.compile(r"[\u3400-\u9fff\U00020000-\U0003ffff]")


def fit(s, max_len=160):
    """A string for a fixture: not long, a hanzi in it, and nothing that could make the
    text look like HZ or uuencoded data (no tilde, no line starting "begin")."""
    return (6 <= len(s) <= max_len and not CONTROL.search(s) and HANZI.search(s)
            and "~" not in s and not re.search(r"(?m)^begin", s))


def spread(strings, budget, key):
    """Strings taken at even steps through the list until their encoded bytes (with a
    line feed each) reach budget: the same list gives the same choice."""
    sizes = [len(encode(s, key)) + 1 for s in strings]
    if not strings or budget <= 0:
        return []
    step = max(1.0, len(strings) * (sum(sizes) / len(sizes)) / budget)
    taken, total, i = [], 0, 0
    while total < budget:
        idx = int(i * step)
        if idx >= len(strings):
            break
        taken.append(strings[idx])
        total += sizes[idx]
        i += 1
    return taken


def until(strings, budget, key):
    """The first strings, in order, up to budget bytes."""
    taken, total = [], 0
    for s in strings:
        n = len(encode(s, key)) + 1
        if total + n > budget:
            break
        taken.append(s)
        total += n
    return taken


def fixture_texts(catalogs):
    """name -> (encoding key, strings) for the four inputs and the UTF-8 text."""
    by = {c.locale: [s for s in c.strings if fit(s)] for c in catalogs}

    def can(key, strings):
        return [s for s in strings if encode(s, key) is not None]

    cn, tw, hk = by.get("zh_CN", []), by.get("zh_TW", []), by.get("zh_HK", [])
    gb = spread(can("gb2312", cn), FIXTURE_BUDGET, "gb2312")

    gbk_cn = until([s for s in can("gbk", cn) if gbk_only(s)], FIXTURE_BUDGET // 2, "gbk")
    used = sum(len(encode(s, "gbk")) + 1 for s in gbk_cn)
    gbk = gbk_cn + spread([s for s in can("gbk", tw) if gbk_only(s)],
                          FIXTURE_BUDGET - used, "gbk")

    fours = [s for s in can("gb18030", cn + tw + hk) if has_four_byte(s)]
    gb18030 = until(fours, FIXTURE_BUDGET // 2, "gb18030") + list(MADE_UP)
    used = sum(len(encode(s, "gb18030")) + 1 for s in gb18030)
    gb18030 += spread(can("gb18030", cn), FIXTURE_BUDGET - used, "gb18030")

    big5 = spread(can("big5", tw), FIXTURE_BUDGET * 4 // 5, "big5")
    big5 += spread(can("big5", hk), FIXTURE_BUDGET // 5, "big5")

    utf8 = (spread(cn, FIXTURE_BUDGET * 2 // 5, "utf-8")
            + spread(tw, FIXTURE_BUDGET * 2 // 5, "utf-8")
            + until(fours, FIXTURE_BUDGET // 5, "utf-8") + list(MADE_UP))
    return collections.OrderedDict((
        ("catalog_gb2312.txt", ("gb2312", gb)),
        ("catalog_gbk.txt", ("gbk", gbk)),
        ("catalog_gb18030.txt", ("gb18030", gb18030)),
        ("catalog_big5.txt", ("big5", big5)),
        ("catalog.utf8", ("utf-8", utf8)),
    ))


FIXTURE_README = """\
Test texts for reading GB2312, GBK, GB18030 and Big5 and for writing GB18030, made by

    python3 tests/encodings_corpus.py --make-fixtures tests/data/encodings

from the msgstr strings of the .mo catalogs under
{locale_dir}/{{zh_CN,zh_TW,zh_HK}}/LC_MESSAGES ({files});
the same catalogs give the same bytes.  Each text holds strings picked at even steps
through a catalog's strings (files in name order, pure-ASCII strings and repeats left out;
strings of 6 to 160 characters holding a hanzi, with no control character other than tab
and line feed, no tilde and no line starting "begin"), joined by line feeds and written by
Python's codecs.  Beside each is iconv's (glibc's) conversion of it, the reference:

{table}
catalog_gb2312.txt   zh_CN strings with a GB2312 form (U+00B7 and U+2014 written as
                     A1 A4 and A1 AA, which iconv reads as U+30FB and U+2015)
catalog_gbk.txt      zh_CN strings holding a character GB2312 lacks but GBK has, then zh_TW
                     strings in GBK (traditional characters are GBK, not GB2312); no
                     four-byte sequence
catalog_gb18030.txt  the catalog strings whose GB18030 form has four-byte sequences, then
                     made-up sentences with characters the catalogs lack (beyond U+FFFF,
                     Extension A, the euro sign, U+10FFFF), then zh_CN strings
catalog_big5.txt     zh_TW then zh_HK strings in Big5 (Python's cp950 codec)
catalog.utf8         zh_CN and zh_TW strings, the catalog strings with four-byte GB18030
                     forms, and the made-up sentences
"""


def make_fixtures(catalogs, folder, locale_dir):
    """Writes the fixture set; returns the report lines, or raises RuntimeError when
    iconv cannot read a text."""
    os.makedirs(folder, exist_ok=True)
    lines, table = [], []
    written = []
    for name, (key, strings) in fixture_texts(catalogs).items():
        text = "\n".join(strings) + "\n"
        data = encode(text, key)
        enc = ENCODINGS[key]
        if key == "utf-8":
            rc, expected, err = iconv(data, "UTF-8", "GB18030")
            outputs = [(name, data), ("catalog_utf8.gb18030", expected)]
            how = f"{name:20s} -> {'catalog_utf8.gb18030':22s} iconv -f UTF-8 -t GB18030"
        else:
            rc, expected, err = iconv(data, enc.iconv, "UTF-8")
            base = name[:-len(".txt")]
            outputs = [(name, data), (base + ".utf8", expected)]
            how = f"{name:20s} -> {base + '.utf8':22s} iconv -f {enc.iconv} -t UTF-8"
        if rc != 0:
            raise RuntimeError(f"iconv cannot read {name}: {err}")
        for out_name, out in outputs:
            with open(os.path.join(folder, out_name), "wb") as f:
                f.write(out)
            written.append((out_name, len(out)))
        table.append("    " + how)
        extra = ""
        if key in ("gbk", "gb18030", "utf-8"):
            extra = (f", {sum(1 for s in strings if gbk_only(s))} with a GBK-only character, "
                     f"{sum(1 for s in strings if has_four_byte(s))} with a four-byte one")
        lines.append(f"  {name:22s} {len(strings):4d} strings, {len(data):5d} bytes{extra}")
    files = ", ".join(f"{c.locale} {len(c.files)} files" for c in catalogs)
    with open(os.path.join(folder, "README.txt"), "w", encoding="utf-8") as f:
        f.write(FIXTURE_README.format(locale_dir=locale_dir, files=files,
                                      table="\n".join(table) + "\n"))
    lines.append("  written: " + ", ".join(f"{n} ({s} bytes)" for n, s in written)
                 + ", README.txt")
    return lines
