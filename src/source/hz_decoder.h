// The HZ input form: 7-bit HZ text decoded into 8-bit GB text. "~{" and
// "~}" open and close a span, inside which every byte gets its high bit and
// bytes go in pairs (a "~" as the second byte of a pair is that byte); "~"
// before a line end joins the lines; every line end is delivered as
// CR LF. With `fix` a line end inside a span is removed, with `wrap_up`
// wrap_it decides at each line end whether the break stays.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/settings.h"
#include "platform/in_stream.h"
#include "source/input_form.h"
#include "source/ring.h"

namespace yot {

class HzDecoder final : public InputForm {
 public:
  HzDecoder(InStream& in, Ring& ring, const Settings& settings) : in_(in), ring_(ring), settings_(settings) {}

  bool decode() override;
  // The look-ahead at a line end: 0 joins the lines, 1 keeps the break, 2
  // keeps it and the empty line after it.
  int wrap_it();

  // 1 while the decoder is inside a span.
  std::uint8_t in_hz = 0;

 private:
  // The most one step decodes ahead (a line end may add a few): it stays
  // within the ring's headroom, and is long, so that the conversion's fast
  // lane sees long windows.
  static constexpr std::size_t kStretch = 1536;
  static_assert(kStretch + 16 <= Ring::kHeadroom, "a stretch stays within the headroom");

  bool slow_step();
  void decode_stretch();
  void put_line_end();
  bool unread() { return in_.seek_relative(-1); }

  InStream& in_;
  Ring& ring_;
  const Settings& settings_;
  // Inside a span, the first byte of a pair has been delivered: the next byte is its second.
  bool half_ = false;
};

}  // namespace yot
