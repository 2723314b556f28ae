// The data lines of a yEnc block into their bytes: each byte is its
// character minus 0x2A (modulo 256), CR and LF are dropped, and "=" escapes
// the character after it, whatever it is, which then stands for itself minus
// 0x6A. An escape at the end of one span escapes the first byte of the next.
// The vector forms read 16 characters a step and move the kept bytes down
// over the dropped ones: by shifts (SSE2), or by a shuffle where the
// processor has SSSE3.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "kernels/simd.h"

#if YOT_KERNELS_SSE2
#include <tmmintrin.h>
#endif

namespace yot::kernels {

struct YencState {
  bool escape = false;  // the last span ended in an "=": the next byte is escaped
};

namespace scalar {

// The n characters at `in` into `out` (room for n bytes); the bytes written.
inline std::size_t yenc_decode(const std::uint8_t* in, std::size_t n, std::uint8_t* out, YencState& st) {
  std::uint8_t* q = out;
  std::size_t i = 0;
  if (st.escape && n > 0) {
    *q++ = static_cast<std::uint8_t>(in[i++] - 0x6A);
    st.escape = false;
  }
  for (; i < n; ++i) {
    const std::uint8_t c = in[i];
    if (c == 0x3D) {
      if (i + 1 == n) {
        st.escape = true;
        break;
      }
      *q++ = static_cast<std::uint8_t>(in[++i] - 0x6A);
    } else if (c != 0x0A && c != 0x0D) {
      *q++ = static_cast<std::uint8_t>(c - 0x2A);
    }
  }
  return static_cast<std::size_t>(q - out);
}

}  // namespace scalar

#if YOT_KERNELS_SSE2
namespace sse2 {

// The chunk of 16 characters at p decoded in place, and a mask of the bytes
// that drop out: each "=", and each line end that no "=" escapes. `carry`
// says whether the first character is escaped, and then whether the next
// chunk's is. False when an "=" is escaped (no yEnc writer writes "=="):
// the chunk is then read byte by byte.
inline bool read_chunk(const std::uint8_t* p, unsigned& carry, __m128i& bytes, __m128i& drop) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i eq = _mm_cmpeq_epi8(v, byte(0x3D));
  const unsigned equals = bits(eq);
  if (equals & ((equals << 1) | carry)) return false;
  __m128i escaped = _mm_slli_si128(eq, 1);
  if (carry) escaped = _mm_or_si128(escaped, _mm_cvtsi32_si128(0xFF));
  carry = equals >> 15;
  const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(v, byte(0x0D)), _mm_cmpeq_epi8(v, byte(0x0A)));
  bytes = _mm_sub_epi8(_mm_sub_epi8(v, byte(0x2A)), _mm_and_si128(escaped, byte(0x40)));
  drop = _mm_or_si128(eq, _mm_andnot_si128(escaped, ends));
  return true;
}

// The chunk at p byte by byte into q; the bytes written.
inline std::size_t chunk_by_bytes(const std::uint8_t* p, std::uint8_t* q, unsigned& carry) {
  YencState st{carry != 0};
  const std::size_t n = scalar::yenc_decode(p, 16, q, st);
  carry = st.escape;
  return n;
}

// One stage of the compaction: the kept bytes whose count of dropped bytes
// before them has the bit k move k places down, and their counts with them;
// a place left empty gets the count 0, so that it never moves onto a kept byte.
template <int k>
inline void move_down(__m128i& v, __m128i& before) {
  const __m128i moving = _mm_cmpeq_epi8(_mm_and_si128(before, byte(k)), byte(k));
  const __m128i incoming = _mm_srli_si128(moving, k);
  v = _mm_or_si128(_mm_and_si128(incoming, _mm_srli_si128(v, k)), _mm_andnot_si128(incoming, v));
  before = _mm_or_si128(_mm_and_si128(incoming, _mm_srli_si128(before, k)),
                        _mm_andnot_si128(_mm_or_si128(incoming, moving), before));
}

// The kept bytes of the chunk at q, in order (16 bytes are stored); how many.
inline std::size_t compact(__m128i v, __m128i drop, std::uint8_t* q) {
  // How many bytes drop at each place and before it.
  __m128i p = _mm_and_si128(drop, byte(1));
  p = _mm_add_epi8(p, _mm_slli_si128(p, 1));
  p = _mm_add_epi8(p, _mm_slli_si128(p, 2));
  p = _mm_add_epi8(p, _mm_slli_si128(p, 4));
  p = _mm_add_epi8(p, _mm_slli_si128(p, 8));
  const unsigned dropped = static_cast<unsigned>(_mm_extract_epi16(p, 7)) >> 8;
  __m128i before = _mm_andnot_si128(drop, p);  // dropped bytes never move
  move_down<1>(v, before);
  move_down<2>(v, before);
  if (dropped >= 4) {
    move_down<4>(v, before);
    move_down<8>(v, before);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(q), v);
  return 16 - dropped;
}

// Sixteen characters a step. The output never runs ahead of the input, so
// that each chunk's 16 stored bytes stay inside the room for n.
inline std::size_t yenc_decode(const std::uint8_t* in, std::size_t n, std::uint8_t* out, YencState& st) {
  std::size_t i = 0, o = 0;
  unsigned carry = st.escape;
  for (; i + 16 <= n; i += 16) {
    __m128i bytes, drop;
    o += read_chunk(in + i, carry, bytes, drop) ? compact(bytes, drop, out + o)
                                                : chunk_by_bytes(in + i, out + o, carry);
  }
  st.escape = carry != 0;
  return o + scalar::yenc_decode(in + i, n - i, out + o, st);
}

}  // namespace sse2

namespace ssse3 {

// For each mask of the bytes of 8 that drop: the places of the kept ones in
// order, a byte each, and how many they are.
struct Kept {
  std::array<std::uint64_t, 256> places;
  std::array<std::uint8_t, 256> count;
};
inline constexpr Kept kKept = [] {
  Kept t{};
  for (unsigned m = 0; m < 256; ++m) {
    unsigned k = 0;
    for (unsigned b = 0; b < 8; ++b) {
      if (!((m >> b) & 1)) t.places[m] |= std::uint64_t{b} << (8 * k++);
    }
    t.count[m] = static_cast<std::uint8_t>(k);
  }
  return t;
}();

// The same as sse2::yenc_decode, each half of a chunk compacted by one
// shuffle from the table (a call: the program is built for processors that
// may lack the instruction).
__attribute__((target("ssse3"))) inline std::size_t yenc_decode(const std::uint8_t* in, std::size_t n,
                                                                std::uint8_t* out, YencState& st) {
  std::size_t i = 0, o = 0;
  unsigned carry = st.escape;
  for (; i + 16 <= n; i += 16) {
    __m128i bytes, drop;
    if (!sse2::read_chunk(in + i, carry, bytes, drop)) {
      o += sse2::chunk_by_bytes(in + i, out + o, carry);
      continue;
    }
    const unsigned m = sse2::bits(drop), low = m & 0xFF, high = m >> 8;
    const __m128i places = _mm_set_epi64x(static_cast<long long>(kKept.places[high] + 0x0808080808080808),
                                          static_cast<long long>(kKept.places[low]));
    const __m128i kept = _mm_shuffle_epi8(bytes, places);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + o), kept);
    o += kKept.count[low];
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + o), _mm_srli_si128(kept, 8));
    o += kKept.count[high];
  }
  st.escape = carry != 0;
  return o + scalar::yenc_decode(in + i, n - i, out + o, st);
}

inline const bool kHasSsse3 = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));

}  // namespace ssse3
#endif

inline std::size_t yenc_decode(const std::uint8_t* in, std::size_t n, std::uint8_t* out, YencState& st) {
#if YOT_KERNELS_SSE2
  return ssse3::kHasSsse3 ? ssse3::yenc_decode(in, n, out, st) : sse2::yenc_decode(in, n, out, st);
#else
  return scalar::yenc_decode(in, n, out, st);
#endif
}

}  // namespace yot::kernels
