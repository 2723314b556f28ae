// The character source: delivers the input one character at a time with
// look-ahead and push-back. Plain text is read straight from the stream; HZ
// text and uuencoded data are decoded on demand into the ring `base`, so that
// stepping back re-delivers decoded characters without decoding them again.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "common/codes.h"
#include "common/settings.h"
#include "platform/in_stream.h"

namespace yot {

// DEC of every character of a uuencoded line, looked up: the grave accent is
// 0, every other character its code minus 0x20, modulo 256.
inline constexpr std::array<std::uint8_t, 256> kDec = [] {
  std::array<std::uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = i == 0x60 ? 0 : static_cast<std::uint8_t>(i - 0x20);
  return t;
}();

// The same values, marked where a character cannot lie inside a line as
// read_line hands it over: the line feed ends it, and in text mode a CR is
// dropped and 0x1A ends the input. The mark lies above every bit a decoded
// byte keeps.
inline constexpr std::uint32_t kLineStop = 0x8000;
inline constexpr std::array<std::uint32_t, 256> kDecMarked = [] {
  std::array<std::uint32_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = kDec[i] | (i == 0x0A || i == 0x0D || i == 0x1A ? kLineStop : 0);
  return t;
}();

class CharSource {
 public:
  static constexpr std::size_t kRingSize = 512;
  static_assert((kRingSize & (kRingSize - 1)) == 0, "the ring wraps by mask");
  using Line = std::array<std::uint8_t, 100>;

  explicit CharSource(const Settings& settings) : base(kRingSize, 0), settings_(settings) {}

  // Start of a run: the ring is emptied (its slots keep their content).
  void reset() {
    current = 0;
    top = 0;
    in_hz = 0;
    uue_ended = false;
    input_closed = false;
    last_line_end = false;
  }

  int get_one() {
    if (in_state == IN_GB) return in_file.get();
    if (current != top) return get_in();
    return in_state == IN_HZ ? hz_step() : uue_step();
  }

  void seek_back(std::size_t c) {
    if (c == 0) return;
    if (in_state == IN_GB) {
      in_file.seek_relative(-static_cast<std::int64_t>(c));
      return;
    }
    // The ring's size is a power of two (kRingSize, doubled as it grows): the
    // step back wraps with a mask, the same as modulo the size.
    current = (current - c) & (base.size() - 1);
  }

  void put_in(int c) {
    if (top == base.size()) top = 0;
    base[top++] = static_cast<std::uint8_t>(c);
  }

  std::uint8_t get_in() {
    if (current == base.size()) current = 0;
    return base[current++];
  }

  // Characters ready to be read without decoding, in one piece: the stream's
  // buffer for plain text, else the pending part of the ring. skip(k) takes
  // k of them exactly as k calls of get_one would.
  const std::uint8_t* peek(std::size_t& n) {
    if (in_state == IN_GB) return in_file.peek(n);
    n = 0;
    if (current == top) return nullptr;
    if (current == base.size()) current = 0;
    n = (top > current ? top : base.size()) - current;
    return base.data() + current;
  }
  void skip(std::size_t k) {
    if (in_state == IN_GB) {
      in_file.skip(k);
    } else {
      current += k;
    }
  }

  // Makes room for stepping back over `n` characters already delivered
  // (a look-ahead of any length must leave the input exactly where it was).
  void reserve_back(std::size_t n) {
    if (in_state == IN_GB) return;  // plain text steps back on the stream itself
    if (n + kHeadroom > base.size()) grow(n + kHeadroom);
  }

  // The uuencoded decoder.
  static constexpr std::uint8_t DEC(std::uint8_t i) { return kDec[i]; }
  static constexpr std::uint8_t kMaxCount = 72;  // the most a 100-character line buffer can carry

  std::uint8_t short_file();
  // The 3 bytes of the group of 4 characters at p (values not reduced to 6
  // bits); kLineStop when one of the characters is marked, else 0.
  static std::uint32_t decode_group(const std::uint8_t* p, std::uint8_t* out) {
    const std::uint32_t w = kDecMarked[p[0]], x = kDecMarked[p[1]], y = kDecMarked[p[2]],
                        z = kDecMarked[p[3]];
    out[0] = static_cast<std::uint8_t>((w << 2) | (x >> 4));
    out[1] = static_cast<std::uint8_t>((x << 4) | (y >> 2));
    out[2] = static_cast<std::uint8_t>((y << 6) | z);
    return (w | x | y | z) & kLineStop;
  }
  void out_three(const std::uint8_t* p, std::uint8_t len);
  // Decodes the line in uue_base into the ring (the run primes the ring so).
  void decode_line(std::uint8_t n);
  // A terminator was met: skips to the "end" line and closes the input there.
  void skip_to_end();
  // Decodes the data lines that lie whole in the stream's buffer and need
  // nothing of what uue_base held before them (exactly the characters their
  // count takes, a line feed, in text mode a CR LF) straight into `out`, leaving the source as
  // reading them one by one would have. Returns the bytes decoded, 0 when the
  // next line must be read line by line (also while the ring holds bytes).
  // Up to one byte past them may be written; `room` of kLineRoom takes a line.
  std::size_t decode_lines(std::uint8_t* out, std::size_t room);
  static constexpr std::size_t kLineRoom = kMaxCount + 1;

  // The HZ decoder's look-ahead at a line end (0 join, 1 keep, 2 keep twice).
  int wrap_it();

  // Continues the data with a following section file; returns the count of
  // its first data line (in uue_base), or 0 when there is none.
  std::function<std::uint8_t()> next_section;

  InStream in_file;
  std::uint8_t in_state = IN_GB;
  std::uint8_t in_hz = 0;
  Line uue_base{};
  bool input_closed = false;  // the uuencoded reader closed the input at "end"
  bool uue_ended = false;
  bool last_line_end = false;  // the last line read began with "end"

  // The ring, its read and write marks; max is base.size().
  std::vector<std::uint8_t> base;
  std::size_t current = 0;
  std::size_t top = 0;

 private:
  static constexpr std::size_t kHeadroom = 256;

  int hz_step();
  int hz_slow_step();
  void decode_stretch();
  void put_line_end();
  void put_many(const std::uint8_t* q, std::size_t n);
  // The most one HZ step decodes ahead (a line end may add a few): what it
  // writes stays within the headroom, so a reader can always step back over
  // the last kRingSize - kHeadroom characters, and over n after reserve_back(n).
  static constexpr std::size_t kStretch = 192;
  static_assert(kStretch + 16 <= kHeadroom, "a stretch stays within the headroom");
  int uue_step();
  int previous_char();
  bool unread() { return in_file.seek_relative(-1); }
  void grow(std::size_t need);
  std::uint8_t end_of_data(bool may_continue);
  // Leaves uue_base as read_line leaves it after this line.
  void keep_line(const std::uint8_t* line, std::size_t len);

  const Settings& settings_;
};

}  // namespace yot
