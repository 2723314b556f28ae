#!/usr/bin/python3
"""Writes the yEnc fixtures of tests/yenc_test.cpp with python3-sabyenc's
encoder (Debian's package imports in /usr/bin/python3 only):

  single.bin, single.yenc  one block holding a whole file
  multi.bin, multi.yenc    a file split into three parts, the three blocks in one file

The data hold every byte value, runs of the ones yEnc escapes, and random
bytes, so that escapes fall at line starts and ends. Each block is checked
by decoding it again with sabyenc."""
import os
import random
import zlib

import sabyenc3

HERE = os.path.dirname(os.path.abspath(__file__))
LINE = 128


def data(seed, size):
    rng = random.Random(seed)
    critical = bytes([0xD6, 0xE0, 0xE3, 0x13, 0x04, 0xDF, 0xF6])  # NUL LF CR = . TAB SPACE once encoded
    head = bytes(range(256)) + critical * 20
    return head + bytes(rng.randrange(256) for _ in range(size - len(head)))


def block(head, body):
    encoded, crc = sabyenc3.encode(body)
    assert crc == zlib.crc32(body)
    return head + encoded + b"\r\n", crc


def check(article, body, name):
    decoded, got_name, crc_ok = sabyenc3.decode_usenet_chunks([article])
    assert decoded == body and got_name == name and crc_ok, name


def single():
    body = data(1, 3000)
    name = "single file.bin"
    text, crc = block(b"=ybegin line=%d size=%d name=%s\r\n" % (LINE, len(body), name.encode()), body)
    text += b"=yend size=%d crc32=%08x\r\n" % (len(body), crc)
    check(text, body, name)
    return body, text


def multi():
    whole = data(2, 5000)
    cuts = [0, 2000, 4000, len(whole)]
    text = b""
    for part in range(1, 4):
        begin, end = cuts[part - 1], cuts[part]
        body = whole[begin:end]
        head = b"=ybegin part=%d total=3 line=%d size=%d name=multi.bin\r\n" % (part, LINE, len(whole))
        head += b"=ypart begin=%d end=%d\r\n" % (begin + 1, end)
        piece, crc = block(head, body)
        piece += b"=yend size=%d part=%d pcrc32=%08x crc32=%08x\r\n" % (len(body), part, crc, zlib.crc32(whole))
        check(piece, body, "multi.bin")
        text += piece
    return whole, text


def write(name, content):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(content)


for stem, (raw, text) in (("single", single()), ("multi", multi())):
    write(stem + ".bin", raw)
    write(stem + ".yenc", text)
