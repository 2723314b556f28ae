// The scans of classification: the least byte and the least distance above
// 0x0E of a block (the binary test), and the positions of one byte value in
// up to 64 bytes (line ends).
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "kernels/simd.h"

namespace yot::kernels {

struct Minima {
  std::uint8_t least = 0xFF;     // the smallest byte
  std::uint8_t above_0e = 0xFF;  // the smallest byte - 0x0E, modulo 256 (bytes below 0x0E wrap round)
  std::uint8_t greatest = 0x00;  // the largest byte
};

namespace scalar {

inline Minima minima(const std::uint8_t* p, std::size_t n) {
  Minima m;
  for (std::size_t i = 0; i < n; ++i) {
    m.least = std::min(m.least, p[i]);
    m.above_0e = std::min(m.above_0e, static_cast<std::uint8_t>(p[i] - 0x0E));
    m.greatest = std::max(m.greatest, p[i]);
  }
  return m;
}

// The bytes equal to `b` among `n` bytes (at most 64), one bit each.
inline std::uint64_t marks(const std::uint8_t* p, std::size_t n, std::uint8_t b) {
  std::uint64_t m = 0;
  for (std::size_t i = 0; i < n; ++i) m |= static_cast<std::uint64_t>(p[i] == b) << i;
  return m;
}

}  // namespace scalar

#if YOT_KERNELS_SSE2
namespace sse2 {

// Running minima and maxima 32 bytes at a time.
inline Minima minima(const std::uint8_t* p, std::size_t n) {
  std::size_t i = 0;
  Minima m;
  if (n >= 32) {
    const __m128i base = byte(0x0E);
    __m128i l0 = byte(0xFF), l1 = l0, a0 = l0, a1 = l0;
    __m128i g0 = _mm_setzero_si128(), g1 = g0;
    for (; i + 32 <= n; i += 32) {
      __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16));
      l0 = _mm_min_epu8(l0, v0);
      l1 = _mm_min_epu8(l1, v1);
      a0 = _mm_min_epu8(a0, _mm_sub_epi8(v0, base));
      a1 = _mm_min_epu8(a1, _mm_sub_epi8(v1, base));
      g0 = _mm_max_epu8(g0, v0);
      g1 = _mm_max_epu8(g1, v1);
    }
    alignas(16) std::uint8_t lanes[3][16];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes[0]), _mm_min_epu8(l0, l1));
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes[1]), _mm_min_epu8(a0, a1));
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes[2]), _mm_max_epu8(g0, g1));
    for (int k = 0; k < 16; ++k) {
      m.least = std::min(m.least, lanes[0][k]);
      m.above_0e = std::min(m.above_0e, lanes[1][k]);
      m.greatest = std::max(m.greatest, lanes[2][k]);
    }
  }
  const Minima rest = scalar::minima(p + i, n - i);
  return {std::min(m.least, rest.least), std::min(m.above_0e, rest.above_0e), std::max(m.greatest, rest.greatest)};
}

inline std::uint64_t marks(const std::uint8_t* p, std::size_t n, std::uint8_t b) {
  if (n != 64) return scalar::marks(p, n, b);
  const __m128i bs = byte(b);
  std::uint64_t m = 0;
  for (int i = 0; i < 4; ++i) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    m |= static_cast<std::uint64_t>(bits(_mm_cmpeq_epi8(v, bs))) << (16 * i);
  }
  return m;
}

}  // namespace sse2
#endif

inline Minima minima(const std::uint8_t* p, std::size_t n) {
#if YOT_KERNELS_SSE2
  return sse2::minima(p, n);
#else
  return scalar::minima(p, n);
#endif
}

inline std::uint64_t marks(const std::uint8_t* p, std::size_t n, std::uint8_t b) {
#if YOT_KERNELS_SSE2
  return sse2::marks(p, n, b);
#else
  return scalar::marks(p, n, b);
#endif
}

}  // namespace yot::kernels
