// Eight GB2312 pairs at once for the exact conversion: how many of the 8
// pairs at p, before the first that is not, are pairs that GB2312 assigns,
// by a test that takes the complete rows (every second byte A1-FE assigned)
// and leaves every other pair to the byte-by-byte rules.
#pragma once
#include <cstddef>
#include <cstdint>

#include "charset/gb2312.h"
#include "kernels/simd.h"

namespace yot::kernels {

// The leads of the complete rows, as one range and the leads in it that do not belong.
inline constexpr struct { int lo = 0xB0, hi = 0xF7, gap = 0xD7; } kCompleteHanziRows;
static_assert(gb_row_complete(0xB0) && gb_row_complete(0xD6) && !gb_row_complete(0xD7) &&
                  gb_row_complete(0xD8) && gb_row_complete(0xF7) && !gb_row_complete(0xF8),
              "rows 16-54 and 56-87 are complete, row 55 is not");
static_assert(gb_row_complete(0xA1) && gb_row_complete(0xA3), "rows 1 and 3 are complete");

namespace scalar {

inline std::size_t pairs_assigned(const std::uint8_t* p) {
  std::size_t k = 0;
  while (k < 8 && gb_row_complete(p[2 * k]) && p[2 * k + 1] >= 0xA1 && p[2 * k + 1] <= 0xFE) ++k;
  return k;
}

}  // namespace scalar

#if YOT_KERNELS_SSE2
namespace sse2 {

inline std::size_t pairs_assigned(const std::uint8_t* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // Second bytes at odd positions, moved onto their lead's bit.
  const unsigned seconds = bits(within(v, 0xA1, 0xFE)) >> 1;
  const unsigned hanzi = bits(_mm_andnot_si128(_mm_cmpeq_epi8(v, byte(kCompleteHanziRows.gap)),
                                               within(v, kCompleteHanziRows.lo, kCompleteHanziRows.hi)));
  const unsigned rows = bits(_mm_or_si128(_mm_cmpeq_epi8(v, byte(0xA1)), _mm_cmpeq_epi8(v, byte(0xA3))));
  const unsigned bad = ~(seconds & (hanzi | rows)) & 0x5555u;
  return bad == 0 ? 8 : static_cast<std::size_t>(__builtin_ctz(bad)) / 2;
}

}  // namespace sse2
#endif

inline std::size_t pairs_assigned(const std::uint8_t* p) {
#if YOT_KERNELS_SSE2
  return sse2::pairs_assigned(p);
#else
  return scalar::pairs_assigned(p);
#endif
}

}  // namespace yot::kernels
