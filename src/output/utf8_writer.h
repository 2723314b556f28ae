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

  // Only pairs that GB2312 assigns reach a writer.
  void out_pair(std::uint8_t a, std::uint8_t b) {
    std::uint8_t q[4];
    const int n = utf8_encode(gb_to_unicode(a, b), q);
    for (int i = 0; i < n; ++i) plain_.out_one(q[i]);
  }

 private:
  PlainWriter& plain_;
};

}  // namespace yot
