// The byte classes of UTF-8 over 64 bytes at a time, one bit a byte (bit i
// for byte i), for the validator: what each byte is, and the second-byte
// ranges that rule out overlong forms, surrogates and code points past U+10FFFF.
#pragma once
#include <cstddef>
#include <cstdint>

#include "kernels/simd.h"

namespace yot::kernels {

struct Utf8Classes {
  std::uint64_t cont = 0;   // 80-BF
  std::uint64_t lead = 0;   // C0-FF
  std::uint64_t lead3 = 0;  // E0-FF
  std::uint64_t lead4 = 0;  // F0-FF
  // C0, C1, E0, ED and F0-FF: the bytes that need the rare classes below.
  std::uint64_t rare = 0;
};

// Where `rare` is set: the bytes in no sequence, the leads whose second byte
// has a narrower range, and those ranges.
struct Utf8RareClasses {
  std::uint64_t bad = 0;  // C0, C1, F5-FF
  std::uint64_t e0 = 0, ed = 0, f0 = 0, f4 = 0;
  std::uint64_t below_a0 = 0;  // 80-9F
  std::uint64_t below_90 = 0;  // 80-8F
};

namespace scalar {

// The 12 bytes at p (16 readable) are four sequences of three bytes: a lead
// E0-EF and two continuation bytes each.
inline bool four_three_byte(const std::uint8_t* p) {
  for (int k = 0; k < 12; k += 3) {
    if ((p[k] & 0xF0) != 0xE0 || (p[k + 1] & 0xC0) != 0x80 || (p[k + 2] & 0xC0) != 0x80) return false;
  }
  return true;
}

inline Utf8Classes utf8_classes(const std::uint8_t* p) {
  Utf8Classes c;
  for (int i = 0; i < 64; ++i) {
    const std::uint8_t b = p[i];
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (b >= 0x80 && b <= 0xBF) c.cont |= bit;
    if (b >= 0xC0) c.lead |= bit;
    if (b >= 0xE0) c.lead3 |= bit;
    if (b >= 0xF0) c.lead4 |= bit;
    if (b == 0xC0 || b == 0xC1 || b == 0xE0 || b == 0xED || b >= 0xF0) c.rare |= bit;
  }
  return c;
}

}  // namespace scalar

#if YOT_KERNELS_SSE2
namespace sse2 {

inline bool four_three_byte(const std::uint8_t* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i mask = _mm_setr_epi8(-16, -64, -64, -16, -64, -64, -16, -64, -64, -16, -64, -64, 0, 0, 0, 0);
  const __m128i want =
      _mm_setr_epi8(-32, -128, -128, -32, -128, -128, -32, -128, -128, -32, -128, -128, 0, 0, 0, 0);
  return bits(_mm_cmpeq_epi8(_mm_and_si128(v, mask), want)) == 0xFFFFu;
}

// Signed compares: 80-FF are the negative bytes, in order.
inline Utf8Classes utf8_classes(const std::uint8_t* p) {
  Utf8Classes c;
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const unsigned high = bits(v);
    if (high == 0) continue;
    const int at = 16 * k;
    const unsigned cont = bits(_mm_cmplt_epi8(v, byte(0xC0)));
    const unsigned lead3 = high & bits(_mm_cmpgt_epi8(v, byte(0xDF)));
    const unsigned lead4 = high & bits(_mm_cmpgt_epi8(v, byte(0xEF)));
    const __m128i c0_c1 = _mm_cmpeq_epi8(_mm_and_si128(v, byte(0xFE)), byte(0xC0));
    const __m128i e0_ed = _mm_or_si128(_mm_cmpeq_epi8(v, byte(0xE0)), _mm_cmpeq_epi8(v, byte(0xED)));
    const unsigned rare = lead4 | bits(_mm_or_si128(c0_c1, e0_ed));
    c.cont |= std::uint64_t{cont} << at;
    c.lead |= std::uint64_t{high & ~cont} << at;
    c.lead3 |= std::uint64_t{lead3} << at;
    c.lead4 |= std::uint64_t{lead4} << at;
    c.rare |= std::uint64_t{rare} << at;
  }
  return c;
}

}  // namespace sse2
#endif

// The rare classes are seldom needed: one twin serves.
inline Utf8RareClasses utf8_rare_classes(const std::uint8_t* p) {
  Utf8RareClasses c;
  for (int i = 0; i < 64; ++i) {
    const std::uint8_t b = p[i];
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (b == 0xC0 || b == 0xC1 || b >= 0xF5) c.bad |= bit;
    if (b == 0xE0) c.e0 |= bit;
    if (b == 0xED) c.ed |= bit;
    if (b == 0xF0) c.f0 |= bit;
    if (b == 0xF4) c.f4 |= bit;
    if (b >= 0x80 && b <= 0x9F) c.below_a0 |= bit;
    if (b >= 0x80 && b <= 0x8F) c.below_90 |= bit;
  }
  return c;
}

inline bool four_three_byte(const std::uint8_t* p) {
#if YOT_KERNELS_SSE2
  return sse2::four_three_byte(p);
#else
  return scalar::four_three_byte(p);
#endif
}

inline Utf8Classes utf8_classes(const std::uint8_t* p) {
#if YOT_KERNELS_SSE2
  return sse2::utf8_classes(p);
#else
  return scalar::utf8_classes(p);
#endif
}

}  // namespace yot::kernels
