// Which kernels are built: the SSE2 ones where the compiler targets SSE2,
// the word-at-a-time ones everywhere, unless YOT_SCALAR_ONLY asks for the
// scalar twins alone (a build that tests them as the product's code).
#pragma once

#if defined(__SSE2__) && !defined(YOT_SCALAR_ONLY)
#define YOT_KERNELS_SSE2 1
#include <emmintrin.h>
#else
#define YOT_KERNELS_SSE2 0
#endif

#if !defined(YOT_SCALAR_ONLY)
#define YOT_KERNELS_WIDE 1
#else
#define YOT_KERNELS_WIDE 0
#endif

#if YOT_KERNELS_SSE2
namespace yot::kernels::sse2 {

inline __m128i byte(int b) { return _mm_set1_epi8(static_cast<char>(b)); }
// lo <= x <= hi, bytewise unsigned.
inline __m128i within(__m128i x, int lo, int hi) {
  const __m128i k = byte(hi - lo);
  const __m128i d = _mm_sub_epi8(x, byte(lo));
  return _mm_cmpeq_epi8(_mm_max_epu8(d, k), k);
}
inline unsigned bits(__m128i m) { return static_cast<unsigned>(_mm_movemask_epi8(m)); }
// ASCII letters and digits.
inline __m128i alnum(__m128i v) {
  return _mm_or_si128(within(v, '0', '9'), within(_mm_or_si128(v, byte(0x20)), 'a', 'z'));
}

}  // namespace yot::kernels::sse2
#endif
