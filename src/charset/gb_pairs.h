// GB2312 pairs that the conversion treats by rule: the substitutions of
// `fan`, and the lead bytes whose pairs go straight into an open HZ span.
#pragma once
#include <array>
#include <cstdint>

#include "charset/gb2312.h"
#include "common/bytes.h"

namespace yot {

struct Substitution {
  int a, b, to_a, to_b;
};

// Corner brackets become quotation marks; five variant hanzi become their usual forms.
inline constexpr Substitution fan_table[] = {
    {0xA1, 0xB8, 0xA1, 0xB0}, {0xA1, 0xB9, 0xA1, 0xB1}, {0xE1, 0xE1, 0xBA, 0xF3}, {0xE1, 0xE7, 0xD5, 0xF7},
    {0xE2, 0xC5, 0xD3, 0xE0}, {0xEC, 0xB6, 0xD3, 0xDA}, {0xF7, 0xE1, 0xC3, 0xB4},
};

constexpr bool is_fan_lead(int a) {
  for (const Substitution& s : fan_table) {
    if (s.a == a) return true;
  }
  return false;
}

// How a pair of each lead byte goes into an open span: kSpanHanzi for rows 8
// and 9 and the hanzi rows (but those that `fan` may change), kSpanRow for
// rows 1 to 7, whose pairs have rules of their own; 0 for every other byte.
// Only a pair that GB2312 assigns is a character at all.
inline constexpr std::uint8_t kSpanHanzi = 1;
inline constexpr std::uint8_t kSpanRow = 2;
inline constexpr auto kSpanLead = [] {
  std::array<std::uint8_t, 256> t{};
  for (int a = 0xA8; a <= 0xF7; ++a) {
    if (gb_row(static_cast<std::uint8_t>(a)).last != 0 && !is_fan_lead(a)) t[a] = kSpanHanzi;
  }
  for (int a = 0xA1; a <= 0xA7; ++a) t[a] = kSpanRow;
  return t;
}();

// A valid second byte of a pair.
constexpr bool is_second(int b) { return b >= 0xA1 && b <= 0xFE; }

// A3 xx whose low seven bits are an ASCII letter or digit.
constexpr bool full_width_alnum(int a, int b) { return a == 0xA3 && is_alnum(b & 0x7F); }

// A second byte whose low seven bits end a sentence ('.', '?', '!').
constexpr bool ends_sentence(int b) {
  const int low = b & 0x7F;
  return low == '.' || low == '?' || low == '!';
}

// Whether the pair a b goes straight into an open span: a GB2312 character
// of a kSpanLead lead, but for the row pairs with rules of their own (the
// full-width space, the pairs `fan` changes, full-width letters and digits).
// `stop` is set when such a row pair ends a sentence.
constexpr bool span_pair(std::uint8_t a, std::uint8_t b, bool& stop) {
  const std::uint8_t kind = kSpanLead[a];
  if (kind == 0 || !gb_assigned(a, b)) return false;
  if (kind == kSpanRow) {
    if (a == 0xA1 && b == 0xA1) return false;
    if (is_fan_lead(a)) {
      for (const Substitution& s : fan_table) {
        if (s.a == a && s.b == b) return false;
      }
    }
    if (full_width_alnum(a, b)) return false;
    if (ends_sentence(b)) stop = true;
  }
  return true;
}

}  // namespace yot
