// Codes shared by every subsystem: input kinds, output modes, item classes.
#pragma once
#include <cstdint>

namespace yot {

// Input kind `in_state`.
enum : std::uint8_t {
  IN_NONE = 0,
  IN_GB = 1,
  IN_HZ = 2,
  IN_UUE = 3,
  IN_UUE_NEXT = 4,
  IN_BINARY = 5,
  IN_UTF8 = 6,
  IN_GB18030 = 7,
  IN_BIG5 = 8,
  IN_MAIL = 9,
};

// Output mode `state`.
enum : std::uint8_t {
  OUT_UUE_GB = 1,
  OUT_GB = 2,
  OUT_UUE_GB_FULL = 3,
  OUT_GB_FULL = 4,
  OUT_HZ_GB = 5,
  OUT_HZ_ASCII = 6,
  OUT_UUENCODE = 7,
  OUT_UUDECODE = 8,
  OUT_UTF8 = 9,
  OUT_GB18030 = 10,
};

// Class of the last item written, `last`.
enum : std::uint8_t {
  LAST_GB = 1,
  LAST_DIGIT = 2,
  LAST_LETTER = 3,
  LAST_PUNCT = 4,
  LAST_SPACE = 6,
};

}  // namespace yot
