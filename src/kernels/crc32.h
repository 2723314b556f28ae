// CRC-32 as zlib and yEnc compute it: the reflected polynomial 0xEDB88320,
// the register started at all ones and inverted at the end. crc32(crc, p, n)
// goes on from the CRC of the bytes before p (0 for none).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "kernels/simd.h"

#if defined(__GNUC__) && defined(__x86_64__) && !defined(YOT_SCALAR_ONLY)
#define YOT_KERNELS_CLMUL 1
#include <wmmintrin.h>
#else
#define YOT_KERNELS_CLMUL 0
#endif

namespace yot::kernels {

inline constexpr std::uint32_t kCrcPolynomial = 0xEDB88320;

// Table k: what a byte does to the register when k more bytes follow it.
inline constexpr auto kCrcTables = [] {
  std::array<std::array<std::uint32_t, 256>, 16> t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ kCrcPolynomial : c >> 1;
    t[0][i] = c;
  }
  for (std::size_t k = 1; k < 16; ++k) {
    for (std::size_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  }
  return t;
}();

namespace scalar {

// The register (not inverted) after the n bytes at p, a byte a step.
inline std::uint32_t crc_bytes(std::uint32_t c, const std::uint8_t* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) c = (c >> 8) ^ kCrcTables[0][(c ^ p[i]) & 0xFF];
  return c;
}

// The same, sixteen bytes a step: each byte looked up in the table of its
// distance from the step's end, the register's four bytes with the first.
inline std::uint32_t crc_sixteens(std::uint32_t c, const std::uint8_t* p, std::size_t n) {
  const auto& t = kCrcTables;
  for (; n >= 16; n -= 16, p += 16) {
    c ^= std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
    c = t[15][c & 0xFF] ^ t[14][(c >> 8) & 0xFF] ^ t[13][(c >> 16) & 0xFF] ^ t[12][c >> 24] ^ t[11][p[4]] ^
        t[10][p[5]] ^ t[9][p[6]] ^ t[8][p[7]] ^ t[7][p[8]] ^ t[6][p[9]] ^ t[5][p[10]] ^ t[4][p[11]] ^
        t[3][p[12]] ^ t[2][p[13]] ^ t[1][p[14]] ^ t[0][p[15]];
  }
  return crc_bytes(c, p, n);
}

// The plain form, for the tests to hold the others to.
inline std::uint32_t crc32_bytewise(std::uint32_t crc, const std::uint8_t* p, std::size_t n) {
  return ~crc_bytes(~crc, p, n);
}

inline std::uint32_t crc32(std::uint32_t crc, const std::uint8_t* p, std::size_t n) {
  return ~crc_sixteens(~crc, p, n);
}

}  // namespace scalar

#if YOT_KERNELS_CLMUL
namespace clmul {

// Carry-less products fold 16 bytes of the message onto bytes further on
// without changing its remainder: the low half times one constant, the high
// half times the other, each x^n mod P bit-reflected and shifted by one,
// for n = 128 * blocks +- 32 (the distance folded).
inline constexpr std::uint64_t kFour[2] = {0x154442BD4, 0x1C6E41596};  // 4 blocks ahead
inline constexpr std::uint64_t kOne[2] = {0x1751997D0, 0x0CCAA009E};   // 1 block ahead

inline __m128i load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

__attribute__((target("pclmul"))) inline __m128i fold(__m128i x, __m128i k, __m128i onto) {
  const __m128i low = _mm_clmulepi64_si128(x, k, 0x00), high = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), onto);
}

// Four lanes of 16 bytes fold 64 bytes a step, then onto each other and the
// blocks left; the last 16 bytes have the message's remainder, which the
// tables finish, with the bytes that make no block.
__attribute__((target("pclmul"))) inline std::uint32_t crc32(std::uint32_t crc, const std::uint8_t* p,
                                                             std::size_t n) {
  if (n < 64) return scalar::crc32(crc, p, n);
  const __m128i four = _mm_set_epi64x(static_cast<long long>(kFour[1]), static_cast<long long>(kFour[0]));
  const __m128i one = _mm_set_epi64x(static_cast<long long>(kOne[1]), static_cast<long long>(kOne[0]));
  __m128i x0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(~crc)));
  __m128i x1 = load(p + 16), x2 = load(p + 32), x3 = load(p + 48);
  for (p += 64, n -= 64; n >= 64; p += 64, n -= 64) {
    x0 = fold(x0, four, load(p));
    x1 = fold(x1, four, load(p + 16));
    x2 = fold(x2, four, load(p + 32));
    x3 = fold(x3, four, load(p + 48));
  }
  x0 = fold(fold(fold(x0, one, x1), one, x2), one, x3);
  for (; n >= 16; p += 16, n -= 16) x0 = fold(x0, one, load(p));
  alignas(16) std::uint8_t rest[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(rest), x0);
  return ~scalar::crc_bytes(scalar::crc_sixteens(0, rest, 16), p, n);
}

// The rest of the program is built for processors that may lack the instruction.
inline const bool kHasClmul = (__builtin_cpu_init(), __builtin_cpu_supports("pclmul"));

}  // namespace clmul
#endif

inline std::uint32_t crc32(std::uint32_t crc, const std::uint8_t* p, std::size_t n) {
#if YOT_KERNELS_CLMUL
  if (clmul::kHasClmul) return clmul::crc32(crc, p, n);
#endif
  return scalar::crc32(crc, p, n);
}

}  // namespace yot::kernels
