"""What the table generators (make_gb2312.py, make_big5.py, make_gb18030.py)
write alike: initialiser lines, and the two-level table from code points to
the pairs of an encoding."""


def rows_of(values, per_line, fmt, indent="    "):
    """The values as initialiser lines, per_line to a line."""
    lines = []
    for i in range(0, len(values), per_line):
        lines.append(indent + ", ".join(fmt(v) for v in values[i : i + per_line]) + ",")
    return lines


def page_tables(out, page_name, block_name, back, no_block):
    """Appends to out `page_name[256]`, the block of each page (cp >> 8) of the
    BMP, and `block_name[][256]`, the uint16_t values of `back` ({code point:
    value}) in blocks of 256; block 0, all zeros (`no_block` says what it
    stands for), serves every page that holds none."""
    emit = out.append
    pages = sorted({cp >> 8 for cp in back})
    block_of = {page: i + 1 for i, page in enumerate(pages)}
    emit(f"const std::uint8_t {page_name}[256] = {{")
    out.extend(rows_of([block_of.get(p, 0) for p in range(256)], 16, lambda v: f"{v:3d}"))
    emit("};")
    emit("")
    emit(f"const std::uint16_t {block_name}[{len(pages) + 1}][256] = {{")
    emit(f"  {{}},  // {no_block}")
    for page in pages:
        emit(f"  {{  // U+{page:02X}00")
        block = [back.get(page << 8 | low, 0) for low in range(256)]
        out.extend(rows_of(block, 12, lambda v: f"0x{v:04X}"))
        emit("  },")
    emit("};")
    emit("")
