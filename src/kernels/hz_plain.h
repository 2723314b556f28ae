// Plain stretches of HZ input: the bytes up to the next tilde or line end,
// decoded by setting or clearing their high bit.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernels/simd.h"

namespace yot::kernels {

constexpr bool hz_needs_decision(std::uint8_t b) { return b == '~' || b == 0x0D || b == 0x0A; }

namespace scalar {

// Copies the bytes of p[0..n) up to the first tilde or line end to q,
// decoded (low seven bits, then `set`: 0x80 inside a span, 0x00 outside);
// returns how many.
inline std::size_t copy_plain(const std::uint8_t* p, std::size_t n, std::uint8_t* q, std::uint8_t set) {
  std::size_t i = 0;
  for (; i < n && !hz_needs_decision(p[i]); ++i) q[i] = (p[i] & 0x7F) | set;
  return i;
}

}  // namespace scalar

#if YOT_KERNELS_SSE2
namespace sse2 {

constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kHighs = 0x8080808080808080;
// The high bit of the lowest zero byte of v is set, and no bit below it.
constexpr std::uint64_t zero_bytes(std::uint64_t v) { return (v - kOnes) & ~v & kHighs; }

// The same, sixteen bytes at a time, then eight; a block that holds a tilde
// or a line end is still stored whole, so q must have room for n bytes.
inline std::size_t copy_plain(const std::uint8_t* p, std::size_t n, std::uint8_t* q, std::uint8_t set) {
  std::size_t i = 0;
  const __m128i low = byte(0x7F);
  const __m128i high = byte(set);
  for (; i + 16 <= n; i += 16) {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(w, byte('~')), _mm_cmpeq_epi8(w, byte(0x0D))),
                                     _mm_cmpeq_epi8(w, byte(0x0A)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q + i), _mm_or_si128(_mm_and_si128(w, low), high));
    const unsigned mask = bits(hit);
    if (mask != 0) return i + static_cast<std::size_t>(std::countr_zero(mask));
  }
  const std::uint64_t set8 = set * kOnes;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    const std::uint64_t hit =
        zero_bytes(w ^ ('~' * kOnes)) | zero_bytes(w ^ (0x0D * kOnes)) | zero_bytes(w ^ (0x0A * kOnes));
    const std::uint64_t out = (w & (0x7F * kOnes)) | set8;
    std::memcpy(q + i, &out, 8);
    if (hit != 0) return i + static_cast<std::size_t>(std::countr_zero(hit)) / 8;
  }
  return i + scalar::copy_plain(p + i, n - i, q + i, set);
}

}  // namespace sse2
#endif

inline std::size_t copy_plain(const std::uint8_t* p, std::size_t n, std::uint8_t* q, std::uint8_t set) {
#if YOT_KERNELS_SSE2
  return sse2::copy_plain(p, n, q, set);
#else
  return scalar::copy_plain(p, n, q, set);
#endif
}

}  // namespace yot::kernels
