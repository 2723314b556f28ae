// The UTF-8 input form: each character is delivered as the GB2312 text that
// the same text in GB2312 would be (ASCII as itself, a character as its
// pair), so that every rule of the conversion applies to it unchanged. A
// character that GB2312 lacks, or a byte that opens no valid sequence, is
// dropped and counted; with markers it is delivered as 0x80, its code
// beside it in the ring. A byte order mark at the start is dropped.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/in_stream.h"
#include "source/input_form.h"
#include "source/ring.h"

namespace yot {

class Utf8Decoder final : public InputForm {
 public:
  Utf8Decoder(InStream& in, Ring& ring, bool markers) : in_(in), ring_(ring), markers_(markers) {
    if (markers) ring.keep_wide();
  }

  bool decode() override;

  // Characters without a GB2312 form, and bytes that open no valid sequence, dropped.
  unsigned long missing = 0;
  unsigned long invalid = 0;

 private:
  // The most one step delivers: it stays within the ring's headroom.
  static constexpr std::size_t kStretch = 1920;
  static_assert(kStretch + 4 <= Ring::kHeadroom, "a stretch stays within the headroom");

  void skip_byte_order_mark();
  // Decodes the sequences that lie whole in the stream's buffer.
  void decode_stretch();
  // One sequence read byte by byte, where the buffer ends inside it.
  bool slow_step();
  bool deliver(std::int32_t cp, std::uint8_t*& q);
  void put(const std::uint8_t* start, const std::uint8_t* q, bool in_place);
  void refuse(std::uint32_t code);

  InStream& in_;
  Ring& ring_;
  const bool markers_;
  bool started_ = false;
};

}  // namespace yot
