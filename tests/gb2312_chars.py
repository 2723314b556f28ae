"""Every GB2312 character (rows 1-9 and 16-87), as Python's gb2312 codec reads them."""


def gb2312_characters():
    chars = []
    for a in range(0xA1, 0xF8):
        for b in range(0xA1, 0xFF):
            try:
                chars.append(bytes((a, b)).decode("gb2312"))
            except UnicodeDecodeError:
                pass
    if len(chars) != 7445:
        raise SystemExit(f"{len(chars)} GB2312 characters, not 7,445")
    return chars
