#include "source/utf8_decoder.h"

#include <cstring>

#include "charset/gb2312.h"
#include "charset/utf8.h"
#include "kernels/utf8.h"

namespace yot {

template <class In>
bool Utf8DecoderOf<In>::decode() {
  if (!started_) skip_byte_order_mark();
  decode_stretch();
  if (ring_.pending()) return true;
  if (slow_step()) return true;
  delivery_.finish();
  return ring_.pending();
}

template <class In>
void Utf8DecoderOf<In>::skip_byte_order_mark() {
  started_ = true;
  static constexpr std::uint8_t kMark[3] = {0xEF, 0xBB, 0xBF};
  int matched = 0;
  while (matched < 3 && in_.get() == kMark[matched]) ++matched;
  if (matched < 3) in_.seek(0);
}

// The GB2312 text of the character `cp` at q: the byte itself, or its pair;
// false when GB2312 lacks it.
template <class In>
bool Utf8DecoderOf<In>::deliver(std::int32_t cp, std::uint8_t*& q) {
  if (!delivery_.direct()) return false;
  if (cp < 0x80) {
    *q++ = static_cast<std::uint8_t>(cp);
    return true;
  }
  const std::uint16_t pair = delivery_.pair_of(static_cast<std::uint32_t>(cp));
  if (pair == 0) return false;
  q[0] = static_cast<std::uint8_t>(pair >> 8);
  q[1] = static_cast<std::uint8_t>(pair);
  q += 2;
  return true;
}

namespace {

// The GB2312 pair of the three-byte sequence w (its bytes from the low end,
// their form checked), or 0: below U+0800 the form is overlong, and
// surrogates have no GB2312 form.
// Where every character is kept, U+30FB and U+2015 keep their own codes (see Delivery::pair_of).
inline std::uint16_t pair_of_three(std::uint32_t w, bool keep) {
  const std::uint32_t cp = (w & 0x0Fu) << 12 | (w >> 2 & 0xFC0u) | (w >> 16 & 0x3Fu);
  if (keep && (cp == 0x30FB || cp == 0x2015)) return 0;
  return cp < 0x800 ? 0 : unicode_to_gb(cp);
}

// The pair lead << 8 | second as its two bytes at q.
inline void put_pair(std::uint16_t pair, std::uint8_t* q) {
  const std::uint8_t two[2] = {static_cast<std::uint8_t>(pair >> 8), static_cast<std::uint8_t>(pair)};
  std::memcpy(q, two, 2);
}

// The GB2312 pair of the three bytes at p, when they are a valid sequence of
// a character that GB2312 holds (most Chinese text is nothing else); else 0.
inline std::uint16_t three_byte_pair(const std::uint8_t* p, bool keep) {
  const std::uint32_t w = p[0] | p[1] << 8 | p[2] << 16;
  if ((w & 0xC0C0F0u) != 0x8080E0u) return 0;  // a lead E0-EF and two continuation bytes
  return pair_of_three(w, keep);
}

// ASCII and the three-byte sequences of characters that GB2312 holds, from
// p[0..n) into q (at most `room` bytes and one past them), up to anything
// else; returns the bytes read, and `made` the bytes written.
std::size_t decode_common(const std::uint8_t* p, std::size_t n, std::uint8_t* q, std::size_t room,
                          std::size_t& made, bool keep) {
  std::size_t i = 0, j = 0;
  while (j < room && i < n) {
    const std::uint8_t b = p[i];
    if (b < 0x80) {
      // ASCII comes in runs: eight bytes at a time while they are all ASCII.
      std::uint64_t w;
      while (i + 8 <= n && j + 8 <= room && (std::memcpy(&w, p + i, 8), (w & 0x8080808080808080u) == 0)) {
        std::memcpy(q + j, &w, 8);
        i += 8;
        j += 8;
      }
      while (i < n && p[i] < 0x80 && j < room) q[j++] = p[i++];
      continue;
    }
    // Hanzi come in runs too: four sequences of three bytes at a time.
    for (; i + 16 <= n && j + 8 <= room && kernels::four_three_byte(p + i); i += 12, j += 8) {
      std::uint16_t pairs[4];
      for (int k = 0; k < 4; ++k)
        pairs[k] = pair_of_three(p[i + 3 * k] | p[i + 3 * k + 1] << 8 | p[i + 3 * k + 2] << 16, keep);
      if ((pairs[0] == 0) | (pairs[1] == 0) | (pairs[2] == 0) | (pairs[3] == 0)) break;
      for (int k = 0; k < 4; ++k) put_pair(pairs[k], q + j + 2 * k);
    }
    if (i + 3 > n || j >= room) break;
    const std::uint16_t pair = three_byte_pair(p + i, keep);
    if (pair == 0) break;
    put_pair(pair, q + j);
    j += 2;
    i += 3;
  }
  made = j;
  return i;
}

}  // namespace

// The common characters straight into the ring; the rest sequence by sequence.
template <class In>
void Utf8DecoderOf<In>::decode_stretch() {
  std::uint8_t made[kStretch + 4];
  std::size_t given = 0;  // characters this step put into the ring
  for (;;) {
    std::size_t n = 0;
    const std::uint8_t* const p = in_.peek(n);
    if (n == 0) return;
    std::uint8_t* const room = ring_.room(kStretch - given + 2);
    std::uint8_t* const start = room ? room : made;
    std::size_t k = 0;
    std::size_t i = delivery_.direct() ? decode_common(p, n, start, kStretch - given, k, keep_) : 0;
    std::uint8_t* q = start + k;
    bool refused = false, past_end = false;
    if (i < n && q < start + (kStretch - given)) {
      // One sequence of another kind.
      const std::uint8_t b = p[i];
      const int len = utf8_length(b);
      if (len != 0 && i + static_cast<std::size_t>(len) > n) {
        past_end = true;  // it goes on past the buffer: read byte by byte
      } else {
        const std::int32_t cp = len == 0 ? -1 : utf8_decode(p + i, len);
        i += cp >= 0 ? static_cast<std::size_t>(len) : 1;  // after a bad lead, what follows is read again
        refused = cp < 0 || !deliver(cp, q);
        if (refused) {
          // What the Delivery takes goes into the ring after what came before it.
          put(start, q, room != nullptr);
          given += static_cast<std::size_t>(q - start);
          const std::size_t before = delivery_.made();
          if (cp < 0) {
            delivery_.invalid(b);
          } else {
            delivery_.put(static_cast<std::uint32_t>(cp));
          }
          given += delivery_.made() - before;
        }
      }
    }
    in_.skip(i);
    if (!refused) {
      put(start, q, room != nullptr);
      given += static_cast<std::size_t>(q - start);
    }
    if (given >= kStretch || past_end) return;
  }
}

// What was made at `start` up to `q` is put into the ring (it was made in place when `in_place`).
template <class In>
void Utf8DecoderOf<In>::put(const std::uint8_t* start, const std::uint8_t* q, bool in_place) {
  const auto k = static_cast<std::size_t>(q - start);
  if (in_place) {
    ring_.added(k);
  } else {
    ring_.put_many(start, k);
  }
}

template <class In>
bool Utf8DecoderOf<In>::slow_step() {
  for (;;) {
    const int b = in_.get();
    if (b < 0) return false;
    std::uint8_t seq[4] = {static_cast<std::uint8_t>(b), 0, 0, 0};
    const int len = utf8_length(seq[0]);
    int have = 1;
    while (have < len) {
      const int c = in_.get();
      if (c < 0) break;
      seq[have++] = static_cast<std::uint8_t>(c);
    }
    const std::int32_t cp = len == 0 || have < len ? -1 : utf8_decode(seq, len);
    if (cp < 0) {
      // The lead alone is refused; what followed it is read again.
      in_.seek_relative(-(have - 1));
      delivery_.invalid(seq[0]);
    } else {
      delivery_.put(static_cast<std::uint32_t>(cp));
    }
    if (ring_.pending()) return true;
  }
}

template class Utf8DecoderOf<InStream>;
template class Utf8DecoderOf<DecodedBytes>;

}  // namespace yot
