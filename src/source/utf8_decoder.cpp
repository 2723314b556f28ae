#include "source/utf8_decoder.h"

#include <array>

#include "charset/gb2312.h"
#include "charset/utf8.h"

namespace yot {

bool Utf8Decoder::decode() {
  if (!started_) skip_byte_order_mark();
  decode_stretch();
  if (ring_.pending()) return true;
  return slow_step();
}

void Utf8Decoder::skip_byte_order_mark() {
  started_ = true;
  static constexpr std::uint8_t kMark[3] = {0xEF, 0xBB, 0xBF};
  int matched = 0;
  while (matched < 3 && in_.get() == kMark[matched]) ++matched;
  if (matched < 3) in_.seek(0);
}

// What cannot be delivered as GB2312: 0x80 with its code beside it, or a count.
void Utf8Decoder::refuse(std::uint32_t code) {
  if (markers_) {
    ring_.put_wide(code);
  } else if ((code & Ring::kInvalidByte) != 0) {
    ++invalid;
  } else {
    ++missing;
  }
}

// The GB2312 text of the character `cp` at q: the byte itself, or its pair;
// false when GB2312 lacks it.
bool Utf8Decoder::deliver(std::int32_t cp, std::uint8_t*& q) {
  if (cp < 0x80) {
    *q++ = static_cast<std::uint8_t>(cp);
    return true;
  }
  const std::uint16_t pair = unicode_to_gb(static_cast<std::uint32_t>(cp));
  if (pair == 0) return false;
  q[0] = static_cast<std::uint8_t>(pair >> 8);
  q[1] = static_cast<std::uint8_t>(pair);
  q += 2;
  return true;
}

void Utf8Decoder::decode_stretch() {
  std::array<std::uint8_t, kStretch + 4> made;
  std::uint8_t* const start = made.data();
  std::uint8_t* q = start;
  std::size_t given = 0;  // characters this step put into the ring
  auto flush = [&] {
    const auto k = static_cast<std::size_t>(q - start);
    ring_.put_many(start, k);
    given += k;
    q = start;
  };
  for (;;) {
    std::size_t n = 0;
    const std::uint8_t* const p = in_.peek(n);
    if (n == 0) return;
    std::size_t i = 0;
    bool stop = false;
    while (i < n) {
      if (given + static_cast<std::size_t>(q - start) >= kStretch) {
        stop = true;
        break;
      }
      const std::uint8_t b = p[i];
      if (b < 0x80) {
        *q++ = b;
        ++i;
        continue;
      }
      const int len = utf8_length(b);
      if (len != 0 && i + static_cast<std::size_t>(len) > n) break;  // the sequence goes on past the buffer
      const std::int32_t cp = len == 0 ? -1 : utf8_decode(p + i, len);
      std::uint32_t code = 0;
      if (cp < 0) {
        code = Ring::kInvalidByte | b;  // the lead alone; what follows it is read again
        ++i;
      } else {
        i += static_cast<std::size_t>(len);
        if (deliver(cp, q)) continue;
        code = static_cast<std::uint32_t>(cp);
      }
      flush();
      refuse(code);
      if (markers_) ++given;
    }
    in_.skip(i);
    flush();
    if (stop || i < n) return;
  }
}

bool Utf8Decoder::slow_step() {
  for (;;) {
    const int b = in_.get();
    if (b < 0) return false;
    std::uint8_t seq[4] = {static_cast<std::uint8_t>(b), 0, 0, 0};
    const int len = utf8_length(seq[0]);
    int have = 1;
    while (have < len) {
      const int c = in_.get();
      if (c < 0) break;
      seq[have++] = static_cast<std::uint8_t>(c);
    }
    const std::int32_t cp = len == 0 || have < len ? -1 : utf8_decode(seq, len);
    std::uint8_t made[2];
    std::uint8_t* q = made;
    if (cp < 0) {
      // The lead alone is refused; what followed it is read again.
      in_.seek_relative(-(have - 1));
      refuse(Ring::kInvalidByte | seq[0]);
    } else if (!deliver(cp, q)) {
      refuse(static_cast<std::uint32_t>(cp));
    }
    ring_.put_many(made, static_cast<std::size_t>(q - made));
    if (ring_.pending()) return true;
  }
}

}  // namespace yot
