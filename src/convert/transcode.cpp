#include "convert/transcode.h"

#include <bit>
#include <cstring>
#include <memory>

#include "charset/big5.h"
#include "charset/gb18030.h"
#include "charset/utf8.h"
#include "source/code_decoder.h"

namespace yot {
namespace {

constexpr std::uint32_t kLong = 0xFF000000u;  // a form of four bytes: made when met

// The UTF-8 form of every two-byte code of the reading, by the lead's low
// seven bits and the second byte: its bytes in the low three bytes, their
// number in the top one (kLong: four bytes); 0 for none.
const std::uint32_t* forms(Reading reading) {
  static const auto make = [](Reading r) {
    auto t = std::make_unique<std::uint32_t[]>(128 * 256);
    for (unsigned a = 0x81; a <= 0xFE; ++a) {
      for (unsigned b = 0x40; b <= 0xFE; ++b) {
        const auto lead = static_cast<std::uint8_t>(a), trail = static_cast<std::uint8_t>(b);
        std::uint32_t cp = 0;
        if (r == Reading::kGb18030) {
          cp = gb18030_two(lead, trail);
        } else if (trail <= 0x7E || trail >= 0xA1) {
          cp = big5_pair(lead, trail);
        }
        std::uint8_t q[4] = {};
        const int n = cp == 0 ? 0 : utf8_encode(cp, q);
        t[(a & 0x7F) << 8 | b] = n == 4 ? kLong : static_cast<std::uint32_t>(n) << 24 | q[2] << 16 | q[1] << 8 | q[0];
      }
    }
    return t;
  };
  if (reading == Reading::kBig5) {
    static const auto big5 = make(Reading::kBig5);
    return big5.get();
  }
  static const auto gb18030 = make(Reading::kGb18030);
  return gb18030.get();
}

constexpr std::uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;

class Transcoder {
 public:
  Transcoder(OutStream& out, Reading reading)
      : out_(out), reading_(reading), forms_(forms(reading)), buf_(std::make_unique<std::uint8_t[]>(kBlock)) {}

  // The sequences that lie whole at p (n bytes); the bytes taken.
  std::size_t run(const std::uint8_t* p, std::size_t n) {
    if (n < 8) return 0;
    // (In locals: the bytes written may alias any member.)
    const std::uint32_t* const forms = forms_;
    const std::uint8_t* s = p;
    const std::uint8_t* const end = p + n - 7;  // eight bytes readable from s
    while (s < end) {
      if (fill_ + 64 > kBlock) flush();
      std::uint8_t* q = buf_.get() + fill_;
      std::uint8_t* const stop = buf_.get() + kBlock - 16;
      while (s < end && q < stop) {
        // Without a branch between the two: a pair's form, or the ASCII up
        // to the next byte that is none (80 or above, or a NUL).
        const std::uint8_t b = *s;
        std::uint64_t w;
        std::memcpy(&w, s, 8);
        const std::uint64_t other = (w | ((w - kOnes) & ~w)) & kHighs;
        const auto ascii = static_cast<std::size_t>(std::countr_zero(other) >> 3);
        const std::uint32_t f = forms[(b & 0x7F) << 8 | s[1]];
        if (ascii == 0 && f - 1 >= kLong - 1) {
          fill_ = static_cast<std::size_t>(q - buf_.get());
          s += b == 0 ? (++nul_, 1) : other_sequence(s, static_cast<std::size_t>(p + n - s));
          q = buf_.get() + fill_;
          continue;
        }
        if constexpr (std::endian::native == std::endian::little) {
          const std::uint64_t bytes = ascii == 0 ? f : w;  // a form's bytes, the low one first
          std::memcpy(q, &bytes, 8);
        } else if (ascii == 0) {
          q[0] = static_cast<std::uint8_t>(f);
          q[1] = static_cast<std::uint8_t>(f >> 8);
          q[2] = static_cast<std::uint8_t>(f >> 16);
        } else {
          std::memcpy(q, s, 8);
        }
        q += ascii == 0 ? f >> 24 : ascii;
        s += ascii == 0 ? 2 : ascii;
      }
      fill_ = static_cast<std::size_t>(q - buf_.get());
    }
    return static_cast<std::size_t>(s - p);
  }

  // One sequence of another kind at p (n bytes at hand, at least one): a
  // four-byte code or form, or what is no character; the bytes taken, 0 when
  // more bytes are needed to tell.
  std::size_t other_sequence(const std::uint8_t* p, std::size_t n) {
    std::uint32_t cp = kNoCharacter;
    const std::size_t len =
        reading_ == Reading::kGb18030 ? Gb18030Code::parse(p, n, cp) : Big5Code::parse(p, n, cp);
    if (len == 0) return 0;
    // A lead alone, an unassigned code, or a NUL.
    if (cp == kNoCharacter || cp == 0) {
      ++dropped_;
      return len;
    }
    if (fill_ + 4 > kBlock) flush();
    fill_ += static_cast<std::size_t>(utf8_encode(cp, buf_.get() + fill_));
    return len;
  }

  void flush() {
    out_.write(buf_.get(), fill_);
    fill_ = 0;
  }

  unsigned long dropped() const { return dropped_ + nul_; }
  void drop() { ++dropped_; }

 private:
  // Larger than the output stream's buffer, so that each block is written without a copy.
  static constexpr std::size_t kBlock = std::size_t{1} << 19;

  OutStream& out_;
  const Reading reading_;
  const std::uint32_t* const forms_;
  std::unique_ptr<std::uint8_t[]> buf_;
  std::size_t fill_ = 0;
  unsigned long dropped_ = 0, nul_ = 0;
};

}  // namespace

unsigned long transcode_to_utf8(InStream& in, OutStream& out, Reading reading) {
  Transcoder t(out, reading);
  for (;;) {
    std::size_t n = 0;
    const std::uint8_t* p = in.peek(n);
    if (n == 0) break;
    const std::size_t taken = t.run(p, n);
    in.skip(taken);
    if (taken > 0) continue;
    // Fewer than four bytes in the buffer: one sequence, read byte by byte.
    std::uint8_t seq[4];
    std::size_t have = 0, used = 0;
    while (have < 4) {
      const int c = in.get();
      if (c < 0) break;
      seq[have++] = static_cast<std::uint8_t>(c);
      if ((used = t.other_sequence(seq, have)) != 0) break;
    }
    if (have == 0) break;
    if (used == 0) {
      // Cut by the end of the input: the lead alone is dropped, what follows it read again.
      t.drop();
      used = 1;
    }
    if (have > used) in.seek_relative(-static_cast<std::int64_t>(have - used));
  }
  t.flush();
  return t.dropped();
}

}  // namespace yot
