// Where the characters of a decoding form go (UTF-8, GB18030, Big5): each
// one that the output can hold as a GB2312 pair goes into the ring as that
// pair (ASCII as itself), so that every rule of the conversion applies to
// it unchanged. What becomes of any other character is decided here, and
// only here: the Unicode outputs keep it (0x80 in the ring, its code beside
// it); the GB2312 outputs take OpenCC's simplified form of it where that has
// a GB2312 form; else it is written as a marker (error_out, and the strict
// mode, which stops at the marker) or dropped and counted.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "charset/gb2312.h"
#include "charset/simplifier.h"
#include "source/ring.h"

namespace yot {

struct CharPolicy {
  // The output holds every character (UTF-8, GB18030): its pairs read as
  // GB18030 reads them, A1 A4 as U+00B7 and A1 AA as U+2014.
  bool keep = false;
  // A marker in the place of what cannot be held.
  bool markers = false;
  // Traditional characters simplified (null: not).
  Simplifier* simplifier = nullptr;
};

class Delivery {
 public:
  Delivery(Ring& ring, const CharPolicy& policy) : ring_(ring), policy_(policy) {
    if (policy.keep || policy.markers) ring.keep_wide();
  }

  // The pair that stands for `cp` (80 or above) in this run, 0 when none:
  // its GB2312 pair, unless the output would read that pair back as
  // another character (U+30FB and U+2015 keep their own codes where every
  // character is kept).
  std::uint16_t pair_of(std::uint32_t cp) const {
    if (policy_.keep && (cp == 0x30FB || cp == 0x2015)) return 0;
    return unicode_to_gb(cp);
  }
  // The pair of a character that the ring may take straight; false while a
  // phrase is being gathered for simplification.
  bool direct() const { return held_ == 0; }

  // One character, any code.
  void put(std::uint32_t cp) {
    if (held_ > 0) {
      hold(cp);
    } else if (cp < 0x80) {
      ring_.put_in(static_cast<int>(cp));
      ++made_;
    } else if (const std::uint16_t pair = pair_of(cp); pair != 0) {
      put_pair(pair);
    } else {
      other(cp);
    }
  }
  // A byte that begins no valid sequence.
  void invalid(std::uint8_t b);
  // The end of the input: a phrase still gathered goes out.
  void finish() {
    if (held_ > 0) resolve();
  }

  // Bytes put into the ring so far (a decoder keeps each step within the ring's headroom).
  std::size_t made() const { return made_; }
  // The most one phrase puts into the ring at once.
  static constexpr std::size_t kMostAtOnce = 2 * 32;

  // What was dropped, and what was simplified.
  unsigned long missing = 0;
  unsigned long invalid_bytes = 0;
  unsigned long simplified = 0;

 private:
  static constexpr std::size_t kMostHeld = 32;  // characters of one phrase
  static constexpr std::size_t kContext = 8;    // characters before it, as context

  void put_pair(std::uint16_t pair) {
    ring_.put_in(pair >> 8);
    ring_.put_in(pair & 0xFF);
    made_ += 2;
  }
  void other(std::uint32_t cp);
  void refuse(std::uint32_t cp);
  void hold(std::uint32_t cp);
  void resolve();
  std::size_t context(std::uint32_t* out) const;

  Ring& ring_;
  const CharPolicy policy_;
  std::size_t made_ = 0;
  std::uint32_t phrase_[kContext + kMostHeld] = {};
  std::size_t before_ = 0;  // characters of context at the phrase's start
  std::size_t held_ = 0;
  std::u32string simple_;
};

}  // namespace yot
