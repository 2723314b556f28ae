#include "source/delivery.h"

namespace yot {
namespace {

// Characters that may stand in a phrase of OpenCC's: the CJK blocks and
// everything after them.
constexpr bool in_phrase(std::uint32_t cp) { return cp >= 0x2E80; }

}  // namespace

void Delivery::invalid(std::uint8_t b) {
  if (held_ > 0) resolve();
  if (policy_.markers) {
    ring_.put_wide(Ring::kInvalidByte | b);
    ++made_;
  } else {
    ++invalid_bytes;
  }
}

// A character without a pair: kept, or the start of a phrase to simplify, or refused.
void Delivery::other(std::uint32_t cp) {
  if (policy_.keep) {
    ring_.put_wide(cp);
    ++made_;
    return;
  }
  if (policy_.simplifier != nullptr && in_phrase(cp) && policy_.simplifier->usable()) {
    before_ = context(phrase_);
    phrase_[before_] = cp;
    held_ = 1;
    return;
  }
  refuse(cp);
}

void Delivery::refuse(std::uint32_t cp) {
  if (policy_.markers) {
    ring_.put_wide(cp);
    ++made_;
  } else {
    ++missing;
  }
}

// The phrase goes on to the first character that no phrase holds, or to its length.
void Delivery::hold(std::uint32_t cp) {
  if (!in_phrase(cp)) {
    resolve();
    put(cp);
    return;
  }
  phrase_[before_ + held_++] = cp;
  if (held_ == kMostHeld) resolve();
}

// The phrase simplified with its context; only its characters without a
// pair take their simplified forms, and only forms with a pair. When the
// simplified phrase is not as long as the phrase, each character is
// simplified alone.
void Delivery::resolve() {
  const std::size_t n = before_ + held_;
  const bool whole = policy_.simplifier->convert(phrase_, n, simple_) && simple_.size() == n;
  for (std::size_t i = before_; i < n; ++i) {
    const std::uint32_t cp = phrase_[i];
    if (const std::uint16_t pair = pair_of(cp); pair != 0) {
      put_pair(pair);
      continue;
    }
    std::uint32_t simple = 0;
    if (whole) {
      simple = simple_[i];
    } else if (policy_.simplifier->convert(&cp, 1, simple_) && simple_.size() == 1) {
      simple = simple_[0];
    }
    const std::uint16_t pair = simple >= 0x80 ? pair_of(simple) : 0;
    if (pair != 0) {
      put_pair(pair);
      ++simplified;
    } else {
      refuse(cp);
    }
  }
  held_ = 0;
  before_ = 0;
}

// The characters just put into the ring, as far back as they are pairs in
// one piece (at most kContext): the phrase's context. Every byte A1 or above
// in the ring belongs to a pair, so the pairs line up from the last byte.
std::size_t Delivery::context(std::uint32_t* out) const {
  std::uint32_t back[kContext];
  std::size_t n = 0;
  const std::uint8_t* base = ring_.base.data();
  for (std::size_t t = ring_.top; n < kContext && t >= 2 && base[t - 1] >= 0xA1 && base[t - 2] >= 0xA1; t -= 2)
    back[n++] = gb_to_unicode(base[t - 2], base[t - 1]);
  for (std::size_t i = 0; i < n; ++i) out[i] = back[n - 1 - i];
  return n;
}

}  // namespace yot
