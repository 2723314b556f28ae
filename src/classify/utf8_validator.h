// The UTF-8 test of classification: valid UTF-8 as RFC 3629 defines it
// (charset/utf8.h), judged 64 bytes at a time by the byte-class kernel.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "charset/utf8.h"
#include "kernels/utf8.h"

namespace yot {

// Whether a stream of bytes, given in pieces of any size, is valid UTF-8 and
// holds a sequence of more than one byte. It looks at 64 bytes at a time:
// every continuation byte must be one that a lead byte before it asks for,
// and every byte a lead asks for a continuation byte.
class Utf8Validator {
 public:
  // Stops looking once the bytes are known to be no UTF-8.
  void add(const std::uint8_t* p, std::size_t n) {
    if (!valid_) return;
    if (held_ > 0) {
      const std::size_t k = std::min(n, sizeof tail_ - held_);
      std::memcpy(tail_ + held_, p, k);
      held_ += k;
      p += k;
      n -= k;
      if (held_ < sizeof tail_) return;
      block(tail_);
      held_ = 0;
    }
    for (; n >= 64; p += 64, n -= 64) {
      block(p);
      if (!valid_) return;
    }
    std::memcpy(tail_, p, n);
    held_ = n;
  }
  bool valid() const { return valid_; }
  // Valid to its end (no sequence cut short) with at least one multi-byte sequence.
  bool is_utf8() {
    if (held_ > 0) {
      std::memset(tail_ + held_, 0, sizeof tail_ - held_);  // NUL bytes close no sequence
      block(tail_);
      held_ = 0;
    }
    return valid_ && wanted_ == 0 && multibyte_;
  }

 private:
  void block(const std::uint8_t* p) {
    const kernels::Utf8Classes c = kernels::utf8_classes(p);
    // The bytes that a lead asks to be continuation bytes: 1, 2 or 3 after it.
    const std::uint64_t wanted = (c.lead << 1) | (c.lead3 << 2) | (c.lead4 << 3) | wanted_;
    wanted_ = (c.lead >> 63) | (c.lead3 >> 62) | (c.lead4 >> 61);
    valid_ = valid_ && wanted == c.cont;
    multibyte_ = multibyte_ || c.lead != 0;
    if (c.rare != 0 || last_ != 0) rare(p, c.cont);
  }

  // Bytes in no sequence, and a second byte outside the range its lead
  // allows (E0 A0-BF, ED 80-9F, F0 90-BF, F4 80-8F).
  void rare(const std::uint8_t* p, std::uint64_t cont) {
    const kernels::Utf8RareClasses r = kernels::utf8_rare_classes(p);
    const std::uint64_t after_e0 = (r.e0 << 1) | (last_ & 1), after_ed = (r.ed << 1) | (last_ >> 1 & 1);
    const std::uint64_t after_f0 = (r.f0 << 1) | (last_ >> 2 & 1), after_f4 = (r.f4 << 1) | (last_ >> 3 & 1);
    last_ = (r.e0 >> 63) | (r.ed >> 63) << 1 | (r.f0 >> 63) << 2 | (r.f4 >> 63) << 3;
    const std::uint64_t out_of_range = (after_e0 & r.below_a0) | (after_ed & cont & ~r.below_a0) |
                                       (after_f0 & r.below_90) | (after_f4 & cont & ~r.below_90);
    valid_ = valid_ && r.bad == 0 && out_of_range == 0;
  }

  std::uint8_t tail_[64] = {};
  std::size_t held_ = 0;
  std::uint64_t wanted_ = 0;  // continuation bytes asked for at the start of the next block
  std::uint64_t last_ = 0;    // the last byte was E0, ED, F0, F4 (bits 0-3)
  bool valid_ = true;
  bool multibyte_ = false;
};

// The same bytes read one sequence after another, for a report of what the
// validator found (never on the way of a conversion): the multi-byte
// sequences, and the offset of the first byte that is no UTF-8 (a byte in no
// sequence, a stray continuation byte, the byte where a sequence breaks or
// its second byte leaves the range its lead allows; the length of the bytes
// when their end cuts a sequence), or -1. Valid to the end with a sequence
// of more than one byte exactly when the validator says is_utf8().
class Utf8Reading {
 public:
  void add(const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n && invalid_at_ < 0; ++i) step(p[i]);
  }
  // The end of the bytes.
  void end() {
    if (invalid_at_ < 0 && wanted_ > 0) invalid_at_ = static_cast<std::int64_t>(offset_);
    wanted_ = 0;
  }
  std::uint64_t sequences() const { return sequences_; }
  std::int64_t invalid_at() const { return invalid_at_; }

 private:
  void step(std::uint8_t b) {
    const std::uint64_t at = offset_++;
    if (wanted_ == 0) {
      if (b < 0x80) return;
      const int n = utf8_length(b);
      if (n == 0) {
        invalid_at_ = static_cast<std::int64_t>(at);
        return;
      }
      ++sequences_;
      lead_ = b;
      wanted_ = n - 1;
      second_ = true;
      return;
    }
    const bool in_range = !second_ || (lead_ == 0xE0   ? b >= 0xA0
                                       : lead_ == 0xED ? b <= 0x9F
                                       : lead_ == 0xF0 ? b >= 0x90
                                       : lead_ == 0xF4 ? b <= 0x8F
                                                       : true);
    if ((b & 0xC0) != 0x80 || !in_range) {
      invalid_at_ = static_cast<std::int64_t>(at);
      return;
    }
    second_ = false;
    --wanted_;
  }

  std::uint64_t offset_ = 0, sequences_ = 0;
  std::int64_t invalid_at_ = -1;
  int wanted_ = 0;  // continuation bytes still to come
  std::uint8_t lead_ = 0;
  bool second_ = false;  // the next byte is the second of its sequence
};

}  // namespace yot
