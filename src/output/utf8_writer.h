// The UTF-8 writer: ASCII as it is, each GB2312 pair as the UTF-8 form of
// its character, and a character that GB2312 lacks by its code, through the
// plain writer's blocks. The pairs of a text read from Unicode or GB18030
// are read as GB18030 reads them: A1 A4 is U+00B7 and A1 AA U+2014 there,
// U+30FB and U+2015 in GB2312.
#pragma once
#include <cstdint>

#include "charset/gb2312.h"
#include "charset/utf8.h"
#include "output/plain_writer.h"

namespace yot {

// The character of the GB2312 pair a b, read as GB18030 reads it with `gb18030`.
inline std::uint16_t pair_character(std::uint8_t a, std::uint8_t b, bool gb18030) {
  if (gb18030 && a == 0xA1 && (b == 0xA4 || b == 0xAA)) return b == 0xA4 ? 0x00B7 : 0x2014;
  return gb_to_unicode(a, b);
}

class Utf8Writer {
 public:
  explicit Utf8Writer(PlainWriter& plain) : plain_(plain) {}

  // The pairs are read as GB18030 reads them.
  void read_pairs_as_gb18030(bool on) { gb18030_ = on; }
  bool pairs_as_gb18030() const { return gb18030_; }

  // Only pairs that GB2312 assigns reach a writer; any other has no character to write.
  void out_pair(std::uint8_t a, std::uint8_t b) {
    const std::uint16_t cp = pair_character(a, b, gb18030_);
    if (cp != 0) out_code(cp);
  }
  void out_code(std::uint32_t cp) {
    std::uint8_t q[4];
    const int n = utf8_encode(cp, q);
    for (int i = 0; i < n; ++i) plain_.out_one(q[i]);
  }

 private:
  PlainWriter& plain_;
  bool gb18030_ = false;
};

}  // namespace yot
