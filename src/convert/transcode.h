// The exact conversion of GB18030 (GBK) or Big5 text into UTF-8, straight
// from the stream into the output: the same bytes as the conversion through
// the character source writes when nothing is marked (every character in its
// UTF-8 form, bytes 01-7F as they are, a byte that begins no sequence and a
// NUL dropped and counted), without the source's ring between the two.
#pragma once
#include <cstdint>

#include "platform/in_stream.h"
#include "platform/out_stream.h"

namespace yot {

enum class Reading : std::uint8_t { kGb18030, kBig5 };

// Converts the whole stream; returns the bytes dropped.
unsigned long transcode_to_utf8(InStream& in, OutStream& out, Reading reading);

}  // namespace yot
