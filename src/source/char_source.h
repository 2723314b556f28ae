// The character source: delivers the input one character at a time with
// look-ahead and push-back, whatever its form. Plain text is read straight
// from the stream; a decoding form fills the ring, so that stepping back
// re-delivers decoded characters without decoding them again.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/in_stream.h"
#include "source/input_form.h"
#include "source/ring.h"

namespace yot {

class CharSource {
 public:
  // Start of a run: the characters of `in` come through `form`.
  void start(InStream& in, InputForm& form) {
    in_ = &in;
    form_ = &form;
    direct_ = form.reads_in_place();
    ring.clear();
    taken_ = 0;
  }

  int get_one() {
    if (direct_) return in_->get();
    ++taken_;
    if (ring.pending()) return ring.get_in();
    if (form_->decode()) return ring.get_in();
    --taken_;
    return -1;
  }

  void seek_back(std::size_t c) {
    if (c == 0) return;
    if (direct_) {
      in_->seek_relative(-static_cast<std::int64_t>(c));
      return;
    }
    taken_ -= c;
    ring.step_back(c);
  }

  // The characters taken so far (and not stepped back over).
  std::uint64_t taken() const { return direct_ ? static_cast<std::uint64_t>(in_->tell()) : taken_; }

  // Characters ready to be read without decoding, in one piece: the stream's
  // buffer for plain text, else the pending part of the ring. skip(k) takes
  // k of them exactly as k calls of get_one would.
  const std::uint8_t* peek(std::size_t& n) { return direct_ ? in_->peek(n) : ring.peek(n); }
  // The codes beside the characters that peek shows (see Ring::put_wide), null when none are kept.
  const std::uint32_t* peek_wide() const {
    return direct_ || ring.wide.empty() ? nullptr : ring.wide.data() + ring.current;
  }
  void skip(std::size_t k) {
    if (direct_) {
      in_->skip(k);
    } else {
      taken_ += k;
      ring.skip(k);
    }
  }

  // Decodes the next characters into the ring when none wait there (peek
  // then shows them); false when there are none: at the end of the input,
  // and always for plain text, whose peek shows the stream itself.
  bool fill() { return !direct_ && (ring.pending() || form_->decode()); }

  // Makes room for stepping back over `n` characters already delivered
  // (a look-ahead of any length must leave the input exactly where it was).
  void reserve_back(std::size_t n) {
    if (!direct_) ring.reserve_back(n);  // plain text steps back on the stream itself
  }

  // Decoded bytes straight into `out`, for loops that take every byte as it
  // comes (see InputForm::decode_block).
  std::size_t decode_block(std::uint8_t* out, std::size_t room) {
    return direct_ || ring.pending() ? 0 : form_->decode_block(out, room);
  }

  // The code beside the character taken last (see Ring::put_wide), 0 when none.
  std::uint32_t last_wide() const { return direct_ ? 0 : ring.last_wide(); }

  Ring ring;

 private:
  InStream* in_ = nullptr;
  InputForm* form_ = nullptr;
  bool direct_ = true;
  std::uint64_t taken_ = 0;
};

}  // namespace yot
