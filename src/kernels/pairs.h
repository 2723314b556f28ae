// Runs of GB pairs inside an open HZ span: how many of the next pairs go
// straight in by span_pair's rule, copied with the span's mask. The kernels
// take the pairs of the leads whose rows are tested at once; span_pair
// decides the others.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "common/gb_pairs.h"
#include "kernels/simd.h"

namespace yot::kernels {


// The byte sets of span_pair, derived from its tables for the vector test.
struct ByteRange {
  int lo = 0, hi = -1;
  std::array<int, 8> except{};  // bytes inside the range that do not belong
  int excepted = 0;
};

template <typename In>
constexpr ByteRange range_of(In in) {
  ByteRange r;
  for (int c = 0; c < 256; ++c) {
    if (!in(c)) continue;
    if (r.hi < r.lo) r.lo = c;
    r.hi = c;
  }
  for (int c = r.lo; c <= r.hi; ++c) {
    if (!in(c)) r.except[r.excepted++] = c;
  }
  return r;
}

// The leads that the vector test takes: those whose assigned second bytes
// run without a gap from A1 (a short row ends before FE, kShortRows), and the
// complete rows of the row rules; pairs of every other lead go to span_pair.
constexpr bool vector_lead(int c, std::uint8_t kind) {
  const GbRow row = gb_row(static_cast<std::uint8_t>(c));
  return kSpanLead[c] == kind && row.gapless && row.first == 0xA1 && (kind == kSpanHanzi || row.last == 0xFE);
}
inline constexpr ByteRange kHanziLeads = range_of([](int c) { return vector_lead(c, kSpanHanzi); });
inline constexpr ByteRange kRowLeads = range_of([](int c) { return vector_lead(c, kSpanRow); });
inline constexpr ByteRange kSeconds = range_of([](int c) { return is_second(c); });
static_assert(kSeconds.excepted == 0, "second bytes are one range");

struct ShortRow {
  int lead, last;
};
inline constexpr auto kShortRows = [] {
  std::pair<std::array<ShortRow, 4>, int> rows{};
  for (int c = 0; c < 256; ++c) {
    if (vector_lead(c, kSpanHanzi) && gb_row(static_cast<std::uint8_t>(c)).last != 0xFE) {
      rows.first[rows.second++] = {c, gb_row(static_cast<std::uint8_t>(c)).last};
    }
  }
  return rows;
}();

// Second bytes after the lead A1 that span_pair refuses (the full-width
// space and the pairs `fan` changes), and those that end a sentence.
template <typename In>
constexpr std::array<int, 8> bytes_where(In in, int& count) {
  std::array<int, 8> out{};
  count = 0;
  for (int c = 0; c < 256; ++c) {
    if (in(c)) out[count++] = c;
  }
  return out;
}
inline constexpr auto kA1Refused = [] {
  int n = 0;
  auto list = bytes_where(
      [](int b) {
        bool stop = false;
        return is_second(b) && !span_pair(0xA1, static_cast<std::uint8_t>(b), stop);
      },
      n);
  return std::pair{list, n};
}();
inline constexpr auto kSentenceEnds = [] {
  int n = 0;
  auto list = bytes_where([](int b) { return is_second(b) && ends_sentence(b); }, n);
  return std::pair{list, n};
}();

// The pairs that the kernels take: a subset of span_pair's (the pairs of
// the vector leads), so that what they leave goes to span_pair itself.
constexpr bool vector_pair(std::uint8_t a, std::uint8_t b, bool& stop) {
  if (vector_lead(a, kSpanHanzi)) return b >= 0xA1 && b <= gb_row(a).last;
  return vector_lead(a, kSpanRow) && span_pair(a, b, stop);
}

namespace scalar {

// How many of the 8 pairs at p are vector pairs, before the first that is
// not; those are copied to q with `mask` applied. `stop` is set when one of
// them ends a sentence.
inline std::size_t span_block(const std::uint8_t* p, std::uint8_t* q, std::uint8_t mask, bool& stop) {
  std::size_t k = 0;
  stop = false;
  for (; k < 8 && vector_pair(p[2 * k], p[2 * k + 1], stop); ++k) {
    q[2 * k] = p[2 * k] & mask;
    q[2 * k + 1] = p[2 * k + 1] & mask;
  }
  return k;
}

}  // namespace scalar

#if YOT_KERNELS_SSE2
namespace sse2 {

inline __m128i in_range(__m128i v, const ByteRange& r) {
  __m128i m = within(v, r.lo, r.hi);
  for (int i = 0; i < r.excepted; ++i) m = _mm_andnot_si128(_mm_cmpeq_epi8(v, byte(r.except[i])), m);
  return m;
}

template <std::size_t N>
inline __m128i any_of(__m128i v, const std::pair<std::array<int, N>, int>& set) {
  __m128i m = _mm_setzero_si128();
  for (int i = 0; i < set.second; ++i) m = _mm_or_si128(m, _mm_cmpeq_epi8(v, byte(set.first[i])));
  return m;
}

// The same as scalar::span_block, the 8 pairs tested at once; all 16 bytes
// of q may be written.
inline std::size_t span_block(const std::uint8_t* p, std::uint8_t* q, std::uint8_t mask, bool& stop) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // Lead bytes at even positions; second bytes at odd ones, moved onto their lead's bit.
  const unsigned hanzi = bits(in_range(v, kHanziLeads));
  unsigned second = bits(in_range(v, kSeconds)) >> 1;
  for (int i = 0; i < kShortRows.second; ++i) {
    const ShortRow& r = kShortRows.first[i];
    second &= ~(bits(_mm_cmpeq_epi8(v, byte(r.lead))) & (bits(within(v, r.last + 1, 0xFE)) >> 1));
  }
  stop = false;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(q), _mm_and_si128(v, byte(mask)));
  // Eight hanzi, the usual block, need no look at the other rules.
  if ((second & hanzi & 0x5555u) == 0x5555u) return 8;
  const unsigned rows = bits(in_range(v, kRowLeads));
  const unsigned lead_a1 = bits(_mm_cmpeq_epi8(v, byte(0xA1)));
  const unsigned lead_a3 = bits(_mm_cmpeq_epi8(v, byte(0xA3)));
  const unsigned a1_refused = bits(any_of(v, kA1Refused)) >> 1;
  const unsigned fw_alnum = bits(alnum(_mm_and_si128(v, byte(0x7F)))) >> 1;
  const unsigned ends = bits(any_of(v, kSentenceEnds)) >> 1;
  const unsigned row_ok = rows & ~(lead_a1 & a1_refused) & ~(lead_a3 & fw_alnum);
  const unsigned good = second & (hanzi | row_ok) & 0x5555u;
  const unsigned bad = ~good & 0x5555u;
  const std::size_t k = bad == 0 ? 8 : static_cast<std::size_t>(__builtin_ctz(bad)) / 2;
  const unsigned taken = k == 8 ? 0xFFFFu : (1u << (2 * k)) - 1;
  stop = (rows & ends & good & taken) != 0;
  return k;
}

}  // namespace sse2
#endif

inline std::size_t span_block(const std::uint8_t* p, std::uint8_t* q, std::uint8_t mask, bool& stop) {
#if YOT_KERNELS_SSE2
  return sse2::span_block(p, q, mask, stop);
#else
  return scalar::span_block(p, q, mask, stop);
#endif
}

}  // namespace yot::kernels
