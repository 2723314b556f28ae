/*
 * Decodes a base64 block into the ring, one piece of a line at a time. find_data comes first and
 * places the input after the begin line; each decode then reads until the ring's top moves or the
 * block ends. An unfinished group carries over between pieces and calls.
 */
#include "source/base64_decoder.h"

namespace yot {

bool Base64Decoder::find_data() {
  std::string begin_line;
  if (!find_base64(in_, &begin_line)) {
    ended_ = true;
    return false;
  }
  file_mode = begin_mode(begin_line);
  return true;
}

bool Base64Decoder::decode() {
  while (!ended_) {
    const std::size_t len = in_.read_line(piece_.data());
    if (len == 0) {
      fail();  // the end of the input before "===="
      return false;
    }
    const bool starts = line_start_;
    // A piece without a line feed leaves its line open, so the next piece cannot be the end line.
    line_start_ = piece_[len - 1] == 0x0A;
    if (starts && is_base64_end(piece_.data(), len)) {
      ended_ = true;
      if (have_ != 0) missing_end = true;  // a group left unfinished
      return false;
    }
    const std::size_t before = ring_.top;
    if (!take(piece_.data(), line_start_ ? len - 1 : len)) {
      fail();
      return false;
    }
    if (ring_.top != before) return true;
  }
  return false;
}

bool Base64Decoder::take(const std::uint8_t* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t c = p[i];
    // After a padded group only "=" passes here; a group starting with it is refused below or
    // stays unfinished.
    if (c != '=' && (kBase64[c] >= 64 || padded_)) return false;
    group_[have_++] = c;
    if (have_ < 4) continue;
    have_ = 0;
    // "=" pads the last group only: "xx==" holds one byte, "xxx=" two.
    const int pads = (group_[3] == '=') + (group_[2] == '=');
    if (group_[0] == '=' || group_[1] == '=' || (group_[2] == '=' && group_[3] != '=')) return false;
    const std::uint32_t v = (std::uint32_t{kBase64[group_[0]]} << 18) | (std::uint32_t{kBase64[group_[1]]} << 12) |
                            (pads < 2 ? std::uint32_t{kBase64[group_[2]]} << 6 : 0) |
                            (pads < 1 ? std::uint32_t{kBase64[group_[3]]} : 0);
    // "TWE=" gives v = 0x4D6100: 0x4D and 0x61 go in, the low byte is dropped.
    ring_.put_in(static_cast<int>(v >> 16));
    if (pads < 2) ring_.put_in(static_cast<int>((v >> 8) & 0xFF));
    if (pads < 1) ring_.put_in(static_cast<int>(v & 0xFF));
    padded_ = pads > 0;
  }
  return true;
}

}  // namespace yot
