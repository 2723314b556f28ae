// Runs of GB pairs inside an open HZ span: how many of the next pairs go
// straight in by span_pair's rule, copied with the span's mask. span_pair is
// kept as two bit tables (the pairs it takes, and those of them that end a
// sentence); the vector kernel finds the plain hanzi of eight pairs at once
// and looks up only the others.
#pragma once
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "charset/gb2312.h"
#include "charset/gb_pairs.h"
#include "kernels/simd.h"

namespace yot::kernels {

// One bit per pair of lead and second byte A1-FE, laid out as kGbAssigned.
using PairBits = std::array<std::array<std::uint64_t, 2>, 94>;

template <typename In>
constexpr PairBits pair_bits(In in) {
  PairBits t{};
  for (unsigned r = 0; r < 94; ++r) {
    for (unsigned c = 0; c < 94; ++c) {
      if (in(static_cast<std::uint8_t>(0xA1 + r), static_cast<std::uint8_t>(0xA1 + c))) {
        t[r][c >> 6] |= std::uint64_t{1} << (c & 63);
      }
    }
  }
  return t;
}

constexpr bool has_pair(const PairBits& t, std::uint8_t a, std::uint8_t b) {
  const unsigned r = gb_index(a), c = gb_index(b);
  if (r >= 94 || c >= 94) return false;
  return ((t[r][c >> 6] >> (c & 63)) & 1) != 0;
}

// span_pair's pairs (it takes none outside A1-FE), and those that set its `stop`.
inline constexpr PairBits kStraightPairs = pair_bits([](std::uint8_t a, std::uint8_t b) {
  bool stop = false;
  return span_pair(a, b, stop);
});
inline constexpr PairBits kStoppingPairs = pair_bits([](std::uint8_t a, std::uint8_t b) {
  bool stop = false;
  return span_pair(a, b, stop) && stop;
});

// The leads of the vector test: the hanzi rows from B0 on whose every
// second byte A1-FE is assigned, up to the first lead that is not such a row
// (level 1 of the hanzi but its last, short row).
constexpr bool vector_lead(int c) {
  return kSpanLead[c] == kSpanHanzi && gb_row_complete(static_cast<std::uint8_t>(c));
}
inline constexpr int kVectorFirst = 0xB0;
inline constexpr int kVectorLast = [] {
  int c = kVectorFirst;
  while (vector_lead(c + 1)) ++c;
  return c;
}();
static_assert(vector_lead(kVectorFirst), "the vector test starts at a complete row");

// The pairs that the vector test takes at once: plain hanzi, a part of
// span_pair's pairs that never ends a sentence.
constexpr bool vector_pair(std::uint8_t a, std::uint8_t b) {
  return a >= kVectorFirst && a <= kVectorLast && is_second(b);
}

namespace scalar {

// How many of the `pairs` pairs at p go straight into a span, before the
// first that does not; those are copied to q with `mask` applied. `stop` is
// set when one of them ends a sentence (else left as it is).
inline std::size_t span_pairs(const std::uint8_t* p, std::size_t pairs, std::uint8_t* q, std::uint8_t mask,
                              bool& stop) {
  std::size_t k = 0;
  for (; k < pairs; ++k) {
    const std::uint8_t a = p[2 * k], b = p[2 * k + 1];
    if (!has_pair(kStraightPairs, a, b)) break;
    stop = stop || has_pair(kStoppingPairs, a, b);
    q[2 * k] = a & mask;
    q[2 * k + 1] = b & mask;
  }
  return k;
}

// How many of the 8 pairs at p are vector pairs, before the first that is
// not; those are copied to q with `mask` applied.
inline std::size_t vector_run(const std::uint8_t* p, std::uint8_t* q, std::uint8_t mask) {
  std::size_t k = 0;
  for (; k < 8 && vector_pair(p[2 * k], p[2 * k + 1]); ++k) {
    q[2 * k] = p[2 * k] & mask;
    q[2 * k + 1] = p[2 * k + 1] & mask;
  }
  return k;
}

}  // namespace scalar

#if YOT_KERNELS_SSE2
namespace sse2 {

// The vector pairs among the 8 pairs of v: bit 2i for pair i.
inline unsigned vector_pairs(__m128i v) {
  // Lead bytes at even positions; second bytes at odd ones, moved onto their lead's bit.
  const unsigned leads = bits(within(v, kVectorFirst, kVectorLast));
  const unsigned seconds = bits(within(v, 0xA1, 0xFE)) >> 1;
  return leads & seconds & 0x5555u;
}

// The same as scalar::vector_run; all 16 bytes of q are written.
inline std::size_t vector_run(const std::uint8_t* p, std::uint8_t* q, std::uint8_t mask) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(q), _mm_and_si128(v, byte(mask)));
  const unsigned others = ~vector_pairs(v) & 0x5555u;
  return static_cast<std::size_t>(std::countr_zero(others | 0x10000u)) / 2;  // 8 when there are none
}

// The same as scalar::span_pairs, eight pairs a step: the plain hanzi at
// once, the other pairs from the tables; the 16 bytes of a step are all
// written to q.
inline std::size_t span_pairs(const std::uint8_t* p, std::size_t pairs, std::uint8_t* q, std::uint8_t mask,
                              bool& stop) {
  std::size_t k = 0;
  for (; k + 8 <= pairs; k += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * k));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q + 2 * k), _mm_and_si128(v, byte(mask)));
    for (unsigned others = ~vector_pairs(v) & 0x5555u; others != 0; others &= others - 1) {
      const std::size_t i = k + static_cast<std::size_t>(std::countr_zero(others)) / 2;
      const std::uint8_t a = p[2 * i], b = p[2 * i + 1];
      if (!has_pair(kStraightPairs, a, b)) return i;
      stop = stop || has_pair(kStoppingPairs, a, b);
    }
  }
  return k + scalar::span_pairs(p + 2 * k, pairs - k, q + 2 * k, mask, stop);
}

}  // namespace sse2
#endif

inline std::size_t span_pairs(const std::uint8_t* p, std::size_t pairs, std::uint8_t* q, std::uint8_t mask,
                              bool& stop) {
#if YOT_KERNELS_SSE2
  return sse2::span_pairs(p, pairs, q, mask, stop);
#else
  return scalar::span_pairs(p, pairs, q, mask, stop);
#endif
}

inline std::size_t vector_run(const std::uint8_t* p, std::uint8_t* q, std::uint8_t mask) {
#if YOT_KERNELS_SSE2
  return sse2::vector_run(p, q, mask);
#else
  return scalar::vector_run(p, q, mask);
#endif
}

}  // namespace yot::kernels
