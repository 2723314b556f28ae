// The UTF-8 writer: ASCII as it is, each GB2312 pair as the UTF-8 form of
// its character, through the plain writer's blocks.
#pragma once
#include <cstdint>

#include "charset/gb2312.h"
#include "charset/utf8.h"
#include "output/plain_writer.h"

namespace yot {

class Utf8Writer {
 public:
  explicit Utf8Writer(PlainWriter& plain) : plain_(plain) {}

  // Only pairs that GB2312 assigns reach a writer; any other has no character to write.
  void out_pair(std::uint8_t a, std::uint8_t b) {
    const std::uint16_t cp = gb_to_unicode(a, b);
    if (cp == 0) return;
    std::uint8_t q[4];
    const int n = utf8_encode(cp, q);
    for (int i = 0; i < n; ++i) plain_.out_one(q[i]);
  }

 private:
  PlainWriter& plain_;
};

}  // namespace yot
