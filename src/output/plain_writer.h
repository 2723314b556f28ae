// The plain writer: bytes as they are, gathered in blocks of 80.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/out_stream.h"

namespace yot {

class PlainWriter {
 public:
  explicit PlainWriter(OutStream& out) : out_file_(out) {}

  // The block is written when a byte arrives at a full block.
  void out_one(std::uint8_t c) {
    if (line_count >= 80) write_buf();
    buf[line_count++] = c;
  }
  // The end of the output: what the block holds is written.
  void finish() { write_buf(); }

 private:
  void write_buf() {
    out_file_.write(buf, line_count);
    line_count = 0;
  }

  OutStream& out_file_;
  std::uint8_t buf[80] = {};
  std::size_t line_count = 0;
};

}  // namespace yot
