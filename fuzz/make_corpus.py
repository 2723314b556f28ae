#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz target into fuzz/corpus/ (see one_run.h
for the layout of the leading bytes). Findings are added by hand next to
these seeds, under names that begin with "finding-"."""
import binascii
import os
import zlib
from email import policy
from email.message import EmailMessage

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus")

SETTINGS = ["line_size", "hz_mask", "old", "fix", "wrap_up", "error_out", "tab_size", "ch_case",
            "punch", "number", "letter", "skip_it", "uue_size", "u_limit", "uue_line"]
STATES = {"OUT_UUE_GB": 1, "OUT_GB": 2, "OUT_UUE_GB_FULL": 3, "OUT_GB_FULL": 4, "OUT_HZ_GB": 5,
          "OUT_HZ_ASCII": 6, "OUT_UUENCODE": 7, "OUT_UUDECODE": 8, "OUT_UTF8": 0xFC}
KINDS = {"IN_GB": 1, "IN_HZ": 2, "IN_UUE": 3, "IN_UUE_NEXT": 4, "IN_BINARY": 5, "IN_UTF8": 0x3C}


def raw(name, value):
    """The byte that one_run.h turns into `value` for setting `name`."""
    if name == "line_size":
        return value - 8
    if name == "uue_size":
        return value - 1
    if name == "uue_line":
        return value & 0xFF
    return value


def seed(kind=None, mode=None, buffer=0, two=False, diff_buffer=False, diff_uue=False, diff_gb=False,
         in_name=0, out_name=0, settings=(), data=b"", wrap=False, crlf=False, exact=False):
    flags = (1 if two else 0) | (2 if diff_buffer else 0) | (4 if diff_uue else 0) | (8 if diff_gb else 0)
    flags |= (in_name & 3) << 4 | (out_name & 3) << 6
    first = (KINDS[kind] if kind else 0) | (0x80 if wrap else 0) | (0x40 if crlf or exact else 0)
    head = [first, STATES[mode] if mode else 0, buffer, flags, len(settings)]
    for name, value in settings:
        head += [SETTINGS.index(name), raw(name, value)]
    return bytes(head) + data


def gb(text):
    return text.encode("gb2312")


def uu(data, name=b"x", line=45):
    out = b"begin 644 " + name + b"\n"
    for i in range(0, len(data), line):
        out += binascii.b2a_uu(data[i:i + line], backtick=True)
    return out + b"`\nend\n"


MIXED = gb("中文测试，ｅｍａｉｌ：ｙｏｔ＠ｅｘａｍｐｌｅ．ｃｏｍ。\r\n") + \
    b"Hello world. mail me at li@host.cn or 192.168.0.1... ok (1) (20) (21) 3.14, 1,000\r\n" + \
    gb("　　第一章　开始……“引号”「括号」①⑴ⅫＡＢＣ１２３") + b"\tend ~ tilde\r\n" + \
    bytes([0xA2, 0xB1, 0x20, 0xB0, 0xA1, 0x0D, 0x0A, 0xA3, 0xAC, 0x41, 0xE1, 0xE1, 0xFF, 0xA1, 0xB0, 0xA0,
           0xA8, 0xA1, 0x0C, 0x9F, 0x0A])
HZ = b"This sentence is in ASCII. The next sentence is in GB.~{<:Ky2;S{#,NpJ)l6HK!#~}Bye.\r\n" + \
    b"~{~}~{0!0\"~}~\r\n~{0#\r\n0$~}~~ tilde ~x\r\n    indented\r\n~{!!!!!!!!~}text~\n" + \
    b"~{0!~}~{0!~}~{0!~}~{0!~}~{0!~}\n"
BINARY = bytes(range(256)) + b"\x00\x01\x10\x1f" * 20
TEXT = "中文测试，ｅｍａｉｌ：ｙｏｔ＠ｅｘａｍｐｌｅ．ｃｏｍ。\r\nHello world. %H:%M NASA --fix-missing (1) 3.14\r\n" \
    "　　第一章　开始……“引号”「括号」①⑴ⅫＡＢＣ１２３\tend ~ tilde ~{ ~}\r\n注音ㄅㄆ pīnyīn ─┼ \x0c\x1b~\n"
U8 = TEXT.encode("utf-8")
U8_WIDE = U8 + "😀 é ﬁ \u00b7\u2014 € ".encode("utf-8") + b"\xff\xc0\x80\xed\xa0\x80 bad\n"
LONG_WORD = b"abcdefghij" * 30 + b" " + b"1234567890" * 12 + b"\n" + b" " * 300 + b"x\n"

SEEDS = {
    "gb-default": seed(data=MIXED),
    "gb-tiny-buffer": seed(buffer=3, diff_buffer=True, diff_uue=True, data=MIXED),
    "gb-forced": seed(kind="IN_GB", diff_uue=True, settings=[("error_out", 1)], data=MIXED),
    "gb-narrow-old": seed(settings=[("line_size", 8), ("old", 1), ("tab_size", 0)], data=MIXED),
    "gb-wide": seed(settings=[("line_size", 95), ("old", 1), ("tab_size", 255)], data=MIXED + LONG_WORD),
    "gb-old-large": seed(settings=[("old", 200), ("line_size", 40)], data=MIXED),
    "gb-8bit": seed(settings=[("hz_mask", 0xFF)], data=MIXED),
    "gb-nocase": seed(settings=[("ch_case", 0), ("error_out", 1)], diff_uue=True, data=MIXED),
    "gb-long-lines": seed(diff_uue=True, buffer=7, diff_buffer=True, data=LONG_WORD),
    "gb-lookahead": seed(diff_uue=True, data=gb("ＡＢ") + b"   \t" + b"a" * 600 + gb("中")),
    "gb-long-lookahead": seed(diff_uue=True, buffer=1, diff_buffer=True,
                              data=b"\xa3\xac" + b" \t,;" * 200 + b"\xb0\xa1\r\n\xa2\xb1" + b"\xa1\xa1" * 300 + b"x"),
    "gb-hz-form": seed(diff_uue=True, data=b"a~b ~{ ~} ~~\r\n" + gb("中文～，") + b"\n\rtab\there" + gb("。") + b"\x7f"),
    "gb-mode-gb": seed(mode="OUT_GB", data=MIXED),
    "gb-mode-gb-full": seed(mode="OUT_GB_FULL", settings=[("punch", 1), ("number", 1), ("letter", 1)],
                            data=MIXED),
    "gb-mode-uue-gb": seed(mode="OUT_UUE_GB", diff_gb=True, data=MIXED),
    "gb-mode-uue-gb-full": seed(mode="OUT_UUE_GB_FULL", diff_gb=True, settings=[("uue_size", 45)], data=MIXED),
    "gb-mode-uue-gb-sections": seed(mode="OUT_UUE_GB", settings=[("u_limit", 1), ("uue_line", 3),
                                                                 ("uue_size", 5)], data=MIXED),
    "gb-mode-hz-gb": seed(mode="OUT_HZ_GB", settings=[("line_size", 90)], data=MIXED),
    "gb-mode-uuencode": seed(mode="OUT_UUENCODE", data=MIXED),
    "gb-mode-uudecode": seed(mode="OUT_UUDECODE", data=MIXED),
    "hz-classified": seed(data=HZ),
    "hz-forced": seed(kind="IN_HZ", buffer=2, diff_buffer=True, data=HZ),
    "hz-wrap": seed(kind="IN_HZ", settings=[("wrap_up", 1)], data=HZ + b"short line\nnext\n\n  two\n~{!!!!!!!!~}x"),
    "hz-fix": seed(kind="IN_HZ", settings=[("fix", 1), ("wrap_up", 1)], data=HZ + b"~{0!\r"),
    "hz-to-gb": seed(kind="IN_HZ", mode="OUT_GB", data=HZ),
    "uue-text": seed(data=b"From: someone\nSubject: text\n\ntable\n`!\"#$%&'()*+,-./0123456789:;<=>?\n"
                     b"@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_\n" + uu(MIXED)),
    "uue-text-skip": seed(settings=[("skip_it", 1)], data=uu(MIXED * 3)),
    "uue-binary": seed(data=uu(BINARY, b"photo.bin")),
    "uue-binary-dotdot": seed(data=uu(BINARY, b"..")),
    "uue-binary-abs": seed(data=uu(BINARY, b"/etc/passwd")),
    "uue-binary-drive": seed(data=uu(BINARY, b"C:\\x")),
    "uue-binary-noname": seed(data=uu(BINARY, b"")),
    "uue-binary-self": seed(data=uu(BINARY, b"in.txt")),
    "uue-binary-long": seed(data=uu(BINARY, b"n" * 120)),
    "uue-binary-two-names": seed(two=True, out_name=1, buffer=5, data=uu(BINARY, b"y")),
    "uue-cut-short": seed(data=uu(BINARY, b"z")[:-30]),
    "uue-later-section": seed(two=True, data=binascii.b2a_uu(BINARY[:45], backtick=True) * 4 + b"`\nend\n"),
    "uue-later-section-one": seed(data=binascii.b2a_uu(BINARY[:45], backtick=True) * 4),
    "binary-classified": seed(data=BINARY),
    "binary-forced": seed(kind="IN_BINARY", data=b"plain text is fine too\r\n" + MIXED),
    "binary-empty": seed(kind="IN_BINARY", data=b""),
    "binary-sizes": seed(kind="IN_BINARY", settings=[("uue_size", 1)], data=BINARY[:10]),
    "binary-uue-size-63": seed(kind="IN_BINARY", settings=[("uue_size", 63)], data=BINARY),
    "binary-sections": seed(kind="IN_BINARY", settings=[("u_limit", 1), ("uue_line", 3), ("uue_size", 7)],
                            data=BINARY[:200]),
    "binary-sections-zero": seed(kind="IN_BINARY", settings=[("u_limit", 1), ("uue_line", 0)], data=BINARY),
    "binary-sections-exhausted": seed(kind="IN_BINARY", settings=[("u_limit", 1), ("uue_line", 3),
                                                                  ("uue_size", 1)], data=BINARY[:60]),
    "binary-sections-unsteppable": seed(kind="IN_BINARY", two=True, settings=[("u_limit", 1), ("uue_line", 3),
                                                                              ("uue_size", 2)], data=BINARY[:30]),
    "binary-long-name": seed(kind="IN_BINARY", in_name=3, diff_buffer=True, buffer=1, data=BINARY),
    "wrapped-binary": seed(wrap=True, data=BINARY),
    "wrapped-binary-crlf-tiny-buffer": seed(wrap=True, crlf=True, buffer=2, diff_buffer=True, data=BINARY[:100]),
    "wrapped-binary-two-bytes": seed(wrap=True, data=b"\x00\x10"),
    "wrapped-binary-46": seed(wrap=True, two=True, data=b"\x01\x1f" * 23),
    "wrapped-text": seed(wrap=True, data=MIXED),
    "wrapped-text-gb": seed(wrap=True, mode="OUT_GB_FULL", data=MIXED),
    "empty": seed(),
    "empty-all-flags": seed(kind=None, mode=None, buffer=1, two=True, diff_buffer=True, diff_uue=True,
                            diff_gb=True),
    "odd-settings": bytes([0xFF, 0xFF, 0xFF, 0xFF, 0xFF]) + bytes(range(255, 0, -1)),
    "truncated-header": bytes([0x03, 0x02]),
    "text-end-cr": seed(diff_uue=True, data=b"word\r"),
    "text-end-lead": seed(diff_uue=True, data=b"word " + bytes([0xB0])),
    "text-end-email": seed(diff_uue=True, data=b"mail li@host."),
    "text-end-ip": seed(diff_uue=True, data=b"at 10.0.0."),
    "text-end-dots": seed(diff_uue=True, data=b"wait.."),
    "text-end-paren": seed(diff_uue=True, data=b"see (12"),
    "text-end-space": seed(diff_uue=True, data=gb("中") + b"  " + bytes([0xA1])),
    "hz-end-tilde": seed(kind="IN_HZ", data=b"abc~"),
    "utf8-classified": seed(diff_uue=True, data=U8),
    "utf8-bom": seed(data=b"\xef\xbb\xbf" + U8),
    "utf8-tiny-buffer": seed(buffer=2, diff_buffer=True, settings=[("line_size", 20)], data=U8),
    "utf8-forced-error-out": seed(kind="IN_UTF8", settings=[("error_out", 1)], data=U8_WIDE),
    "utf8-to-utf8": seed(mode="OUT_UTF8", data=U8_WIDE),
    "utf8-to-gb": seed(mode="OUT_GB_FULL", data=U8),
    "gb-to-utf8": seed(mode="OUT_UTF8", diff_uue=True, data=MIXED),
    "hz-to-utf8": seed(kind="IN_HZ", mode="OUT_UTF8", data=HZ),
    "exact-gb": seed(exact=True, diff_uue=True, data=gb(TEXT)),
    "exact-gb-dropped": seed(exact=True, data=MIXED),
    "exact-gb-error-out": seed(exact=True, settings=[("error_out", 1), ("line_size", 8)], data=MIXED),
    "exact-gb-to-gb": seed(exact=True, mode="OUT_GB", data=gb(TEXT)),
    "exact-utf8": seed(exact=True, data=U8),
    "exact-utf8-wide": seed(exact=True, buffer=3, diff_buffer=True, data=U8_WIDE),
    "exact-hz": seed(exact=True, kind="IN_HZ", data=HZ),
    "exact-hz-to-utf8": seed(exact=True, kind="IN_HZ", mode="OUT_UTF8", data=HZ),
    "exact-uue-gb": seed(exact=True, mode="OUT_UUE_GB_FULL", diff_gb=True, data=gb(TEXT)),
    "exact-binary": seed(exact=True, kind="IN_BINARY", data=BINARY),
    "hz-end-wrap": seed(kind="IN_HZ", settings=[("wrap_up", 1)], data=b"abc\n~{!"),
}



def mail(text, charset, attachments, names=None, headers=b""):
    """A small MIME mail: a quoted-printable text part and base64 attachments."""
    msg = EmailMessage()
    msg["From"] = "张伟 <zhang@example.cn>"
    msg["To"] = "li@example.com"
    msg["Date"] = "Tue, 01 Dec 2026 09:30:00 +0800"
    msg["Subject"] = "附件 files"
    msg.set_content(text, charset=charset, cte="quoted-printable")
    for name, data in attachments:
        msg.add_attachment(data, maintype="application", subtype="octet-stream", filename=name)
    msg.set_boundary("=_seed")
    raw = msg.as_bytes(policy=policy.default)
    for shown, word in (names or {}).items():
        raw = raw.replace(b'"' + shown + b'"', b'"' + word + b'"')
    return headers + raw


def yenc_data(data):
    """yEnc lines of 128 bytes: +42, escapes for NUL, LF, CR and "=", for TAB and space at
    a line's start and end, and for "." at its start."""
    lines, line = [], bytearray()
    for i, b in enumerate(data):
        c = (b + 42) & 0xFF
        edge = not line or len(line) >= 127 or i + 1 == len(data)
        if c in (0x00, 0x0A, 0x0D, 0x3D) or (edge and c in (0x09, 0x20)) or (not line and c == 0x2E):
            line += bytes([0x3D, (c + 64) & 0xFF])
        else:
            line.append(c)
        if len(line) >= 128:
            lines.append(bytes(line))
            line = bytearray()
    if line:
        lines.append(bytes(line))
    return b"".join(ln + b"\r\n" for ln in lines)


def yenc(data, name=b"y.bin", parts=1):
    """data in yEnc: single-part, or in `parts` parts (part=, total=, pcrc32 and crc32)."""
    if parts == 1:
        return (b"=ybegin line=128 size=%d name=%s\r\n" % (len(data), name) + yenc_data(data)
                + b"=yend size=%d crc32=%08x\r\n" % (len(data), zlib.crc32(data)))
    step = -(-len(data) // parts)
    out = []
    for k in range(parts):
        piece = data[k * step:(k + 1) * step]
        out.append(b"=ybegin part=%d total=%d line=128 size=%d name=%s\r\n=ypart begin=%d end=%d\r\n"
                   % (k + 1, parts, len(data), name, k * step + 1, k * step + len(piece)) + yenc_data(piece)
                   + b"=yend size=%d part=%d pcrc32=%08x crc32=%08x\r\n"
                   % (len(piece), k + 1, zlib.crc32(piece), zlib.crc32(data)))
    return out


def damaged(article):
    """One data byte of a yEnc article changed, away from escapes and line ends."""
    at = article.index(b"\n") + 60
    while any(c in b"=\r\n" for c in article[at - 1:at + 2]) or article[at] ^ 1 in b"=\r\n\x00":
        at += 1
    return article[:at] + bytes([article[at] ^ 1]) + article[at + 1:]


def b64_block(data, name):
    return b"begin-base64 644 " + name + b"\n" + binascii.b2a_base64(data) + b"====\n"


MAIL_TEXT = "中文邮件，附件见下。\nHello, files attached.\n"
YENC = yenc(BINARY)
YENC_PARTS = yenc(BINARY * 2, b"set.bin", 3)
MBOX_FROM = b"From zhang@example.cn Tue Dec  1 09:30:00 2026\n"

# Mails, mailboxes, digests and yEnc: inputs that hold several files or the parts of one.
ARCHIVES = {
    "mail-qp-gb2312-base64": seed(data=mail(MAIL_TEXT, "gb2312", [("a.bin", BINARY)])),
    "mail-hz-rfc2231-names": seed(data=mail(MAIL_TEXT, "hz-gb-2312", [("报告.bin", BINARY[:90]),
                                                                      ("数据.gz", BINARY[90:200])])),
    "mail-big5-rfc2047-names": seed(data=mail("中文郵件，附件見下。\n", "big5", [("@1@", BINARY[:120])],
                                              {b"@1@": b"=?UTF-8?B?5oql5ZGKLmJpbg==?="})),
    "mail-gbk-same-names": seed(data=mail("們的檔案\n", "gbk", [("a.bin", BINARY[:50]), ("a.bin", BINARY[50:99])])),
    "mail-uuencoded-body": seed(data=b"From: li@example.com\nSubject: files\n\nHere they are:\n\n"
                                + uu(BINARY[:200], b"a.bin") + b"\n" + b64_block(BINARY[200:], b"b.bin")),
    "mbox-two-mails": seed(data=MBOX_FROM + mail(MAIL_TEXT, "gb2312", [("a.bin", BINARY[:100])]) + b"\n"
                           + MBOX_FROM + mail(MAIL_TEXT, "utf-8", [("b.bin", BINARY[100:200])])),
    "digest-uu-and-base64": seed(data=uu(BINARY[:100], b"a.bin") + b"\n" + b64_block(BINARY, b"b.bin")
                                 + uu(BINARY[:60], b"a.bin")),
    "yenc-single": seed(data=YENC),
    "yenc-single-news-post": seed(data=b"From: poster@example.com\nNewsgroups: alt.binaries.test\n"
                                  b"Subject: y.bin yEnc (1/1)\n\n" + YENC),
    "yenc-parts": seed(data=b"".join(YENC_PARTS)),
    "yenc-parts-shuffled": seed(data=YENC_PARTS[2] + YENC_PARTS[0] + YENC_PARTS[1]),
    "yenc-damaged": seed(data=damaged(YENC)),
    "yenc-part-missing": seed(data=YENC_PARTS[0] + YENC_PARTS[2]),
}

# Regression inputs of findings (see the report of each).
FINDINGS = {
    # Uuencoded text whose data stop without a terminator or an end line.
    "uue-text-without-end": seed(kind="IN_UUE", data=uu(b"Hello world, " * 8)[:-6]),
    # Found by the fuzzer, minimised: an empty input taken as a later section
    # (in_over=1 in_state=IN_UUE_NEXT), two names, buffer 5.
    "empty-later-section": bytes([0x28, 0x7E, 0x05, 0x0D]),
    # The same for a uuencoded binary, classified.
    "uue-binary-without-end": seed(data=uu(BINARY, b"photo.bin")[:-6]),
    # The same with an input name whose last character can be stepped (a.b.c).
    "uue-binary-without-end-steppable-name": seed(in_name=2, data=uu(BINARY, b"photo.bin")[:-6]),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for prefix, table in (("seed-", SEEDS), ("seed-", ARCHIVES), ("finding-", FINDINGS)):
        for name, content in table.items():
            with open(os.path.join(OUT, prefix + name), "wb") as f:
                f.write(content)
    print(len(SEEDS) + len(ARCHIVES), "seeds and", len(FINDINGS), "findings in", OUT)


if __name__ == "__main__":
    main()
