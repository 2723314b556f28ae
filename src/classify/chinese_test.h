// The test that tells GB2312 text from GBK, GB18030 and Big5 text by its
// bytes: every sequence read as GB18030 (a GBK pair, a GB18030 four-byte
// code) and, at the same step, as a Big5 pair (code page 950).
//
// Most text is GB2312 through and through, so blocks of 64 bytes whose high
// bytes are all A1-FE and come in pairs (an even run of them between ASCII
// bytes) are counted without a closer look; any other block is read byte by
// byte. Such a block holds a GBK or Big5 pair (their second bytes reach down
// to 40), a byte that no GB2312 pair has (80-A0, FF) or a pair cut short.
// A pair of bytes A1-FE is taken for a GB2312 pair, here and in a slow
// block alike: codes there that GB2312 leaves open (its empty rows, the
// user-defined areas, the few symbols GBK added in its rows) do not make a
// text GBK by themselves.
#pragma once
#include <cstddef>
#include <cstdint>

#include "charset/big5.h"
#include "charset/gb18030.h"
#include "common/codes.h"
#include "kernels/high_bytes.h"

namespace yot {

class ChineseTest {
 public:
  // `quick`: plain GB2312 blocks are counted without a closer look (false:
  // every byte is read closely, the reference that the quick blocks must agree with).
  explicit ChineseTest(bool quick = true) : quick_(quick) {}

  // The next bytes of the file.
  void add(const std::uint8_t* p, std::size_t n) {
    std::size_t i = 0;
    if (tail_ > 0) {
      // A block cut short by the last piece is made whole first.
      while (tail_ < 64 && i < n) held_[tail_++] = p[i++];
      if (tail_ < 64) return;
      block(held_);
      tail_ = 0;
    }
    for (; i + 64 <= n; i += 64) block(p + i);
    for (; i < n; ++i) held_[tail_++] = p[i];
  }

  // The end of the file: what is held is read, and a sequence that the end
  // cuts is no fault of the text (the conversion counts it).
  void end() {
    slow(held_, tail_);
    tail_ = 0;
    state_ = State::kStart;
  }

  // The kind: GB18030 (GBK among it) when a sequence beyond GB2312 is found
  // and at most one in 1,000 is invalid; Big5 when the text is valid Big5
  // too and reads far better as Big5. `gbk`, `big5`: the tests that are on.
  std::uint8_t kind(bool gbk, bool big5) const {
    const std::uint64_t all = sequences() + gb_invalid_;
    if (beyond_ == 0 || all == 0) return IN_GB;
    if (big5 && big5_reads_better()) return IN_BIG5;
    if (gbk && gb_invalid_ * 1000 <= all) return IN_GB18030;
    return IN_GB;
  }
  // Every sequence read, valid or not.
  std::uint64_t sequences() const { return sequences_ + quick_bytes_ / 2; }
  // A four-byte code was found: the text is GB18030 rather than GBK.
  bool four_byte() const { return four_ > 0; }

 private:
  enum class State : std::uint8_t { kStart, kLead, kFour3, kFour4 };

  // Big5 when at most one in 1,000 of its pairs is invalid and the common
  // characters (Big5 level 1, A440-C67E) take a far larger share of the
  // pairs read closely than GB2312 level 1 takes of the same bytes read as
  // GBK: every Big5 pair is a GBK pair too.
  bool big5_reads_better() const {
    const std::uint64_t all = sequences() + gb_invalid_;
    if (big5_invalid_ * 1000 > all || close_pairs_ < kFewest) return false;
    const double big5 = static_cast<double>(big5_common_) / static_cast<double>(close_pairs_);
    const double gbk = static_cast<double>(gb_common_) / static_cast<double>(close_pairs_);
    return big5 >= 0.6 && big5 >= gbk + 0.25;
  }
  // Fewer pairs than this read closely: too few to weigh the two readings.
  static constexpr std::uint64_t kFewest = 8;

  // One block of 64 bytes: quickly when it is plain GB2312 text.
  void block(const std::uint8_t* p) {
    if (quick_ && (state_ == State::kStart || state_ == State::kLead)) {
      const kernels::HighBytes m = kernels::high_bytes(p);
      if (m.high == 0 && state_ == State::kStart) return;  // ASCII alone
      if (quick(p, m)) return;
    }
    slow(p, 64);
  }

  // The block's high bytes are all A1-FE and pair up: each run of them
  // starts with a lead (or goes on with the second byte of a pair that the
  // last block began) and ends with a second byte (or with a lead whose
  // pair the next block ends). Counts the pairs; false when it is no such block.
  bool quick(const std::uint8_t* p, const kernels::HighBytes& m) {
    const std::uint64_t h = m.high;
    if (!m.pairs_only) return false;
    const bool open = state_ == State::kLead;  // bit 0 ends the last block's pair
    if (open && (h & 1) == 0) return false;
    constexpr std::uint64_t kEven = 0x5555555555555555u;
    constexpr std::uint64_t kLast = std::uint64_t{1} << 63;
    std::uint64_t starts = h & ~(h << 1);
    if (open) starts &= ~std::uint64_t{1};
    // The runs that start at an even bit, filled by the carry of the
    // addition; in the others (and in the one that bit 0 goes on with) the
    // leads stand at the odd bits.
    const std::uint64_t even_runs = ((h + (starts & kEven)) ^ h) & h;
    const std::uint64_t leads = (even_runs & kEven) | (h & ~even_runs & ~kEven);
    // A lead must have its second byte: the next bit, or the next block's first.
    if ((leads & ~(h >> 1) & ~kLast) != 0) return false;
    // A pair that the last block began is read closely unless that block was quick too.
    if (open && !quick_lead_) two(lead_, p[0]);
    // The pairs are counted by their bytes (a byte of a pair whose other
    // byte stands in a slow block counts half a pair).
    quick_bytes_ += static_cast<std::uint64_t>(kernels::ones(h));
    quick_lead_ = (leads & kLast) != 0;
    if (quick_lead_) {
      lead_ = p[63];
      state_ = State::kLead;
    } else {
      state_ = State::kStart;
    }
    return true;
  }

  // Byte by byte: the sequences read as GB18030 and as Big5.
  void slow(const std::uint8_t* p, std::size_t n) {
    quick_lead_ = false;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t b = p[i];
      switch (state_) {
        case State::kStart:
          if (b < 0x80) continue;
          if (b == 0x80 || b == 0xFF) {
            invalid();
          } else {
            lead_ = b;
            state_ = State::kLead;
          }
          continue;
        case State::kLead:
          if ((b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE)) {
            two(lead_, b);
            state_ = State::kStart;
          } else if (b >= 0x30 && b <= 0x39) {
            four_bytes_[0] = lead_;
            four_bytes_[1] = b;
            state_ = State::kFour3;
          } else {
            // The lead alone is invalid; the byte after it is read again.
            invalid();
            state_ = State::kStart;
            --i;
          }
          continue;
        case State::kFour3:
          if (b >= 0x81 && b <= 0xFE) {
            four_bytes_[2] = b;
            state_ = State::kFour4;
            continue;
          }
          // The second byte, a digit, is ASCII; this one is read again.
          invalid();
          state_ = State::kStart;
          --i;
          continue;
        case State::kFour4:
          if (b >= 0x30 && b <= 0x39) {
            four_bytes_[3] = b;
            four();
            state_ = State::kStart;
            continue;
          }
          // The digit is ASCII, the third byte a lead of its own.
          invalid();
          lead_ = four_bytes_[2];
          state_ = State::kLead;
          --i;
          continue;
      }
    }
  }

  void two(std::uint8_t a, std::uint8_t b) {
    ++sequences_;
    ++close_pairs_;
    // A pair in GB2312's rows is no code beyond GB2312, assigned or not, as in a quick block.
    if (a >= 0xA1 && b >= 0xA1) {
      gb_common_ += a >= 0xB0 && a <= 0xD7;
    } else if (gb18030_two(a, b) != 0) {
      ++beyond_;
    } else {
      ++gb_invalid_;
    }
    const std::uint32_t cp = b >= 0x80 && b <= 0xA0 ? 0 : big5_pair(a, b);
    if (cp == 0) {
      ++big5_invalid_;
    } else {
      const unsigned code = static_cast<unsigned>(a) << 8 | b;
      big5_common_ += code >= 0xA440 && code <= 0xC67E;
    }
  }

  void four() {
    ++sequences_;
    ++big5_invalid_;
    if (gb18030_four(four_bytes_) != 0) {
      ++beyond_;
      ++four_;
    } else {
      ++gb_invalid_;
    }
  }

  void invalid() {
    ++gb_invalid_;
    ++big5_invalid_;
  }

  const bool quick_;
  State state_ = State::kStart;
  std::uint8_t lead_ = 0;
  std::uint8_t four_bytes_[4] = {};
  std::uint8_t held_[64] = {};
  std::size_t tail_ = 0;
  bool quick_lead_ = false;  // the pending lead stands in a quick block
  std::uint64_t quick_bytes_ = 0;
  std::uint64_t sequences_ = 0, gb_invalid_ = 0, beyond_ = 0, four_ = 0;
  std::uint64_t close_pairs_ = 0, gb_common_ = 0, big5_common_ = 0, big5_invalid_ = 0;
};

}  // namespace yot
