// UTF-8 as RFC 3629 defines it: no overlong forms, no surrogates, nothing
// above U+10FFFF.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>


namespace yot {

// The length of the sequence that the lead byte `b` opens (1 to 4), 0 for a
// byte that opens none.
constexpr int utf8_length(std::uint8_t b) {
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

// The code point of the `n` bytes at p (n = utf8_length(p[0]) bytes
// available), or -1 when they are no valid sequence.
constexpr std::int32_t utf8_decode(const std::uint8_t* p, int n) {
  auto cont = [](std::uint8_t b) { return (b & 0xC0) == 0x80; };
  switch (n) {
    case 1:
      return p[0];
    case 2:
      return cont(p[1]) ? ((p[0] & 0x1F) << 6) | (p[1] & 0x3F) : -1;
    case 3: {
      if (!cont(p[1]) || !cont(p[2])) return -1;
      const std::int32_t cp = ((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
      return cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF) ? -1 : cp;
    }
    case 4: {
      if (!cont(p[1]) || !cont(p[2]) || !cont(p[3])) return -1;
      const std::int32_t cp =
          ((p[0] & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
      return cp < 0x10000 || cp > 0x10FFFF ? -1 : cp;
    }
    default:
      return -1;
  }
}

// The UTF-8 form of `cp` at q (room for 4 bytes); its length.
inline int utf8_encode(std::uint32_t cp, std::uint8_t* q) {
  if (cp < 0x80) {
    q[0] = static_cast<std::uint8_t>(cp);
    return 1;
  }
  if (cp < 0x800) {
    q[0] = static_cast<std::uint8_t>(0xC0 | (cp >> 6));
    q[1] = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    q[0] = static_cast<std::uint8_t>(0xE0 | (cp >> 12));
    q[1] = static_cast<std::uint8_t>(0x80 | ((cp >> 6) & 0x3F));
    q[2] = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
    return 3;
  }
  q[0] = static_cast<std::uint8_t>(0xF0 | (cp >> 18));
  q[1] = static_cast<std::uint8_t>(0x80 | ((cp >> 12) & 0x3F));
  q[2] = static_cast<std::uint8_t>(0x80 | ((cp >> 6) & 0x3F));
  q[3] = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
  return 4;
}

}  // namespace yot
