// An input form: how the bytes of the input become the characters that the
// conversion reads. Each form (plain text, HZ, uuencoded) is one unit behind
// this interface, chosen once per run; the decoding forms put what they
// decode into the push-back ring.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/in_stream.h"
#include "source/ring.h"

namespace yot {

class InputForm {
 public:
  virtual ~InputForm() = default;
  // The characters are the stream's own bytes: the source reads them, and
  // steps back over them, on the stream itself.
  virtual bool reads_in_place() const { return false; }
  // Puts the next characters into the ring; false at the end of the data.
  virtual bool decode() = 0;
  // Decodes straight into `out` (at most `room` bytes, and up to one byte
  // past them) while the ring is empty, as the same number of reads would;
  // 0 when the next characters must come through decode().
  virtual std::size_t decode_block(std::uint8_t* out, std::size_t room) {
    (void)out;
    (void)room;
    return 0;
  }
};

// Plain 8-bit text: every byte of the stream is a character.
class PlainText final : public InputForm {
 public:
  PlainText(InStream& in, Ring& ring) : in_(in), ring_(ring) {}
  bool reads_in_place() const override { return true; }
  bool decode() override {
    const int c = in_.get();
    if (c < 0) return false;
    ring_.put_in(c);
    return true;
  }

 private:
  InStream& in_;
  Ring& ring_;
};

}  // namespace yot
