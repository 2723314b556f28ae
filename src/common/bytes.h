// Byte helpers: ASCII classes that never count a byte above 0x7F.
#pragma once

namespace yot {

// Range tests as one unsigned compare each, and no short-circuit: text gives
// these tests no pattern a branch predictor could learn.
constexpr bool in_range(int c, int lo, int count) { return static_cast<unsigned>(c - lo) < static_cast<unsigned>(count); }
constexpr bool is_digit(int c) { return in_range(c, '0', 10); }
constexpr bool is_upper(int c) { return in_range(c, 'A', 26); }
constexpr bool is_lower(int c) { return in_range(c, 'a', 26); }
constexpr bool is_letter(int c) { return in_range(c | 0x20, 'a', 26); }  // bit 0x20 makes a capital small
constexpr bool is_alnum(int c) { return (static_cast<unsigned>(is_letter(c)) | static_cast<unsigned>(is_digit(c))) != 0; }
constexpr int to_upper(int c) { return c - (is_lower(c) ? 0x20 : 0); }
constexpr int to_lower(int c) { return c + (is_upper(c) ? 0x20 : 0); }

// Upper-case hexadecimal digit of a nibble.
constexpr char hex_digit(int n) { return static_cast<char>(n <= 9 ? n + 0x30 : n + 0x37); }

}  // namespace yot
