// The UTF-8 input form: each character is delivered as the GB2312 text that
// the same text in GB2312 would be (ASCII as itself, a character as its
// pair), so that every rule of the conversion applies to it unchanged; any
// other character, and a byte that opens no valid sequence, goes where the
// run's Delivery sends it. A byte order mark at the start is dropped.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/in_stream.h"
#include "source/decoded_bytes.h"
#include "source/delivery.h"
#include "source/input_form.h"
#include "source/ring.h"

namespace yot {

// `In`: the bytes' stream, a file's (InStream) or another form's (DecodedBytes).
template <class In>
class Utf8DecoderOf final : public InputForm {
 public:
  Utf8DecoderOf(In& in, Ring& ring, const CharPolicy& policy)
      : in_(in), ring_(ring), delivery_(ring, policy), keep_(policy.keep) {}

  bool decode() override;
  Delivery& delivery() { return delivery_; }

 private:
  // The most one step delivers: it stays within the ring's headroom.
  static constexpr std::size_t kStretch = 1920;
  static_assert(kStretch + 4 + Delivery::kMostAtOnce <= Ring::kHeadroom, "a stretch stays within the headroom");

  void skip_byte_order_mark();
  // Decodes the sequences that lie whole in the stream's buffer.
  void decode_stretch();
  // One sequence read byte by byte, where the buffer ends inside it.
  bool slow_step();
  bool deliver(std::int32_t cp, std::uint8_t*& q);
  void put(const std::uint8_t* start, const std::uint8_t* q, bool in_place);

  In& in_;
  Ring& ring_;
  Delivery delivery_;
  const bool keep_;
  bool started_ = false;
};

using Utf8Decoder = Utf8DecoderOf<InStream>;
extern template class Utf8DecoderOf<InStream>;
extern template class Utf8DecoderOf<DecodedBytes>;

}  // namespace yot
