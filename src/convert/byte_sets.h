// Byte sets that more than one of the conversion's steps reads.
#pragma once
#include <array>

namespace yot {

// Bytes after a blank that go on with the run or end it unwritten.
inline constexpr auto kEndsOrGoesOn = [] {
  std::array<bool, 256> t{};
  for (int c : {0x20, 0x09, 0xA1, 0x0A, 0x0D, 0x0C}) t[c] = true;
  return t;
}();

}  // namespace yot
