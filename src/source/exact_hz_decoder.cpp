#include "source/exact_hz_decoder.h"

#include <algorithm>
#include <array>

#include "kernels/hz_plain.h"

namespace yot {
namespace {
constexpr int CR = 0x0D;
constexpr int LF = 0x0A;
}  // namespace

bool ExactHzDecoder::decode() {
  // Plain 7-bit runs a block at a time, up to the next tilde or line end.
  std::array<std::uint8_t, kStretch> made;
  std::size_t n = 0;
  const std::uint8_t* p = in_.peek(n);
  const std::uint8_t set = in_hz_ ? 0x80 : 0x00;
  std::size_t k = 0;
  for (const std::size_t most = std::min(n, made.size()); k < most; ++k) {
    const std::uint8_t b = p[k];
    if (b >= 0x80 || kernels::hz_needs_decision(b)) break;
    made[k] = b | set;
  }
  if (k > 0) {
    ring_.put_many(made.data(), k);
    in_.skip(k);
    return true;
  }
  return slow_step();
}

// HZ is 7-bit: an 8-bit byte is no character.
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
      refuse(static_cast<std::uint8_t>(m));
      if (markers_) return true;
      continue;
    }
    if (m != '~') {
      ring_.put_in(in_hz_ ? (m | 0x80) : m);
      return true;
    }
    const int n = in_.get();
    if (n < 0) return false;
    if (in_hz_) {
      if (n == '}') in_hz_ = false;
      if (n == CR || n == LF) {
        // "~" and a line end join the lines.
        if (n == CR && in_.get() != LF) in_.seek_relative(-1);
      }
      continue;  // any other byte goes with the "~"
    }
    if (n == '~') {
      ring_.put_in('~');
      return true;
    }
    if (n == '{') {
      in_hz_ = true;
    } else if (n == CR) {
      const int x = in_.get();
      if (x >= 0 && x != LF) in_.seek_relative(-1);
    } else if (n != LF) {
      in_.seek_relative(-1);  // "~" alone is dropped; the byte is read again
    }
  }
}

}  // namespace yot
