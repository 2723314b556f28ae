// GB2312 character set: which pairs are characters, and their Unicode code points.
//
// A pair is a lead byte and a second byte, both 0xA1-0xFE (EUC-CN form, row = lead - 0xA0).
// GB2312 assigns 7,445 of them: rows 1-9 (symbols, letters, box drawing) and 16-87 (hanzi).
// The tables are those of Python's gb2312 codec, which glibc's iconv agrees with on every
// pair; they are generated into gb2312_tables.cpp by make_gb2312.py (never edit that file).
//
// One deliberate extension: unicode_to_gb also takes U+00B7 to A1 A4 and U+2014 to A1 AA,
// the code points GBK, GB 18030 and most UTF-8 Chinese text give those two pairs (GB2312
// itself gives U+30FB and U+2015, and gb_to_unicode returns those).
#pragma once

#include <cstdint>

#include "charset/gb2312_rows.h"

namespace yot {

// kGbAssigned: bit (b - 0xA1) of lead a - 0xA1, 64 bits a word. kGbRows: the
// assigned second bytes of one lead, first..last, with every byte between
// them assigned when gapless; an empty row (0xAA-0xAF, 0xF8-0xFE) is {0, 0, false}.
// Generated tables; rows and columns indexed from 0xA1.
extern const std::uint16_t kGbToUnicode[94][94];  // 0: not assigned
extern const std::uint8_t kUnicodePage[256];      // block of kUnicodeToGb for cp >> 8; 0: none
extern const std::uint16_t kUnicodeToGb[][256];   // lead << 8 | second; 0: no GB2312 form

// Offset of a lead or second byte from 0xA1; 94 or more when the byte is outside 0xA1-0xFE
// (bytes below 0xA1 wrap to 0x5F-0xFF).
constexpr unsigned gb_index(std::uint8_t byte) { return static_cast<std::uint8_t>(byte - 0xA1); }

// The pair is a GB2312 character.
constexpr bool gb_assigned(std::uint8_t a, std::uint8_t b) {
  const unsigned r = gb_index(a), c = gb_index(b);
  if (r >= 94 || c >= 94) return false;
  return ((kGbAssigned[r][c >> 6] >> (c & 63)) & 1) != 0;
}

// Code point of an assigned pair (always in the BMP), 0 for any other pair.
inline std::uint16_t gb_to_unicode(std::uint8_t a, std::uint8_t b) {
  const unsigned r = gb_index(a), c = gb_index(b);
  if (r >= 94 || c >= 94) return 0;
  return kGbToUnicode[r][c];
}

// The pair (lead << 8 | second) of a code point with a GB2312 form, 0 otherwise (ASCII
// included: it has no pair).
inline std::uint16_t unicode_to_gb(std::uint32_t cp) {
  if (cp > 0xFFFF) return 0;
  return kUnicodeToGb[kUnicodePage[cp >> 8]][cp & 0xFF];
}

// Assigned span of a lead byte's row; {0, 0, false} for a byte that is no assigned lead.
constexpr GbRow gb_row(std::uint8_t lead) {
  const unsigned r = gb_index(lead);
  return r < 94 ? kGbRows[r] : GbRow{0, 0, false};
}

// Every second byte 0xA1-0xFE is assigned under this lead (rows 1, 3, 16-54 and 56-87).
constexpr bool gb_row_complete(std::uint8_t lead) {
  const GbRow row = gb_row(lead);
  return row.gapless && row.first == 0xA1 && row.last == 0xFE;
}

// Last assigned second byte of the lead's row, 0 for a lead without characters.
constexpr std::uint8_t gb_row_last(std::uint8_t lead) { return gb_row(lead).last; }

}  // namespace yot
