// Plain words: how many ASCII letters and digits open a block of 16 bytes,
// and the block copied with every letter made small.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>

#include "common/bytes.h"
#include "kernels/simd.h"

namespace yot::kernels {

namespace scalar {

// The number of letters and digits at the start of the 16 bytes at p (16 when all are).
inline std::size_t word16(const std::uint8_t* p) {
  std::size_t w = 0;
  while (w < 16 && is_alnum(p[w])) ++w;
  return w;
}

// The 16 bytes at p into q, each with bit 0x20 set when `lower` (a small
// letter for a capital; letters and digits are the bytes it is used for).
inline void copy16(const std::uint8_t* p, std::uint8_t* q, bool lower) {
  const std::uint8_t bit = lower ? 0x20 : 0x00;
  for (std::size_t i = 0; i < 16; ++i) q[i] = p[i] | bit;
}

}  // namespace scalar

#if YOT_KERNELS_SSE2
namespace sse2 {

inline std::size_t word16(const std::uint8_t* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const unsigned other = ~bits(alnum(v)) & 0xFFFFu;
  return other == 0 ? 16 : static_cast<std::size_t>(std::countr_zero(other));
}

inline void copy16(const std::uint8_t* p, std::uint8_t* q, bool lower) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(q), lower ? _mm_or_si128(v, byte(0x20)) : v);
}

}  // namespace sse2
#endif

inline std::size_t word16(const std::uint8_t* p) {
#if YOT_KERNELS_SSE2
  return sse2::word16(p);
#else
  return scalar::word16(p);
#endif
}

inline void copy16(const std::uint8_t* p, std::uint8_t* q, bool lower) {
#if YOT_KERNELS_SSE2
  sse2::copy16(p, q, lower);
#else
  scalar::copy16(p, q, lower);
#endif
}

}  // namespace yot::kernels
