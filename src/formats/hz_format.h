// HZ as RFC 1843 writes it, with no context rules and no wrapping: GB2312
// characters between "~{" and "~}", a span closed before every ASCII
// character and at the end, "~" written "~~". What Python's hz codec writes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace yot {

class PlainHz {
 public:
  // Appends the HZ of p[0..n) to `out`. Every byte 81-FF leads a pair: one
  // that GB2312 does not assign is dropped whole, a lead before a byte below
  // 80 alone; a lead at the end waits for the next bytes.
  void encode(const std::uint8_t* p, std::size_t n, std::string& out);
  // Closes an open span (a lead still waiting is dropped).
  void close(std::string& out);

 private:
  void ascii(std::uint8_t c, std::string& out);
  int lead_ = -1;
  bool span_ = false;
};

}  // namespace yot
