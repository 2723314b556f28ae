// HZ as RFC 1843 reads it, for the exact conversion: "~~" is "~"; "~" and a
// line end join the lines; outside a span "~" and any other byte drop the
// "~" only; inside a span two bytes 21-7E are a pair (each gets its high
// bit), a line end closes the span and is kept, "~" and any other byte drop
// both, and a byte that opens no pair is dropped alone.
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

  // Bytes dropped: 8-bit bytes (HZ is 7-bit), and bytes of a span that open no pair.
  unsigned long invalid = 0;

 private:
  static constexpr std::size_t kStretch = 1920;
  std::size_t stretch(std::size_t most, std::size_t& put);
  int step();
  int span_pair(int m);
  int escape();
  int refuse(std::uint8_t b);

  InStream& in_;
  Ring& ring_;
  const bool markers_;
  bool in_hz_ = false;
};

}  // namespace yot
