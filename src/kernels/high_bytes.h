// The high bytes of 64 bytes, for the test that tells GB2312 text from GBK,
// GB18030 and Big5: which bytes are 80 or above, and whether all of those
// are A1-FE, the only bytes of a GB2312 pair.
#pragma once
#include <cstddef>
#include <cstdint>

#include "kernels/simd.h"

namespace yot::kernels {

struct HighBytes {
  std::uint64_t high = 0;  // bytes 80-FF, one bit each
  bool pairs_only = true;  // every one of them is A1-FE
};

// The bits set in x (no instruction for it is assumed).
constexpr int ones(std::uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555u;
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<int>((x * 0x0101010101010101u) >> 56);
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && !defined(YOT_SCALAR_ONLY)
// The instruction, where the processor has it (a call: the rest of the
// program is built for processors that may lack it).
__attribute__((target("popcnt"))) inline int ones_by_instruction(std::uint64_t x) { return __builtin_popcountll(x); }
inline const bool kHasPopcnt = (__builtin_cpu_init(), __builtin_cpu_supports("popcnt"));
inline int ones_fast(std::uint64_t x) { return kHasPopcnt ? ones_by_instruction(x) : ones(x); }
#else
inline int ones_fast(std::uint64_t x) { return ones(x); }
#endif

namespace scalar {

inline HighBytes high_bytes(const std::uint8_t* p) {
  HighBytes m;
  for (std::size_t i = 0; i < 64; ++i) {
    m.high |= static_cast<std::uint64_t>(p[i] >= 0x80) << i;
    m.pairs_only = m.pairs_only && (p[i] < 0x80 || (p[i] >= 0xA1 && p[i] <= 0xFE));
  }
  return m;
}

}  // namespace scalar

#if YOT_KERNELS_SSE2
namespace sse2 {

inline HighBytes high_bytes(const std::uint8_t* p) {
  HighBytes m;
  __m128i outside = _mm_setzero_si128();
  const __m128i below_a1 = byte(0xA1), ff = byte(0xFF);
  for (int i = 0; i < 4; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    m.high |= static_cast<std::uint64_t>(bits(v)) << (16 * i);
    // High bytes below A1, and FF: as signed bytes, below -95, and -1.
    outside = _mm_or_si128(outside, _mm_or_si128(_mm_cmplt_epi8(v, below_a1), _mm_cmpeq_epi8(v, ff)));
  }
  m.pairs_only = bits(outside) == 0;
  return m;
}

}  // namespace sse2
#endif

inline HighBytes high_bytes(const std::uint8_t* p) {
#if YOT_KERNELS_SSE2
  return sse2::high_bytes(p);
#else
  return scalar::high_bytes(p);
#endif
}

}  // namespace yot::kernels
