#include "source/exact_hz_decoder.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "kernels/hz_plain.h"

namespace yot {
namespace {
constexpr int CR = 0x0D;
constexpr int LF = 0x0A;

// The bytes of a pair inside a span: a "~" in the first place is an escape.
constexpr bool pair_second(int b) { return b >= 0x21 && b <= 0x7E; }
constexpr bool pair_first(int b) { return pair_second(b) && b != '~'; }
}  // namespace

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;

// Eight bytes of plain text outside a span: 7-bit, no tilde, no line end.
inline bool plain_eight(std::uint64_t w) {
  const auto zero_byte = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  return ((w & kHighs) | zero_byte(w ^ (kOnes * '~')) | zero_byte(w ^ (kOnes * CR)) |
          zero_byte(w ^ (kOnes * LF))) == 0;
}

// Four pairs inside a span: every byte 21-7D (a "~" second in a pair goes the slow way).
inline bool pairs_eight(std::uint64_t w) {
  return (w & kHighs) == 0 && ((w + kOnes * (0x80 - 0x21)) & kHighs) == kHighs &&
         ((w + kOnes * 2) & kHighs) == 0;
}

}  // namespace

// Stretches of plain text and pairs with the escapes between them, and the
// bytes that need a closer look one by one, up to about kStretch characters.
bool ExactHzDecoder::decode() {
  std::size_t given = 0;
  while (given + 4 <= kStretch) {
    std::size_t put = 0;
    if (stretch(kStretch - given, put) > 0) {
      given += put;
      continue;
    }
    const int one = step();
    if (one < 0) break;
    given += static_cast<std::size_t>(one);
  }
  return given > 0;
}

// Plain 7-bit text outside a span, whole pairs inside one, line ends, and the
// escapes "~{", "~}" and "~~" whole in the window, at most `most` bytes read;
// returns the bytes read, and `put` the characters that went into the ring.
std::size_t ExactHzDecoder::stretch(std::size_t most, std::size_t& put) {
  std::array<std::uint8_t, kStretch> made;
  std::size_t n = 0;
  const std::uint8_t* p = in_.peek(n);
  most = std::min(n, most);
  std::uint8_t* const room = ring_.room(most);
  std::uint8_t* const q = room ? room : made.data();
  std::size_t i = 0, k = 0;
  std::uint64_t w;
  for (;;) {
    if (in_hz_) {
      for (; i + 8 <= most && (std::memcpy(&w, p + i, 8), pairs_eight(w)); i += 8, k += 8) {
        w |= kHighs;
        std::memcpy(q + k, &w, 8);
      }
      for (; i + 1 < most && pair_first(p[i]) && pair_second(p[i + 1]); i += 2, k += 2) {
        q[k] = p[i] | 0x80;
        q[k + 1] = p[i + 1] | 0x80;
      }
      if (i + 1 < most && p[i] == '~' && p[i + 1] == '}') {
        in_hz_ = false;
        i += 2;
        continue;
      }
    } else {
      for (; i + 8 <= most && (std::memcpy(&w, p + i, 8), plain_eight(w)); i += 8, k += 8)
        std::memcpy(q + k, &w, 8);
      for (; i < most && p[i] < 0x80 && !kernels::hz_needs_decision(p[i]); ++i, ++k) q[k] = p[i];
      if (i + 1 < most && p[i] == '~' && (p[i + 1] == '{' || p[i + 1] == '~')) {
        if (p[i + 1] == '~') q[k++] = '~';
        in_hz_ = p[i + 1] == '{';
        i += 2;
        continue;
      }
    }
    if (i < most && (p[i] == CR || p[i] == LF)) {
      in_hz_ = false;  // a line end closes a span and is kept
      q[k++] = p[i++];
      continue;
    }
    break;
  }
  if (room) {
    ring_.added(k);
  } else {
    ring_.put_many(made.data(), k);
  }
  in_.skip(i);
  put = k;
  return i;
}

// A byte that is no character: counted, or delivered as 0x80 with its code;
// returns the characters delivered.
int ExactHzDecoder::refuse(std::uint8_t b) {
  if (!markers_) {
    ++invalid;
    return 0;
  }
  ring_.put_wide(Ring::kInvalidByte | b);
  return 1;
}

// One byte and what it decides; returns the characters delivered, -1 at the end of the input.
int ExactHzDecoder::step() {
  const int m = in_.get();
  if (m < 0) return -1;
  if (m == CR || m == LF) {
    in_hz_ = false;  // a line end closes a span and is kept
    ring_.put_in(m);
    return 1;
  }
  if (m >= 0x80) return refuse(static_cast<std::uint8_t>(m));  // HZ is 7-bit
  if (m == '~') return escape();
  if (in_hz_) return span_pair(m);
  ring_.put_in(m);
  return 1;
}

// Inside a span: the pair that `m` opens, or `m` alone refused when no
// second byte follows it (what stands there is read again).
int ExactHzDecoder::span_pair(int m) {
  if (!pair_first(m)) return refuse(static_cast<std::uint8_t>(m));
  const int n = in_.get();
  if (n < 0 || !pair_second(n)) {
    if (n >= 0) in_.seek_relative(-1);
    return refuse(static_cast<std::uint8_t>(m | 0x80));
  }
  const std::uint8_t pair[2] = {static_cast<std::uint8_t>(m | 0x80), static_cast<std::uint8_t>(n | 0x80)};
  ring_.put_many(pair, 2);
  return 2;
}

// After a "~": the characters delivered, -1 at the end of the input.
int ExactHzDecoder::escape() {
  const int n = in_.get();
  if (n < 0) return -1;
  if (n == CR || n == LF) {
    // "~" and a line end join the lines.
    if (n == CR) {
      const int x = in_.get();
      if (x >= 0 && x != LF) in_.seek_relative(-1);
    }
    return 0;
  }
  // An escape that RFC 1843 does not define is one character dropped.
  const bool defined = n == '~' || n == '{' || n == '}';
  if (in_hz_) {
    if (n == '}') in_hz_ = false;
    return defined ? 0 : refuse('~');  // any other byte goes with the "~"
  }
  if (n == '~') {
    ring_.put_in('~');
    return 1;
  }
  if (n == '{') {
    in_hz_ = true;
    return 0;
  }
  if (n == '}') return 0;  // a span closed that was not open: nothing is lost
  in_.seek_relative(-1);   // "~" alone is dropped; the byte is read again
  return refuse('~');
}

}  // namespace yot
