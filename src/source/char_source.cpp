#include "source/char_source.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace yot {
namespace {
constexpr int CR = 0x0D;
constexpr int LF = 0x0A;

bool begins_with_end(const std::uint8_t* line, std::size_t n) {
  return n >= 3 && line[0] == 'e' && line[1] == 'n' && line[2] == 'd';
}
}  // namespace

void CharSource::grow(std::size_t need) {
  std::size_t cap = base.size();
  std::size_t new_cap = cap;
  while (new_cap < need) new_cap *= 2;
  std::size_t t = top % cap;
  std::size_t pending = (t + cap - current % cap) % cap;
  std::vector<std::uint8_t> bigger(new_cap, 0);
  // Oldest slot first, so the newest character lands just before the new top.
  for (std::size_t i = 0; i < cap; ++i) bigger[i] = base[(t + i) % cap];
  base.swap(bigger);
  top = cap;
  current = cap - pending;
}

// ---- HZ decoding -------------------------------------------------------

// Mid-stretch the last character decoded is still pending in the ring: it
// is the one a reader would have taken last before this line end.
int CharSource::previous_char() {
  if (current != top) return base[top - 1];
  seek_back(1);
  return get_in();
}

int CharSource::hz_step() {
  decode_stretch();
  if (current != top) return get_in();
  // Nothing was decided from the buffered bytes (they end inside an escape or
  // a line end, or the input has ended): one step byte by byte.
  const int c = hz_slow_step();
  if (c >= 0) decode_stretch();
  return c;
}

int CharSource::hz_slow_step() {
  for (;;) {
    int m = in_file.get();
    if (m < 0) return -1;
    if (m == '~') {
      int n = in_file.get();
      if (n < 0) return -1;
      if (n == '}') {
        in_hz = 0;
        continue;
      }
      if (n == '{') {
        in_hz = 1;
        continue;
      }
      if (n == CR || n == LF) {
        if (n == CR) {
          int x = in_file.get();
          if (x < 0) return -1;
          if (x != LF) unread();
        }
        in_hz = 0;
        continue;
      }
      // "~~" outside a span is one literal tilde.
      if (!(n == '~' && in_hz == 0)) unread();
      put_in(in_hz ? 0xFE : 0x7E);
      return get_in();
    }
    if (m == CR || m == LF) {
      if (m == CR) {
        int x = in_file.get();
        if (x < 0) return -1;
        if (x != LF) unread();
      }
      if (in_hz & settings_.fix) continue;
      if (settings_.wrap_up) {
        int r = wrap_it();
        if (r == 0) continue;
        if (r == 2) put_line_end();
      }
      put_line_end();
      in_hz = 0;
      return get_in();
    }
    put_in(in_hz == 1 ? (m | 0x80) : (m & 0x7F));
    return get_in();
  }
}

void CharSource::put_line_end() {
  put_in(CR);
  put_in(LF);
}

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kHighs = 0x8080808080808080;

// The high bit of the lowest zero byte of v is set, and no bit below it.
constexpr std::uint64_t zero_bytes(std::uint64_t v) { return (v - kOnes) & ~v & kHighs; }

constexpr bool needs_decision(std::uint8_t b) { return b == '~' || b == CR || b == LF; }

// Copies the bytes of p[0..n) up to the first tilde or line end to q,
// decoded (low seven bits, then `set`: 0x80 inside a span, 0x00 outside);
// returns how many. Sixteen or eight bytes at a time where the machine
// allows; a block that holds a tilde or a line end is still stored whole, so
// q must have room for n bytes.
std::size_t copy_plain(const std::uint8_t* p, std::size_t n, std::uint8_t* q, std::uint8_t set) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i low = _mm_set1_epi8(0x7F);
  const __m128i high = _mm_set1_epi8(static_cast<char>(set));
  for (; i + 16 <= n; i += 16) {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(w, _mm_set1_epi8('~')), _mm_cmpeq_epi8(w, _mm_set1_epi8(CR))),
        _mm_cmpeq_epi8(w, _mm_set1_epi8(LF)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q + i), _mm_or_si128(_mm_and_si128(w, low), high));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (mask != 0) return i + static_cast<std::size_t>(std::countr_zero(mask));
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    const std::uint64_t set8 = set * kOnes;
    for (; i + 8 <= n; i += 8) {
      std::uint64_t w;
      std::memcpy(&w, p + i, 8);
      const std::uint64_t hit =
          zero_bytes(w ^ ('~' * kOnes)) | zero_bytes(w ^ (CR * kOnes)) | zero_bytes(w ^ (LF * kOnes));
      const std::uint64_t out = (w & (0x7F * kOnes)) | set8;
      std::memcpy(q + i, &out, 8);
      if (hit != 0) return i + static_cast<std::size_t>(std::countr_zero(hit)) / 8;
    }
  }
  for (; i < n && !needs_decision(p[i]); ++i) q[i] = (p[i] & 0x7F) | set;
  return i;
}

// The high bit that a stretch gives the bytes of a span.
constexpr std::uint8_t span_bit(std::uint8_t in_hz) { return in_hz == 1 ? 0x80 : 0x00; }

}  // namespace

void CharSource::put_many(const std::uint8_t* q, std::size_t n) {
  while (n > 0) {
    if (top == base.size()) top = 0;
    const std::size_t k = std::min(n, base.size() - top);
    std::memcpy(base.data() + top, q, k);
    top += k;
    q += k;
    n -= k;
  }
}

// Decodes ahead, exactly as later steps would, while the buffered bytes
// decide every outcome: plain runs, escapes and line ends (wrap_it looks
// ahead on the stream itself). The characters are gathered in one piece and
// then put into the ring. Stops after about kStretch characters, so that the
// ring keeps what the reader may step back over.
void CharSource::decode_stretch() {
  if (in_file.text_mode()) return;
  const std::uint8_t fix = settings_.fix;
  const bool wrap_up = settings_.wrap_up != 0;
  std::array<std::uint8_t, kStretch + 8> made;  // a line end may pass the limit by one pair
  std::size_t count = 0;
  while (count < kStretch) {
    std::size_t n = 0;
    const std::uint8_t* const p = in_file.peek(n);
    if (n == 0) break;
    const std::uint8_t* s = p;
    const std::uint8_t* const e = p + n;
    std::uint8_t* d = made.data() + count;
    std::uint8_t* const limit = made.data() + kStretch;
    std::uint8_t hz = in_hz;
    std::uint8_t set = span_bit(hz);
    bool undecided = false;
    bool wrap = false;
    while (s < e && d < limit) {
      const std::size_t room = std::min(static_cast<std::size_t>(e - s), static_cast<std::size_t>(limit - d));
      const std::size_t k = copy_plain(s, room, d, set);
      s += k;
      d += k;
      if (k == room) break;
      const std::size_t left = static_cast<std::size_t>(e - s);
      if (s[0] == '~') {
        if (left < 2 || (s[1] == CR && left < 3)) {
          undecided = true;
          break;
        }
        const std::uint8_t c = s[1];
        if (c == '}' || c == '{') {
          hz = c == '{' ? 1 : 0;
          s += 2;
        } else if (c == CR || c == LF) {
          // The continuation mark and its line end vanish; a span that was open closes.
          hz = 0;
          s += c == CR && s[2] == LF ? 3 : 2;
        } else {
          *d++ = hz ? 0xFE : 0x7E;
          // "~~" outside a span is one literal tilde.
          s += c == '~' && hz == 0 ? 2 : 1;
        }
        set = span_bit(hz);
        continue;
      }
      // A line end: CR LF, a lone CR or a lone LF.
      if (s[0] == CR && left < 2) {
        undecided = true;
        break;
      }
      s += s[0] == CR && s[1] == LF ? 2 : 1;
      if ((hz & fix) != 0) continue;
      if (wrap_up) {
        wrap = true;
        break;
      }
      d[0] = CR;
      d[1] = LF;
      d += 2;
      hz = 0;
      set = 0x00;
    }
    in_hz = hz;
    in_file.skip(static_cast<std::size_t>(s - p));
    put_many(made.data() + count, static_cast<std::size_t>(d - made.data()) - count);
    count = static_cast<std::size_t>(d - made.data());
    if (undecided) break;
    if (wrap) {
      // wrap_it reads the last character decoded back from the ring.
      const int r = wrap_it();
      if (r == 0) continue;
      if (r == 2) put_line_end();
      put_line_end();
      count += r == 2 ? 4 : 2;  // they went straight into the ring
      in_hz = 0;
    }
  }
}

int CharSource::wrap_it() {
  int m = in_file.get();
  if (m < 0) return 1;
  if (m == CR || m == LF) {
    if (m == CR) {
      int x = in_file.get();
      if (x >= 0 && x != LF) unread();
    }
    return 2;
  }
  std::int64_t back = 1;
  int result;
  if (m == 0x09) {
    result = 1;
  } else if (m == ' ') {
    int seen = 1;
    while (seen < 4) {
      int x = in_file.get();
      if (x < 0) break;
      ++back;
      if (x != ' ') break;
      ++seen;
    }
    result = seen == 4 ? 1 : 0;
  } else if (m == '~') {
    result = -1;
    int n = in_file.get();
    if (n < 0) {
      result = 1;
    } else {
      ++back;
      if (n != '{') {
        result = 1;
      } else {
        int first = in_file.get();
        if (first < 0) {
          result = 1;
        } else {
          ++back;
          if ((first | 0x80) == 0xA1) {
            int seen = 1;
            while (seen < 4) {
              int x = in_file.get();
              if (x < 0) break;
              ++back;
              if ((x | 0x80) != (first | 0x80)) break;
              ++seen;
            }
            if (seen == 4) result = 1;
          }
        }
      }
    }
    if (result < 0) result = previous_char() <= 0xA0 ? 1 : 0;
  } else {
    result = previous_char() < 0xA0 ? 1 : 0;
  }
  in_file.seek_relative(-back);
  return result;
}

// ---- uuencoded decoding ------------------------------------------------

void CharSource::out_three(const std::uint8_t* p, std::uint8_t len) {
  std::uint8_t c[3];
  decode_group(p, c);  // all four characters are decoded, whatever len takes
  for (std::uint8_t i = 0; i < len && i < 3; ++i) put_in(c[i]);
}

void CharSource::decode_line(std::uint8_t n) {
  reserve_back(kMaxCount);
  const std::uint8_t* p = uue_base.data() + 1;
  if (top + n <= base.size()) {
    // The line fits before the end of the ring: whole groups decode in place.
    std::uint8_t* q = base.data() + top;
    int left = n;
    for (; left >= 3; left -= 3, p += 4, q += 3) decode_group(p, q);
    top += n - left;
    if (left > 0) out_three(p, static_cast<std::uint8_t>(left));
    return;
  }
  for (int left = n; left > 0; left -= 3, p += 4) {
    out_three(p, static_cast<std::uint8_t>(std::min(left, 3)));
  }
}

int CharSource::uue_step() {
  std::uint8_t n = short_file();
  if (n == 0) return -1;
  decode_line(n);
  return get_in();
}

std::uint8_t CharSource::end_of_data(bool may_continue) {
  if (may_continue && next_section) {
    std::uint8_t n = next_section();
    if (n != 0) return n;
  }
  uue_ended = true;
  return 0;
}

void CharSource::skip_to_end() {
  std::size_t n;
  while ((n = in_file.read_line(uue_base.data())) > 0) {
    if (begins_with_end(uue_base.data(), n)) {
      in_file.close();
      input_closed = true;
      break;
    }
  }
}

std::uint8_t CharSource::short_file() {
  if (uue_ended || input_closed) return 0;
  std::size_t len = in_file.read_line(uue_base.data());
  if (len == 0) return end_of_data(!last_line_end);
  last_line_end = begins_with_end(uue_base.data(), len);
  std::uint8_t f = uue_base[0];
  bool empty_line = f == LF || f == CR;
  if (empty_line || f == ' ' || f == 0x60 || DEC(f) > kMaxCount) {
    skip_to_end();
    // An empty line without an "end" after it may be a section boundary.
    return end_of_data(empty_line && !input_closed);
  }
  return DEC(f);
}

// ---- whole uuencoded lines ---------------------------------------------

namespace {

// `groups` groups at p into q, 3 bytes a group; false when one of their
// characters cannot lie inside a line (q then holds garbage).
bool decode_groups(const std::uint8_t* p, std::size_t groups, std::uint8_t* q) {
  std::uint32_t marked = 0;
  for (; groups > 0; --groups, p += 4, q += 3) marked |= CharSource::decode_group(p, q);
  return marked == 0;
}

constexpr std::uint64_t kEach = 0x0101010101010101;

// The bytes at p as one number, the first lowest (one load on most machines).
template <typename T>
T load_low_first(const std::uint8_t* p) {
  T v = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) v |= static_cast<T>(p[i]) << (8 * i);
  return v;
}

// The 4 bytes of v at q, the lowest first.
void store_low_first(std::uint32_t v, std::uint8_t* q) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(q, &v, 4);
  } else {
    for (int i = 0; i < 4; ++i) q[i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
}

// v with its bytes in the opposite order (one instruction on most machines).
constexpr std::uint64_t reversed(std::uint64_t v) {
#if defined(__GNUC__)
  return __builtin_bswap64(v);
#else
  std::uint64_t r = 0;
  for (int i = 0; i < 8; ++i) r |= ((v >> (8 * i)) & 0xFF) << (56 - 8 * i);
  return r;
#endif
}

// Nonzero unless every character of v lies in 0x20-0x60, where DEC is the
// character minus 0x20 with the grave accent's 0x40 cut to 0: 6-bit values.
constexpr std::uint64_t outside_standard(std::uint64_t v) {
  // Where no byte has its high bit, no sum carries into the next byte.
  return (v | (v + 0x1F * kEach) | ~(v + 0x60 * kEach)) & (0x80 * kEach);
}

// The two groups of standard characters in v (the first lowest) as two
// numbers of 3 bytes, the first byte highest, the first group's in the high half.
constexpr std::uint64_t join_two(std::uint64_t v) {
  const std::uint64_t d = (v - 0x20 * kEach) & (0x3F * kEach);
  const std::uint64_t pairs = ((d & 0x003F003F003F003F) << 6) | ((d >> 8) & 0x003F003F003F003F);
  const std::uint64_t groups = ((pairs & 0x00000FFF00000FFF) << 12) | ((pairs >> 16) & 0x00000FFF00000FFF);
  return (groups << 32) | (groups >> 32);
}

// Two groups of standard characters at p into their 6 bytes at q and one
// byte past them; nonzero when a character is not standard.
std::uint64_t decode_two(const std::uint8_t* p, std::uint8_t* q) {
  const std::uint64_t v = load_low_first<std::uint64_t>(p);
  // Reversed, each group's bytes come first in their half, after one byte 0.
  const std::uint64_t out = reversed(join_two(v)) >> 8;
  store_low_first(static_cast<std::uint32_t>(out), q);
  store_low_first(static_cast<std::uint32_t>(out >> 32), q + 3);
  return outside_standard(v);
}

// The groups of a line written with the standard characters only into q and
// one byte past them; false (q then holds garbage) when another character occurs.
bool decode_standard(const std::uint8_t* p, std::size_t groups, std::uint8_t* q) {
  std::uint64_t outside = 0;
  for (; groups >= 2; groups -= 2, p += 8, q += 6) outside |= decode_two(p, q);
  if (groups == 1) {
    const std::uint64_t v = load_low_first<std::uint32_t>(p) | (0x60 * kEach << 32);
    store_low_first(static_cast<std::uint32_t>(reversed(join_two(v)) >> 8), q);
    outside |= outside_standard(v);
  }
  return outside == 0;
}

}  // namespace

std::size_t CharSource::decode_lines(std::uint8_t* out, std::size_t room) {
  if (uue_ended || input_closed || current != top || in_state == IN_GB || in_state == IN_HZ) return 0;
  std::size_t avail = 0;
  const std::uint8_t* const start = in_file.peek(avail);
  const std::uint8_t* const end = start + avail;
  const std::uint8_t* p = start;
  const bool text = in_file.text_mode();
  std::uint8_t* q = out;
  std::uint8_t* const q_end = out + room;
  // The last line taken; uue_base gets it at the end, or as soon as a shorter
  // line follows, which leaves part of it in the buffer (a longer one covers it).
  const std::uint8_t* kept = nullptr;
  std::size_t kept_len = 0;
  for (;;) {
    const unsigned n = DEC(p < end ? p[0] : 0x60);
    if (n == 0 || n > kMaxCount) break;  // a terminator, or the end of the buffer
    const std::size_t groups = (n + 2) / 3;
    const std::size_t len = 1 + 4 * groups + 1;  // with the line feed
    const auto left = static_cast<std::size_t>(end - p);
    if (left < len) break;
    std::size_t raw = len;  // the bytes of the line in the buffer
    if (p[len - 1] != LF) {
      // In text mode the reader drops the CR of a CR LF.
      if (!text || left < len + 1 || p[len - 1] != CR || p[len] != LF) break;
      raw = len + 1;
    }
    if (static_cast<std::size_t>(q_end - q) < 3 * groups + 1) break;
    if (!decode_standard(p + 1, groups, q) && !decode_groups(p + 1, groups, q)) break;
    q += n;
    if (kept != nullptr && len < kept_len) keep_line(kept, kept_len);
    kept = p;
    kept_len = len;
    p += raw;
  }
  if (kept == nullptr) return 0;
  keep_line(kept, kept_len);
  last_line_end = begins_with_end(kept, kept_len);
  in_file.skip(static_cast<std::size_t>(p - start));
  return static_cast<std::size_t>(q - out);
}

void CharSource::keep_line(const std::uint8_t* line, std::size_t len) {
  std::memcpy(uue_base.data(), line, len - 1);
  uue_base[len - 1] = LF;  // where a CR LF line has its CR
  uue_base[len] = 0;
}

}  // namespace yot
