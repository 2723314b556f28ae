// The characters of uuencoded data: DEC and ENC of every character and
// value, and the decoding of one group of four, which the format's rules,
// the decoder and the kernels all use.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace yot {

// DEC of every character: the grave accent is 0, every other character its
// code minus 0x20, modulo 256 (not reduced to 6 bits).
inline constexpr std::array<std::uint8_t, 256> kDec = [] {
  std::array<std::uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = i == 0x60 ? 0 : static_cast<std::uint8_t>(i - 0x20);
  return t;
}();

// The same values, marked where a character cannot lie inside a line as
// read_line hands it over: the line feed ends it, and in text mode a CR is
// dropped and 0x1A ends the input. The mark lies above every bit a decoded
// byte keeps.
inline constexpr std::uint32_t kLineStop = 0x8000;
inline constexpr std::array<std::uint32_t, 256> kDecMarked = [] {
  std::array<std::uint32_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = kDec[i] | (i == 0x0A || i == 0x0D || i == 0x1A ? kLineStop : 0);
  return t;
}();

constexpr std::uint8_t DEC(std::uint8_t i) { return kDec[i]; }
// A 6-bit value as a character: 0 is the grave accent, never a blank.
constexpr std::uint8_t ENC(std::uint8_t i) { return i == 0 ? 0x60 : static_cast<std::uint8_t>(i + 0x20); }

// ENC of every 6-bit value, looked up.
inline constexpr std::array<std::uint8_t, 64> kEnc = [] {
  std::array<std::uint8_t, 64> t{};
  for (int i = 0; i < 64; ++i) t[i] = ENC(static_cast<std::uint8_t>(i));
  return t;
}();

// The most bytes a data line can carry in a 100-character line buffer.
inline constexpr std::uint8_t kMaxCount = 72;

// The 3 bytes of the group of 4 characters at p (values not reduced to 6
// bits); kLineStop when one of the characters is marked, else 0.
inline std::uint32_t decode_group(const std::uint8_t* p, std::uint8_t* out) {
  const std::uint32_t w = kDecMarked[p[0]], x = kDecMarked[p[1]], y = kDecMarked[p[2]], z = kDecMarked[p[3]];
  out[0] = static_cast<std::uint8_t>((w << 2) | (x >> 4));
  out[1] = static_cast<std::uint8_t>((x << 4) | (y >> 2));
  out[2] = static_cast<std::uint8_t>((y << 6) | z);
  return (w | x | y | z) & kLineStop;
}

}  // namespace yot
