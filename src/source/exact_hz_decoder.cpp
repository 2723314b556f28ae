#include "source/exact_hz_decoder.h"

#include <algorithm>
#include <array>

#include "kernels/hz_plain.h"

namespace yot {
namespace {
constexpr int CR = 0x0D;
constexpr int LF = 0x0A;

// The bytes of a pair inside a span: a "~" in the first place is an escape.
constexpr bool pair_second(int b) { return b >= 0x21 && b <= 0x7E; }
constexpr bool pair_first(int b) { return pair_second(b) && b != '~'; }
}  // namespace

bool ExactHzDecoder::decode() {
  // Plain 7-bit runs a block at a time, up to the next tilde or line end;
  // inside a span whole pairs only.
  std::array<std::uint8_t, kStretch> made;
  std::size_t n = 0;
  const std::uint8_t* p = in_.peek(n);
  std::size_t k = 0;
  const std::size_t most = std::min(n, made.size());
  if (in_hz_) {
    for (; k + 1 < most && pair_first(p[k]) && pair_second(p[k + 1]); k += 2) {
      made[k] = p[k] | 0x80;
      made[k + 1] = p[k + 1] | 0x80;
    }
  } else {
    for (; k < most && p[k] < 0x80 && !kernels::hz_needs_decision(p[k]); ++k) made[k] = p[k];
  }
  if (k > 0) {
    ring_.put_many(made.data(), k);
    in_.skip(k);
    return true;
  }
  return slow_step();
}

// A byte that is no character: counted, or delivered as 0x80 with its code.
void ExactHzDecoder::refuse(std::uint8_t b) {
  if (markers_) {
    ring_.put_wide(Ring::kInvalidByte | b);
  } else {
    ++invalid;
  }
}

bool ExactHzDecoder::slow_step() {
  for (;;) {
    const int m = in_.get();
    if (m < 0) return false;
    if (m == CR || m == LF) {
      in_hz_ = false;  // a line end closes a span and is kept
      ring_.put_in(m);
      return true;
    }
    if (m >= 0x80) {
      refuse(static_cast<std::uint8_t>(m));  // HZ is 7-bit
    } else if (m == '~') {
      if (!escape()) return false;
    } else if (!in_hz_) {
      ring_.put_in(m);
    } else {
      span_pair(m);
    }
    if (ring_.pending()) return true;
  }
}

// Inside a span: the pair that `m` opens, or `m` alone refused when no
// second byte follows it (what stands there is read again).
void ExactHzDecoder::span_pair(int m) {
  if (!pair_first(m)) {
    refuse(static_cast<std::uint8_t>(m));
    return;
  }
  const int n = in_.get();
  if (n < 0 || !pair_second(n)) {
    if (n >= 0) in_.seek_relative(-1);
    refuse(static_cast<std::uint8_t>(m | 0x80));
    return;
  }
  const std::uint8_t pair[2] = {static_cast<std::uint8_t>(m | 0x80), static_cast<std::uint8_t>(n | 0x80)};
  ring_.put_many(pair, 2);
}

// After a "~": false at the end of the input.
bool ExactHzDecoder::escape() {
  const int n = in_.get();
  if (n < 0) return false;
  if (n == CR || n == LF) {
    // "~" and a line end join the lines.
    if (n == CR) {
      const int x = in_.get();
      if (x >= 0 && x != LF) in_.seek_relative(-1);
    }
    return true;
  }
  if (in_hz_) {
    if (n == '}') in_hz_ = false;
    return true;  // any other byte goes with the "~"
  }
  if (n == '~') {
    ring_.put_in('~');
  } else if (n == '{') {
    in_hz_ = true;
  } else {
    in_.seek_relative(-1);  // "~" alone is dropped; the byte is read again
  }
  return true;
}

}  // namespace yot
