// Byte helpers: ASCII classes that never count a byte above 0x7F.
#pragma once

namespace yot {

constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }
constexpr bool is_upper(int c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_lower(int c) { return c >= 'a' && c <= 'z'; }
constexpr bool is_letter(int c) { return is_upper(c) || is_lower(c); }
constexpr bool is_alnum(int c) { return is_letter(c) || is_digit(c); }
constexpr int to_upper(int c) { return is_lower(c) ? c - 0x20 : c; }
constexpr int to_lower(int c) { return is_upper(c) ? c + 0x20 : c; }

// Upper-case hexadecimal digit of a nibble.
constexpr char hex_digit(int n) { return static_cast<char>(n <= 9 ? n + 0x30 : n + 0x37); }

}  // namespace yot
