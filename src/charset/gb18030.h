// GB 18030, and GBK as its two-byte codes: the code points of its two- and four-byte codes, and
// the bytes of a code point.
//
// A character is one byte 0x00-0x7F (ASCII; 0x80 and 0xFF are none), two bytes (lead 0x81-0xFE,
// trail 0x40-0x7E or 0x80-0xFE) or four (0x81-0xFE 0x30-0x39 0x81-0xFE 0x30-0x39). A four-byte
// code counts as the linear index ((b1-0x81)*10 + (b2-0x30))*1260 + (b3-0x81)*10 + (b4-0x30):
// indices 0-39419 (81 30 81 30 .. 84 31 A4 39) hold the BMP code points without a two-byte
// code, in code point order, by ranges; 189000 on (90 30 81 30 .. E3 32 9A 35) hold
// U+10000-U+10FFFF one after another; every other four-byte code is unmapped.
//
// The mapping is glibc's 2.36: its charmap GB18030 for the two-byte codes and the BMP (generated
// into gb18030_tables.cpp by make_gb18030.py, never edit that file), and its iconv's arithmetic
// for the supplementary planes (the charmap lists only the code points Unicode had assigned). It
// is GB 18030-2005 (A8BC is U+1E3F and 8135F437 U+E7C7, as since 2005) with one change of
// glibc's own: the 24 two-byte codes that 2005 gives to PUA code points map to their Unicode 4.1
// equivalents (A6D9-A6DF, A6EC-A6ED, A6F3 to the vertical forms U+FE10-U+FE19, A6DA being U+FE12
// and A6DB U+FE11; FE59 FE61 FE66 FE67 FE6D FE7E FE90 FEA0 to U+9FB4-U+9FBB; FE51 FE52 FE53 FE6C
// FE76 FE91 to U+20087 U+20089 U+200CC U+215D7 U+2298F U+241FE). All 23940 two-byte codes are
// mapped. Against GB 18030-2022:
// - the 18 codes with equivalents in the BMP map as in 2022;
// - 2022 gives the 2005 four-byte codes of those equivalents, 82359037-82359134 and
//   84318236-84318335, the PUA code points (U+E81E U+E826 U+E82B U+E82C U+E832 U+E843 U+E854
//   U+E864; U+E78D U+E78F U+E78E U+E790-U+E796); here they are unmapped, and those PUA code
//   points have no form;
// - 2022 keeps FE51 FE52 FE53 FE6C FE76 FE91 at U+E816 U+E817 U+E818 U+E831 U+E83B U+E855
//   (no form here), and writes U+20087 U+20089 U+200CC U+215D7 U+2298F U+241FE as their four-byte
//   codes 95329031 95329033 95329730 9536B937 9630BA35 9635B630.
// Those six code points are the only ones with two codes: both decode to them, and
// unicode_to_gb18030 writes the two-byte one, as iconv does. Surrogates have no form.
// make_gb18030.py --differences lists where Python's gb18030 codec (the 2000 edition) and
// ICU's (2005, PUA kept) differ.
#pragma once

#include <cstdint>

namespace yot {

// Four-byte indices below this hold BMP code points.
inline constexpr unsigned kGb18030BmpCodes = 39420;
// Index of 90 30 81 30, U+10000; U+10FFFF is at this + 0xFFFFF.
inline constexpr unsigned kGb18030Supplementary = 189000;
// Two-byte values kGbkWideMark + i (surrogates, which no code maps to) stand for kGbkWide[i].
inline constexpr std::uint16_t kGbkWideMark = 0xD800;
// A back range of code points without a four-byte code (no index is that large).
inline constexpr std::uint16_t kGb18030NoCode = 0xFFFF;

// A run of keys from `start` on that map to `base` + (key - start); base 0 in kGb18030Ranges and
// kGb18030NoCode in kGb18030Back: a run of unmapped keys. Both tables are sorted, start at
// key 0 and are filled up to 256 entries with copies of the last one.
struct Gb18030Range {
  std::uint16_t start;
  std::uint16_t base;
};

// A two-byte code whose code point lies beyond the BMP.
struct GbkWide {
  std::uint32_t cp;
  std::uint16_t code;  // lead << 8 | trail
};

// Generated tables. kGbkToUnicode: [lead - 0x81][trail - 0x40], trails 0x7F and 0xFF unmapped;
// 0: unmapped, kGbkWideMark + i: kGbkWide[i].cp. kGb18030Ranges: four-byte index to code point
// below kGb18030BmpCodes. kGb18030Back: BMP code point without a two-byte code to four-byte
// index. kUnicodeToGbk[kGbkPage[cp >> 8]][cp & 0xFF]: the two-byte code of a BMP code point, 0
// for none.
extern const std::uint16_t kGbkToUnicode[126][192];
extern const GbkWide kGbkWide[8];  // unused entries {0, 0}
extern const Gb18030Range kGb18030Ranges[256];
extern const Gb18030Range kGb18030Back[256];
extern const std::uint8_t kGbkPage[256];
extern const std::uint16_t kUnicodeToGbk[][256];

// The last range whose start is at most key: a search of fixed steps, without branches.
inline const Gb18030Range& gb18030_range(const Gb18030Range (&ranges)[256], unsigned key) {
  const Gb18030Range* r = ranges;
  for (unsigned half = 128; half != 0; half >>= 1) r += r[half].start <= key ? half : 0;
  return *r;
}

// GB 18030 two-byte code: lead 81-FE, trail 40-7E or 80-FE. The code point, 0 when unmapped or
// not a two-byte code.
inline std::uint32_t gb18030_two(std::uint8_t lead, std::uint8_t trail) {
  const unsigned row = lead - 0x81u, column = trail - 0x40u;
  if (row >= 126 || column >= 192) return 0;
  const std::uint16_t v = kGbkToUnicode[row][column];
  const std::uint32_t wide = kGbkWide[v & 7].cp;
  return (v & 0xFFF8) == kGbkWideMark ? wide : v;
}

// Four bytes at p (81-FE 30-39 81-FE 30-39): the code point, 0 when they are no mapped
// four-byte code. Reads exactly p[0..3].
inline std::uint32_t gb18030_four(const std::uint8_t* p) {
  const unsigned b1 = p[0] - 0x81u, b2 = p[1] - 0x30u, b3 = p[2] - 0x81u, b4 = p[3] - 0x30u;
  if ((b1 >= 126) | (b2 >= 10) | (b3 >= 126) | (b4 >= 10)) return 0;
  const unsigned index = ((b1 * 10 + b2) * 126 + b3) * 10 + b4;
  if (index < kGb18030BmpCodes) {
    const Gb18030Range& r = gb18030_range(kGb18030Ranges, index);
    return r.base == 0 ? 0 : r.base + (index - r.start);
  }
  const unsigned offset = index - kGb18030Supplementary;
  return offset < 0x100000 ? 0x10000 + offset : 0;
}

// The GB 18030 bytes of code point cp written at out (1, 2 or 4 bytes, room for 4 needed);
// returns their number, 0 when cp has no form (a surrogate, one of the PUA code points above,
// above U+10FFFF).
inline int unicode_to_gb18030(std::uint32_t cp, std::uint8_t* out) {
  if (cp < 0x80) {
    out[0] = static_cast<std::uint8_t>(cp);
    return 1;
  }
  unsigned index;
  if (cp <= 0xFFFF) {
    const std::uint16_t code = kUnicodeToGbk[kGbkPage[cp >> 8]][cp & 0xFF];
    if (code != 0) {
      out[0] = static_cast<std::uint8_t>(code >> 8);
      out[1] = static_cast<std::uint8_t>(code);
      return 2;
    }
    const Gb18030Range& r = gb18030_range(kGb18030Back, cp);
    if (r.base == kGb18030NoCode) return 0;
    index = r.base + (cp - r.start);
  } else if (cp <= 0x10FFFF) {
    for (const GbkWide& w : kGbkWide) {
      if (w.cp == cp) {
        out[0] = static_cast<std::uint8_t>(w.code >> 8);
        out[1] = static_cast<std::uint8_t>(w.code);
        return 2;
      }
    }
    index = kGb18030Supplementary + (cp - 0x10000);
  } else {
    return 0;
  }
  out[3] = static_cast<std::uint8_t>(0x30 + index % 10);
  index /= 10;
  out[2] = static_cast<std::uint8_t>(0x81 + index % 126);
  index /= 126;
  out[1] = static_cast<std::uint8_t>(0x30 + index % 10);
  out[0] = static_cast<std::uint8_t>(0x81 + index / 10);
  return 4;
}

}  // namespace yot
