#!/usr/bin/env python3
"""Writes an mbox of mails made by Python's email package into DIR, for the
mail reader's test: DIR/mails.mbox, DIR/manifest.txt (the number of messages,
then a line a leaf part as the reader's transcript shows it) and DIR/expect/N
(the decoded bytes of leaf N, counted over the whole mbox)."""
import binascii
import mailbox
import os
import random
import sys
from email.message import EmailMessage
from email.mime.application import MIMEApplication

rng = random.Random(2027)
random.seed(2027)  # the boundaries Python draws


def data(n):
    return bytes(rng.getrandbits(8) for _ in range(n))


def mail(subject, sender="zhang@example.com"):
    m = EmailMessage()
    m["From"] = "张三 <%s>" % sender
    m["To"] = "li@example.com"
    m["Subject"] = subject
    m["Date"] = "Sat, 3 Jan 2027 07:00:00 +0800"
    return m


def uuencoded(name, payload):
    lines = ["begin 644 %s\n" % name]
    for i in range(0, len(payload), 45):
        lines.append(binascii.b2a_uu(payload[i:i + 45]).decode("ascii"))
    lines.append("`\nend\n")
    return "".join(lines)


def messages():
    m = mail("附件")
    m.set_content("你好，附件在此。\nFrom the start of a line.\n")
    m.add_attachment(data(10000), maintype="application", subtype="octet-stream", filename="中文.bin")
    m.add_attachment(data(3000), maintype="image", subtype="png", filename="pic.png")
    m.add_attachment(b"", maintype="application", subtype="octet-stream", filename="empty.bin")
    m.add_attachment(b"\xff", maintype="application", subtype="octet-stream")
    m.add_attachment(b"\x00\x01", maintype="application", subtype="octet-stream", filename="two.bin")
    yield m

    m = mail("报告", "wang@example.com")
    m.set_content("纯文本\n", charset="gb2312", cte="quoted-printable")
    m.add_alternative("<p>纯文本</p>\n", subtype="html")
    m.make_mixed()
    pdf = MIMEApplication(data(150000), "pdf")
    pdf.add_header("Content-Disposition", "attachment", filename=("gb2312", "", "报告.pdf"))
    m.attach(pdf)
    yield m

    inner = mail("内信", "inner@example.com")
    inner.set_content(data(777), maintype="application", subtype="zip", filename="inner.zip")
    m = mail("转发")
    m.set_content("See the mail inside.\n")
    m.add_attachment(inner)
    uu = EmailMessage()
    uu["Content-Type"] = "application/octet-stream"
    uu["Content-Transfer-Encoding"] = "x-uuencode"
    uu["Content-Disposition"] = 'attachment; filename="old.bin"'
    uu.set_payload(uuencoded("old.bin", data(200)))
    m.attach(uu)
    yield m


def leaves(part):
    """The leaf parts in the reader's order: of an alternative only its plain text."""
    if part.get_content_type() == "message/rfc822":
        for inner in part.get_payload():
            yield from leaves(inner)
    elif part.is_multipart():
        parts = part.get_payload()
        if part.get_content_type() == "multipart/alternative":
            plain = [p for p in parts if p.get_content_type() == "text/plain"]
            parts = plain[:1] or parts[:1]
        for p in parts:
            yield from leaves(p)
    else:
        yield part


def main(out):
    os.makedirs(os.path.join(out, "expect"), exist_ok=True)
    box = mailbox.mbox(os.path.join(out, "mails.mbox"), create=True)
    lines = []
    for m in messages():
        box.add(m)
    box.flush()
    box.close()
    count = 0
    for m in mailbox.mbox(os.path.join(out, "mails.mbox")):
        for index, leaf in enumerate(leaves(m), 1):
            with open(os.path.join(out, "expect", str(len(lines))), "wb") as f:
                f.write(leaf.get_payload(decode=True) or b"")
            lines.append(" part %d %s charset=%s transfer=%s name=%s " % (
                index, leaf.get_content_type(), leaf.get_content_charset() or "",
                (leaf.get("Content-Transfer-Encoding") or "").lower(), leaf.get_filename() or ""))
        count += 1
    with open(os.path.join(out, "manifest.txt"), "w", encoding="utf-8") as f:
        f.write("%d\n" % count)
        f.writelines(line + "\n" for line in lines)


if __name__ == "__main__":
    main(sys.argv[1])
