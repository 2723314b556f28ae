// The push-back ring: decoded characters wait here to be delivered, and a
// reader that steps back gets them again, exactly as first delivered,
// without anything being decoded twice.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace yot {

class Ring {
 public:
  static constexpr std::size_t kRingSize = 4096;
  static_assert((kRingSize & (kRingSize - 1)) == 0, "the ring wraps by mask");
  // The most a decoder puts in at one step: what it writes stays within the
  // headroom, so a reader can always step back over the last
  // kRingSize - kHeadroom characters, and over n after reserve_back(n).
  static constexpr std::size_t kHeadroom = 2048;

  Ring() : base(kRingSize, 0) {}

  // Start of a run: the ring is emptied (its slots keep their content).
  void clear() {
    current = 0;
    top = 0;
  }
  bool pending() const { return current != top; }

  void put_in(int c) {
    if (top == base.size()) top = 0;
    base[top++] = static_cast<std::uint8_t>(c);
  }
  std::uint8_t get_in() {
    if (current == base.size()) current = 0;
    return base[current++];
  }
  // The size is a power of two (kRingSize, doubled as it grows): the step
  // back wraps with a mask, the same as modulo the size.
  void step_back(std::size_t c) { current = (current - c) & (base.size() - 1); }

  // The pending characters that lie in one piece; skip(k) takes k of them
  // exactly as k calls of get_in would.
  const std::uint8_t* peek(std::size_t& n) {
    n = 0;
    if (current == top) return nullptr;
    if (current == base.size()) current = 0;
    n = (top > current ? top : base.size()) - current;
    return base.data() + current;
  }
  void skip(std::size_t k) { current += k; }

  // Appends n characters at once.
  void put_many(const std::uint8_t* q, std::size_t n);
  // Room for n characters in one piece before the end of the ring, or null;
  // added(k) then takes k of them as put_in would.
  std::uint8_t* room(std::size_t n) { return top + n <= base.size() ? base.data() + top : nullptr; }
  void added(std::size_t k) { top += k; }

  // Makes room for stepping back over `n` characters already delivered.
  void reserve_back(std::size_t n) {
    if (n + kHeadroom > base.size()) grow(n + kHeadroom);
  }
  // The last character put in and not yet taken, else the last one taken.
  int last_character() {
    if (current != top) return base[top - 1];
    step_back(1);
    return get_in();
  }

  // Codes beyond a byte: a form that cannot deliver a character as GB2312
  // puts 0x80 into the ring and the character's code beside it, for the
  // marker that stands for it. Only such a form keeps this array.
  void keep_wide() { wide.assign(base.size(), 0); }
  // The code of a byte that is no character (rather than of a character).
  static constexpr std::uint32_t kInvalidByte = 0x80000000;
  void put_wide(std::uint32_t code) {
    if (top == base.size()) top = 0;
    wide[top] = code;
    base[top++] = 0x80;
  }
  // The code beside the character taken last, 0 when there is none.
  std::uint32_t last_wide() const {
    if (wide.empty()) return 0;
    return wide[(current == 0 ? base.size() : current) - 1];
  }

  // The slots, and the read and write marks; `max` is base.size().
  std::vector<std::uint8_t> base;
  std::vector<std::uint32_t> wide;
  std::size_t current = 0;
  std::size_t top = 0;

 private:
  void grow(std::size_t need);
};

}  // namespace yot
