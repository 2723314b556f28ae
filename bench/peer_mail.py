#!/usr/bin/env python3
"""The peer of yot's mailbox decoding: Python's email package.

    peer_mail.py MBOX FOLDER

reads every message of the mbox MBOX (mailbox, the email package's default policy) and
writes each attachment, decoded, into FOLDER under its file name; a later attachment of a
name already written gets ".1", ".2", ... before its extension, as yot names it.
"""

import mailbox
import os
import sys
from email import policy
from email.parser import BytesParser


def numbered(name, k):
    stem, dot, ext = name.rpartition(".")
    return f"{stem}.{k}.{ext}" if dot and stem else f"{name}.{k}"


def main(src, folder):
    parser = BytesParser(policy=policy.default)
    taken = {}
    for msg in mailbox.mbox(src, factory=parser.parse, create=False):
        for part in msg.iter_attachments():
            name = os.path.basename(part.get_filename() or "attachment")
            k = taken.get(name, 0)
            taken[name] = k + 1
            with open(os.path.join(folder, numbered(name, k) if k else name), "wb") as f:
                f.write(part.get_content())


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(*sys.argv[1:])
