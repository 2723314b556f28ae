// Big5 as code page 950: the code points of its pairs, and the pair of a code point.
//
// A pair is a lead 0x81-0xFE and a trail 0x40-0x7E or 0xA1-0xFE. The mapping is glibc's
// iconv "CP950" (its BIG5 converter), generated into big5_tables.cpp by make_big5.py (never
// edit that file): 13911 pairs, all under leads 0xA1-0xF9 and all in the BMP, 5401 of them the
// hanzi of level 1 (A440-C67E). C6A1-C8FE (408 pairs) map to the PUA, U+F6B1-U+F848, as
// Windows has them; the user-defined areas 8140-A0FE and FA40-FEFE, which Windows also takes
// to the PUA, are unmapped here, and so are A3C0-A3E0 and A3E2-A3FE (A3E1 is the euro sign).
// Ten code points have two pairs, and unicode_to_big5 gives the one iconv writes: U+5341 and
// U+5345 are A451 and A4CA (not A2CC, A2CE), the box drawing pieces U+2550 U+255E U+256A U+2561
// U+256D U+256E U+2570 U+256F are A2A4-A2A7, A27E, A2A1-A2A3 (not their ETEN copies F9F9,
// F9E9-F9EB, F9FA-F9FD; ICU's windows-950 writes F9F9 and F9E9-F9EB for the first four).
// Single bytes are no business of these tables: 0x00-0x7F is ASCII, and iconv also reads and
// writes 0x80 as U+0080.
#pragma once

#include <cstdint>

namespace yot {

// Leads 0xA1-0xF9 hold every mapped pair.
inline constexpr unsigned kBig5FirstLead = 0xA1, kBig5Leads = 0xF9 - 0xA1 + 1;

// Generated tables. kBig5ToUnicode: [lead - 0xA1][trail - 0x40], 0: unmapped (trails
// 0x7F-0xA0 are none). kUnicodeToBig5[kBig5Page[cp >> 8]][cp & 0xFF]: the pair of a BMP code
// point, 0 for none.
extern const std::uint16_t kBig5ToUnicode[kBig5Leads][191];
extern const std::uint8_t kBig5Page[256];
extern const std::uint16_t kUnicodeToBig5[][256];

// Big5 as code page 950: the code point of the pair, 0 when unmapped.
inline std::uint32_t big5_pair(std::uint8_t lead, std::uint8_t trail) {
  const unsigned row = lead - kBig5FirstLead, column = trail - 0x40u;
  if (row >= kBig5Leads || column >= 191) return 0;
  return kBig5ToUnicode[row][column];
}

// The pair (lead << 8 | trail) that code page 950 writes for cp, 0 when none (ASCII has none).
inline std::uint16_t unicode_to_big5(std::uint32_t cp) {
  if (cp > 0xFFFF) return 0;
  return kUnicodeToBig5[kBig5Page[cp >> 8]][cp & 0xFF];
}

}  // namespace yot
