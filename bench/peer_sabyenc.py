#!/usr/bin/python3
"""yEnc by sabyenc (Debian's python3-sabyenc, which imports into /usr/bin/python3 only).

    peer_sabyenc.py decode IN OUT                  decodes the yEnc file IN into OUT
    peer_sabyenc.py encode IN NAME OUT             writes IN as single-part yEnc into OUT
    peer_sabyenc.py encode IN NAME OUT PART_BYTES  writes IN in parts of PART_BYTES bytes
                                                   into OUT.001, OUT.002, ...

sabyenc encodes the data (128-byte lines, CR LF, every escape yEnc asks for) and gives
its CRC32; the "=ybegin", "=ypart" and "=yend" lines are written here, as yEnc 1.3 has
them: part= and total= on the "=ybegin" line of a part, the part's pcrc32 and the whole
file's crc32 on its "=yend" line. Decoding fails (exit status 1) when sabyenc finds the
CRC wrong.
"""

import sys
import zlib

import sabyenc3

LINE = 128  # sabyenc's line length


def encode_part(chunk, head, tail):
    data, crc = sabyenc3.encode(chunk)
    if data.endswith(b"\r\n"):
        data = data[:-2]
    return head + data + b"\r\n" + tail % crc


def encode(data, name, part_bytes=None):
    """The file as yEnc: one bytes object, or the list of its parts when part_bytes is set."""
    name = name.encode("utf-8")
    if part_bytes is None:
        head = b"=ybegin line=%d size=%d name=%s\r\n" % (LINE, len(data), name)
        return encode_part(data, head, b"=yend size=%d crc32=%%08x\r\n" % len(data))
    total = max(1, -(-len(data) // part_bytes))
    whole_crc = zlib.crc32(data)
    parts = []
    for k in range(total):
        begin, end = k * part_bytes, min(len(data), (k + 1) * part_bytes)
        head = (b"=ybegin part=%d total=%d line=%d size=%d name=%s\r\n=ypart begin=%d end=%d\r\n"
                % (k + 1, total, LINE, len(data), name, begin + 1, end))
        tail = b"=yend size=%d part=%d pcrc32=%%08x crc32=%08x\r\n" % (end - begin, k + 1, whole_crc)
        parts.append(encode_part(data[begin:end], head, tail))
    return parts


def decode(src, dst):
    with open(src, "rb") as f:
        body = f.read()
    data, _, crc_correct = sabyenc3.decode_usenet_chunks([body])
    if not crc_correct:
        sys.exit(f"peer_sabyenc: {src}: CRC32 wrong")
    with open(dst, "wb") as f:
        f.write(data)


def main(argv):
    if len(argv) == 3 and argv[0] == "decode":
        decode(argv[1], argv[2])
    elif len(argv) in (4, 5) and argv[0] == "encode":
        with open(argv[1], "rb") as f:
            data = f.read()
        out = encode(data, argv[2], int(argv[4]) if len(argv) == 5 else None)
        if isinstance(out, bytes):
            out = {argv[3]: out}
        else:
            out = {f"{argv[3]}.{k + 1:03d}": part for k, part in enumerate(out)}
        for path, content in out.items():
            with open(path, "wb") as f:
                f.write(content)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
