// The lines that may open an archive's marks: a line feed followed by one of
// the first characters of a begin line, a part header, a subject, a heading
// or a yEnc line ('b', '_', 'S', 's', 'u', '='). Uuencoded data lines start
// with a count character, never one of these, so a run of them is passed
// over a vector at a time.
#pragma once
#include <cstddef>
#include <cstdint>

#include "kernels/simd.h"

namespace yot::kernels {

constexpr bool opens_mark(std::uint8_t c) {
  return c == 'b' || c == '_' || c == 'S' || c == 's' || c == 'u' || c == '=';
}

namespace scalar {

// The first i in [from, n) with p[i - 1] a line feed and p[i] opening a mark; n when none.
inline std::size_t next_mark_line(const std::uint8_t* p, std::size_t n, std::size_t from) {
  for (std::size_t i = from < 1 ? 1 : from; i < n; ++i) {
    if (p[i - 1] == 0x0A && opens_mark(p[i])) return i;
  }
  return n;
}

}  // namespace scalar

#if YOT_KERNELS_SSE2
namespace sse2 {

inline std::size_t next_mark_line(const std::uint8_t* p, std::size_t n, std::size_t from) {
  std::size_t i = from < 1 ? 1 : from;
  for (; i + 16 <= n; i += 16) {
    const __m128i prev = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i - 1));
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i lf = _mm_cmpeq_epi8(prev, byte(0x0A));
    if (bits(lf) == 0) continue;
    const __m128i first = _mm_or_si128(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, byte('b')), _mm_cmpeq_epi8(v, byte('_'))),
                     _mm_or_si128(_mm_cmpeq_epi8(v, byte('S')), _mm_cmpeq_epi8(v, byte('s')))),
        _mm_or_si128(_mm_cmpeq_epi8(v, byte('u')), _mm_cmpeq_epi8(v, byte('='))));
    if (const unsigned m = bits(_mm_and_si128(lf, first)); m != 0) return i + static_cast<std::size_t>(__builtin_ctz(m));
  }
  return scalar::next_mark_line(p, n, i);
}

}  // namespace sse2
#endif

inline std::size_t next_mark_line(const std::uint8_t* p, std::size_t n, std::size_t from) {
#if YOT_KERNELS_SSE2
  return sse2::next_mark_line(p, n, from);
#else
  return scalar::next_mark_line(p, n, from);
#endif
}

}  // namespace yot::kernels
