// The input forms of the multi-byte Chinese encodings, GB18030 (GBK is its
// two-byte part) and Big5 (code page 950): one decoder over the rules of
// each. ASCII and the characters with a GB2312 pair go straight into the
// ring in runs; each other sequence is read alone and its character handed
// to the run's Delivery. A byte that begins no sequence is invalid alone
// (what follows it is read again); a well-formed code that the encoding
// leaves unassigned is one invalid unit.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "charset/big5.h"
#include "charset/gb18030.h"
#include "charset/gb2312.h"
#include "kernels/gb_block.h"
#include "platform/in_stream.h"
#include "source/decoded_bytes.h"
#include "source/delivery.h"
#include "source/input_form.h"
#include "source/ring.h"

namespace yot {

// A sequence that is no character.
constexpr std::uint32_t kNoCharacter = 0xFFFFFFFF;

// parse: one sequence at p (n bytes at hand): its length, and its code
// point in `cp` (kNoCharacter: a lead alone, or a well-formed code that is
// not assigned); 0 when more bytes than n are needed to tell.
//
// The first byte, as both encodings read it: ASCII is itself, 80 and FF
// begin nothing; for a lead, 0 (its length is to be told by what follows).
inline std::size_t first_byte(std::uint8_t b, std::uint32_t& cp) {
  cp = b < 0x80 ? b : kNoCharacter;
  return b < 0x80 || b == 0x80 || b == 0xFF ? 1 : 0;
}

struct Gb18030Code {
  static constexpr std::size_t kLongest = 4;
  static std::size_t parse(const std::uint8_t* p, std::size_t n, std::uint32_t& cp) {
    const std::uint8_t b = p[0];
    if (first_byte(b, cp) != 0) return 1;
    if (n < 2) return 0;
    const std::uint8_t t = p[1];
    if ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFE)) {
      cp = gb18030_two(b, t);
      if (cp == 0) cp = kNoCharacter;
      return 2;
    }
    if (t < 0x30 || t > 0x39) return 1;
    if (n < 3) return 0;
    if (p[2] < 0x81 || p[2] > 0xFE) return 1;
    if (n < 4) return 0;
    if (p[3] < 0x30 || p[3] > 0x39) return 1;
    cp = gb18030_four(p);
    if (cp == 0) cp = kNoCharacter;
    return 4;
  }
  // The GB2312 pairs, which GB18030 gives the same characters (A1 A4 and
  // A1 AA as U+00B7 and U+2014, the codes that stand for those pairs
  // wherever every character is kept), pass as they are: up to eight at once.
  static std::size_t pairs(const std::uint8_t* p, std::size_t n, std::uint8_t* q, std::size_t room,
                           std::size_t& made, const Delivery&) {
    std::size_t i = 0;
    while (i + 16 <= n && made + 16 <= room) {
      const std::size_t k = kernels::pairs_assigned(p + i);
      if (k == 0) break;
      std::memcpy(q + made, p + i, 2 * k);
      i += 2 * k;
      made += 2 * k;
      if (k < 8) break;
    }
    while (i + 2 <= n && made + 2 <= room && p[i] >= 0xA1 && gb_assigned(p[i], p[i + 1])) {
      q[made] = p[i];
      q[made + 1] = p[i + 1];
      i += 2;
      made += 2;
    }
    return i;
  }
};

struct Big5Code {
  static constexpr std::size_t kLongest = 2;
  static std::size_t parse(const std::uint8_t* p, std::size_t n, std::uint32_t& cp) {
    const std::uint8_t b = p[0];
    if (first_byte(b, cp) != 0) return 1;
    if (n < 2) return 0;
    const std::uint8_t t = p[1];
    if ((t >= 0x40 && t <= 0x7E) || (t >= 0xA1 && t <= 0xFE)) {
      cp = big5_pair(b, t);
      if (cp == 0) cp = kNoCharacter;
      return 2;
    }
    return 1;
  }
  // The pairs whose characters GB2312 has, as their GB2312 pairs.
  static std::size_t pairs(const std::uint8_t* p, std::size_t n, std::uint8_t* q, std::size_t room,
                           std::size_t& made, const Delivery& delivery) {
    std::size_t i = 0;
    while (i + 2 <= n && made + 2 <= room && p[i] >= 0x81) {
      const std::uint8_t t = p[i + 1];
      if (!((t >= 0x40 && t <= 0x7E) || (t >= 0xA1 && t <= 0xFE))) break;
      const std::uint32_t cp = big5_pair(p[i], t);
      const std::uint16_t pair = cp < 0x80 ? 0 : delivery.pair_of(cp);
      if (pair == 0) break;
      q[made] = static_cast<std::uint8_t>(pair >> 8);
      q[made + 1] = static_cast<std::uint8_t>(pair);
      i += 2;
      made += 2;
    }
    return i;
  }
};

// `In`: the bytes' stream, a file's (InStream) or another form's (DecodedBytes).
template <class Code, class In = InStream>
class CodeDecoder final : public InputForm {
 public:
  CodeDecoder(In& in, Ring& ring, const CharPolicy& policy)
      : in_(in), ring_(ring), delivery_(ring, policy) {}

  bool decode() override {
    decode_stretch();
    if (ring_.pending()) return true;
    if (slow_step()) return true;
    delivery_.finish();
    return ring_.pending();
  }
  Delivery& delivery() { return delivery_; }

 private:
  // The most one step delivers: it stays within the ring's headroom.
  static constexpr std::size_t kStretch = 1920;
  static_assert(kStretch + 8 + Delivery::kMostAtOnce <= Ring::kHeadroom, "a stretch stays within the headroom");

  // ASCII and the pairs that go straight into the ring, from p into q (at
  // most `room` bytes); the bytes read, `made` the bytes written.
  std::size_t common(const std::uint8_t* p, std::size_t n, std::uint8_t* q, std::size_t room, std::size_t& made) {
    std::size_t i = 0;
    made = 0;
    while (i < n && made < room) {
      if (p[i] < 0x80) {
        std::uint64_t w;
        while (i + 8 <= n && made + 8 <= room && (std::memcpy(&w, p + i, 8), (w & 0x8080808080808080u) == 0)) {
          std::memcpy(q + made, &w, 8);
          i += 8;
          made += 8;
        }
        while (i < n && p[i] < 0x80 && made < room) q[made++] = p[i++];
        continue;
      }
      const std::size_t k = Code::pairs(p + i, n - i, q, room, made, delivery_);
      if (k == 0) break;
      i += k;
    }
    return i;
  }

  // The sequences that lie whole in the stream's buffer, up to one that the
  // buffer's end cuts.
  void decode_stretch() {
    std::uint8_t made_here[kStretch + 8];
    std::size_t given = 0;
    for (;;) {
      std::size_t n = 0;
      const std::uint8_t* const p = in_.peek(n);
      if (n == 0) return;
      std::uint8_t* const room = ring_.room(kStretch - given + 8);
      std::uint8_t* const start = room ? room : made_here;
      std::size_t k = 0;
      std::size_t i = delivery_.direct() ? common(p, n, start, kStretch - given, k) : 0;
      put(start, k, room != nullptr);
      given += k;
      bool past_end = false;
      if (i < n && given < kStretch) {
        // One sequence of another kind, through the Delivery.
        std::uint32_t cp = kNoCharacter;
        const std::size_t len = Code::parse(p + i, n - i, cp);
        if (len == 0) {
          past_end = true;  // it goes on past the buffer: read byte by byte
        } else {
          const std::size_t before = delivery_.made();
          take(p + i, cp);
          given += delivery_.made() - before;
          i += len;
        }
      }
      in_.skip(i);
      if (given >= kStretch || past_end) return;
    }
  }

  // One sequence, read byte by byte where the buffer's end cuts it.
  bool slow_step() {
    for (;;) {
      std::uint8_t seq[Code::kLongest] = {};
      std::size_t have = 0, len = 0;
      std::uint32_t cp = kNoCharacter;
      for (;;) {
        const int c = in_.get();
        if (c < 0) break;
        seq[have++] = static_cast<std::uint8_t>(c);
        len = Code::parse(seq, have, cp);
        if (len != 0 || have == Code::kLongest) break;
      }
      if (have == 0) return false;
      if (len == 0) len = 1;  // cut by the end of the input: the lead alone is invalid
      take(seq, cp);
      if (have > len) in_.seek_relative(-static_cast<std::int64_t>(have - len));
      if (ring_.pending()) return true;
    }
  }

  // A sequence at p, its character cp.
  void take(const std::uint8_t* p, std::uint32_t cp) {
    if (cp == kNoCharacter) {
      delivery_.invalid(p[0]);
    } else {
      delivery_.put(cp);
    }
  }

  void put(const std::uint8_t* start, std::size_t k, bool in_place) {
    if (in_place) {
      ring_.added(k);
    } else {
      ring_.put_many(start, k);
    }
  }

  In& in_;
  Ring& ring_;
  Delivery delivery_;
};

using Gb18030Decoder = CodeDecoder<Gb18030Code>;
using Big5Decoder = CodeDecoder<Big5Code>;

}  // namespace yot
