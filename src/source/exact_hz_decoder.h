// HZ as RFC 1843 reads it, for the exact conversion: "~~" is "~"; "~" and a
// line end join the lines; outside a span "~" and any other byte drop the
// "~" only; inside a span every byte gets its high bit, a line end closes
// the span and is kept, and "~" and any other byte drop both.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/in_stream.h"
#include "source/input_form.h"
#include "source/ring.h"

namespace yot {

class ExactHzDecoder final : public InputForm {
 public:
  ExactHzDecoder(InStream& in, Ring& ring, bool markers) : in_(in), ring_(ring), markers_(markers) {
    if (markers) ring.keep_wide();
  }
  bool decode() override;

  // 8-bit bytes dropped (HZ is 7-bit).
  unsigned long invalid = 0;

 private:
  static constexpr std::size_t kStretch = 192;
  // One step, byte by byte; false at the end of the input.
  bool slow_step();
  void refuse(std::uint8_t b);

  InStream& in_;
  Ring& ring_;
  const bool markers_;
  bool in_hz_ = false;
};

}  // namespace yot
