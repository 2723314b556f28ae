#!/usr/bin/env python3
"""Makes zh_sample.utf8: real mixed Chinese/ASCII text, message pairs from the zh_CN
catalogs of Debian packages (/usr/share/locale/zh_CN/LC_MESSAGES, read with gettext).

    make_zh_sample.py > tests/data/zh_sample.utf8

Each pair is the English message, its Chinese translation and an empty line. Only
translations whose every character GB2312 holds are taken (U+00B7 and U+2014 count as
held: they are GB2312's A1 A4 and A1 AA as most UTF-8 text writes them), so the text has
a GB2312 form. The pairs are the first few, by message, of each catalog below.
"""
import gettext
import sys

CATALOGS = {"sharutils": 6, "grep": 3, "sed": 4, "tar": 5, "coreutils": 4, "dpkg": 4, "diffutils": 2, "git": 3,
            "gnupg2": 2}
DIR = "/usr/share/locale/zh_CN/LC_MESSAGES/"


def has_gb2312_form(text):
    try:
        text.replace("\u00b7", "\u30fb").replace("\u2014", "\u2015").encode("gb2312")
        return True
    except UnicodeEncodeError:
        return False


def pairs(name, count, special):
    with open(DIR + name + ".mo", "rb") as f:
        catalog = gettext.GNUTranslations(f)._catalog
    taken = []
    for msgid, msgstr in sorted((k, v) for k, v in catalog.items() if isinstance(k, str) and k):
        if len(msgstr) > 160 or not has_gb2312_form(msgid + msgstr) or not any(ord(c) >= 0x4E00 for c in msgstr):
            continue
        # The messages that hold the two alternative code points are always taken.
        if len(taken) < count or any(c in msgstr for c in special):
            taken.append((msgid, msgstr))
    return taken


out = []
for name, count in CATALOGS.items():
    for msgid, msgstr in pairs(name, count, "\u00b7\u2014"):
        out.append(msgid.rstrip("\n") + "\n" + msgstr.rstrip("\n") + "\n\n")
sys.stdout.write("".join(out))
