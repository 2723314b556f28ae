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
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "charset/gb18030.h"
#include "classify/evidence.h"
#include "common/codes.h"
#include "kernels/high_bytes.h"

namespace yot {

class ChineseTest {
 public:
  // `quick`: plain GB2312 blocks are counted without a closer look (false:
  // every byte is read closely, the reference that the quick blocks must agree with).
  explicit ChineseTest(bool quick = true) : quick_(quick) {}

  // The test starts at byte `offset` of the file, every byte before it
  // ASCII: its blocks stand where they would from the file's start, so the
  // verdict is the same however the file is read in pieces.
  void start_at(std::uint64_t offset) {
    tail_ = static_cast<std::size_t>(offset % 64);
    for (std::size_t i = 0; i < tail_; ++i) held_[i] = ' ';
    offset_ = offset - tail_;
  }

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
    while (i + 64 <= n) i += blocks(p + i, n - i);
    for (; i < n; ++i) held_[tail_++] = p[i];
  }

  // The end of the file: what is held is read, and a sequence that the end
  // cuts is no fault of the text (the conversion counts it).
  void end() {
    slow(held_, tail_);
    tail_ = 0;
    state_ = State::kStart;
  }

  // The kind: GB18030 (GBK among it) when a sequence beyond GB2312 is found,
  // at most one in 1,000 is invalid and at least a quarter of the pairs
  // have a second byte 80 or above; Big5 when the text is valid Big5 too and
  // reads far better as Big5. `gbk`, `big5`: the tests that are on.
  std::uint8_t kind(bool gbk, bool big5) const {
    const std::uint64_t all = sequences() + n_.gb_invalid;
    if (n_.beyond == 0 || all == 0) return IN_GB;
    // Chinese text holds pairs of two high bytes; in Latin-1 text every
    // "pair" is an accented letter before an ASCII one, which that reading
    // would take away with it.
    if (n_.ascii_second * 4 > 3 * sequences()) return IN_GB;
    if (big5 && big5_reads_better()) return IN_BIG5;
    if (gbk && n_.gb_invalid * 1000 <= all) return IN_GB18030;
    return IN_GB;
  }
  // Every sequence read, valid or not.
  std::uint64_t sequences() const { return n_.sequences + quick_bytes_ / 2; }
  // A four-byte code was found: the text is GB18030 rather than GBK.
  bool four_byte() const { return n_.four > 0; }
  // What it counted, for a report.
  ChineseEvidence evidence() const {
    return {sequences(),   n_.close_pairs, n_.beyond,      n_.four,        n_.gb_invalid,
            n_.big5_invalid, n_.gb_common, n_.big5_common, n_.ascii_second};
  }

 private:
  // What the close reading counted (kept in the reading's own variables while it runs:
  // the bytes it reads may alias any member).
  struct Counts {
    std::uint64_t sequences = 0, gb_invalid = 0, beyond = 0, four = 0;
    std::uint64_t close_pairs = 0, gb_common = 0, big5_common = 0, big5_invalid = 0, ascii_second = 0;
  };
  enum class State : std::uint8_t { kStart, kLead, kFour3, kFour4 };

  // Big5 when at most one in 1,000 of its pairs is invalid and the common
  // characters (Big5 level 1, A440-C67E) take a far larger share of the
  // pairs read closely than GB2312 level 1 takes of the same bytes read as
  // GBK: every Big5 pair is a GBK pair too.
  bool big5_reads_better() const {
    const std::uint64_t all = sequences() + n_.gb_invalid;
    if (n_.big5_invalid * 1000 > all || n_.close_pairs < kFewest) return false;
    const double big5 = static_cast<double>(n_.big5_common) / static_cast<double>(n_.close_pairs);
    const double gbk = static_cast<double>(n_.gb_common) / static_cast<double>(n_.close_pairs);
    return big5 >= 0.6 && big5 >= gbk + 0.25;
  }
  // Fewer pairs than this read closely: too few to weigh the two readings.
  static constexpr std::uint64_t kFewest = 8;

  // One block of 64 bytes: quickly when it is plain GB2312 text.
  void block(const std::uint8_t* p) { blocks(p, 64); }

  // The first block of the n bytes at p (at least 64) quickly, or closely
  // with those after it up to the next multiple of kStretch bytes in the file
  // (text that needs a close look in one block mostly does in the next);
  // the bytes read, whole blocks. Which blocks are read closely depends on
  // the file alone.
  std::size_t blocks(const std::uint8_t* p, std::size_t n) {
    if (offset_ >= slow_until_) {
      if (quick_ && (state_ == State::kStart || state_ == State::kLead)) {
        const kernels::HighBytes m = kernels::high_bytes(p);
        if ((m.high == 0 && state_ == State::kStart) || quick(p, m)) {  // (ASCII alone, or plain GB2312)
          offset_ += 64;
          return 64;
        }
      }
      slow_until_ = (offset_ / kStretch + 1) * kStretch;
    }
    const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n & ~std::size_t{63}, slow_until_ - offset_));
    slow(p, k);
    offset_ += k;
    return k;
  }
  static constexpr std::size_t kStretch = 1024;
  std::uint64_t offset_ = 0;      // in the file, of the next block
  std::uint64_t slow_until_ = 0;  // the blocks before it are read closely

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
    if (open && !quick_lead_) two(n_, lead_, p[0]);
    // The pairs are counted by their bytes (a byte of a pair whose other
    // byte stands in a slow block counts half a pair).
    quick_bytes_ += static_cast<std::uint64_t>(kernels::ones_fast(h));
    quick_lead_ = (leads & kLast) != 0;
    if (quick_lead_) {
      lead_ = p[63];
      state_ = State::kLead;
    } else {
      state_ = State::kStart;
    }
    return true;
  }

  // Closely: the sequences read as GB18030 and as Big5, whole where the
  // block holds them whole, byte by byte where one is cut.
  void slow(const std::uint8_t* p, std::size_t n) {
    quick_lead_ = false;
    Counts c = n_;
    const std::uint32_t* const counts = pair_counts();
    std::size_t i = 0;
    while (i < n && state_ != State::kStart) i += step(c, p[i]);
    while (i + 8 <= n) {
      // A round of sequences that start within 32 bytes: at most 16 pairs, as counts_of's fields hold.
      const std::size_t round_end = std::min(n - 7, i + 32);
      std::uint32_t block_counts = 0;
      while (i < round_end) {
        // Without a branch between the two: a pair (what it counts, from one
        // table look-up), or the ASCII up to the next high byte.
        const std::uint8_t b = p[i];
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        const auto ascii = static_cast<std::size_t>(std::countr_zero(w & 0x8080808080808080u) >> 3);
        const std::uint32_t e = counts[(b & 0x7F) << 8 | p[i + 1]];
        if (ascii == 0 && e == 0) {
          // No pair at a high byte (none for a lead 80 or FF): a four-byte code, or a lead alone.
          const std::uint8_t t = p[i + 1];
          if (b != 0x80 && b != 0xFF && t >= 0x30 && t <= 0x39 && p[i + 2] >= 0x81 && p[i + 2] <= 0xFE &&
              p[i + 3] >= 0x30 && p[i + 3] <= 0x39) {
            std::memcpy(four_bytes_, p + i, 4);
            four(c);
            i += 4;
          } else {
            // The lead alone is invalid; what follows it is read again.
            invalid(c);
            ++i;
          }
          continue;
        }
        block_counts += ascii == 0 ? e : 0;
        i += ascii == 0 ? 2 : ascii;
      }
      add_pair_counts(c, block_counts);
    }
    while (i < n) i += step(c, p[i]);
    n_ = c;
  }

  // One byte of a sequence that a block's end may cut; 0 when the byte is to be read again.
  std::size_t step(Counts& c, std::uint8_t b) {
    switch (state_) {
      case State::kStart:
        if (b >= 0x80) {
          if (b == 0x80 || b == 0xFF) {
            invalid(c);
          } else {
            lead_ = b;
            state_ = State::kLead;
          }
        }
        return 1;
      case State::kLead:
        if (b >= 0x40 && b != 0x7F && b != 0xFF) {
          two(c, lead_, b);
          state_ = State::kStart;
          return 1;
        }
        if (b >= 0x30 && b <= 0x39) {
          four_bytes_[0] = lead_;
          four_bytes_[1] = b;
          state_ = State::kFour3;
          return 1;
        }
        // The lead alone is invalid; the byte after it is read again.
        invalid(c);
        state_ = State::kStart;
        return 0;
      case State::kFour3:
        if (b >= 0x81 && b <= 0xFE) {
          four_bytes_[2] = b;
          state_ = State::kFour4;
          return 1;
        }
        // The second byte, a digit, is ASCII; this one is read again.
        invalid(c);
        state_ = State::kStart;
        return 0;
      case State::kFour4:
        if (b >= 0x30 && b <= 0x39) {
          four_bytes_[3] = b;
          four(c);
          state_ = State::kStart;
          return 1;
        }
        // The digit is ASCII, the third byte a lead of its own.
        invalid(c);
        lead_ = four_bytes_[2];
        state_ = State::kLead;
        return 0;
    }
    return 1;
  }

  // What a pair counts: every two-byte code is assigned in GB18030; in Big5
  // (code page 950) every one under leads A1-F9 is, but for A3C0-A3FE (A3E1,
  // the euro sign, aside). Five bits each (a round holds at most 16 pairs):
  // the pair, GB2312 level 1, beyond GB2312's rows, no Big5 pair, Big5 level 1,
  // a second byte below 80.
  static constexpr std::uint32_t kPair = 1, kGbCommon = 1 << 5, kBeyond = 1 << 10, kNoBig5 = 1 << 15,
                                 kBig5Common = 1 << 20, kAsciiSecond = 1 << 25;
  static constexpr std::uint32_t counts_of(std::uint8_t a, std::uint8_t b) {
    if (a < 0x81 || a > 0xFE || b < 0x40 || b == 0x7F || b == 0xFF) return 0;
    // A pair in GB2312's rows is no code beyond GB2312, assigned or not, as in a quick block.
    const bool rows = a >= 0xA1 && b >= 0xA1;
    const bool big5 = big5_assigned(a, b);
    const unsigned code = static_cast<unsigned>(a) << 8 | b;
    return kPair + (rows && a >= 0xB0 && a <= 0xD7 ? kGbCommon : 0) + (rows ? 0 : kBeyond) +
           (big5 ? 0 : kNoBig5) + (big5 && code >= 0xA440 && code <= 0xC67E ? kBig5Common : 0) +
           (b < 0x80 ? kAsciiSecond : 0);
  }
  // counts_of for every lead 80-FF (by its low seven bits) and second byte; 0: no pair.
  static const std::uint32_t* pair_counts() {
    static const auto table = [] {
      std::array<std::uint32_t, 128 * 256> t{};
      for (unsigned a = 0; a < 128; ++a) {
        for (unsigned b = 0; b < 256; ++b)
          t[a << 8 | b] = counts_of(static_cast<std::uint8_t>(0x80 | a), static_cast<std::uint8_t>(b));
      }
      return t;
    }();
    return table.data();
  }
  static void add_pair_counts(Counts& c, std::uint32_t e) {
    c.sequences += e & 0x1F;
    c.close_pairs += e & 0x1F;
    c.gb_common += (e >> 5) & 0x1F;
    c.beyond += (e >> 10) & 0x1F;
    c.big5_invalid += (e >> 15) & 0x1F;
    c.big5_common += (e >> 20) & 0x1F;
    c.ascii_second += (e >> 25) & 0x1F;
  }
  static void two(Counts& c, std::uint8_t a, std::uint8_t b) { add_pair_counts(c, counts_of(a, b)); }

 public:
  // Code page 950 assigns the pair (its trail 40-7E or A1-FE): big5_pair's answer, without its table.
  static constexpr bool big5_assigned(std::uint8_t a, std::uint8_t b) {
    return a >= 0xA1 && a <= 0xF9 && (b <= 0x7E || b >= 0xA1) && !(a == 0xA3 && b >= 0xC0 && b != 0xE1);
  }

 private:
  void four(Counts& c) {
    ++c.sequences;
    ++c.big5_invalid;
    if (gb18030_four(four_bytes_) != 0) {
      ++c.beyond;
      ++c.four;
    } else {
      ++c.gb_invalid;
    }
  }

  static void invalid(Counts& c) {
    ++c.gb_invalid;
    ++c.big5_invalid;
  }

  const bool quick_;
  State state_ = State::kStart;
  std::uint8_t lead_ = 0;
  std::uint8_t four_bytes_[4] = {};
  std::uint8_t held_[64] = {};
  std::size_t tail_ = 0;
  bool quick_lead_ = false;  // the pending lead stands in a quick block
  std::uint64_t quick_bytes_ = 0;
  Counts n_;
};

// The GB18030 reading of the test, one sequence after another and nothing
// else, for a report of where the text goes beyond GB2312 and where it is
// invalid (never on the way of a conversion: the test itself keeps no
// offsets). It reads as the test's close reading does: a pair (lead 81-FE,
// second byte 40-7E or 80-FE), a four-byte code, or an invalid byte (80 or
// FF, a lead alone, a four-byte form that no code has), a pair in GB2312's
// rows never beyond it; a sequence that the end cuts is no fault.
class Gb18030Reading {
 public:
  void add(const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) step(p[i]);
  }
  std::uint64_t sequences() const { return sequences_; }
  std::uint64_t beyond() const { return beyond_; }
  std::uint64_t invalid() const { return invalid_; }
  // Offsets of the first byte of each, or -1.
  std::int64_t first_beyond() const { return first_beyond_; }
  std::int64_t first_invalid() const { return first_invalid_; }

 private:
  void step(std::uint8_t b) {
    const std::int64_t at = offset_++;
    // A byte that breaks a sequence is read again after it; each step leaves `held_` whole or empty.
    while (!take(b, at)) {
    }
  }

  // False when `b` is to be read again.
  bool take(std::uint8_t b, std::int64_t at) {
    switch (held_) {
      case 0:
        if (b < 0x80) return true;
        if (b == 0x80 || b == 0xFF) {
          fault(at);
          return true;
        }
        bytes_[held_++] = b;
        return true;
      case 1:
        if (b >= 0x40 && b != 0x7F && b != 0xFF) {
          ++sequences_;
          if (!(bytes_[0] >= 0xA1 && b >= 0xA1)) note_beyond(at - 1);
          held_ = 0;
          return true;
        }
        if (b >= 0x30 && b <= 0x39) {
          bytes_[held_++] = b;
          return true;
        }
        fault(at - 1);  // the lead alone
        held_ = 0;
        return false;
      case 2:
        if (b >= 0x81 && b <= 0xFE) {
          bytes_[held_++] = b;
          return true;
        }
        fault(at - 2);  // the digit after the lead is ASCII
        held_ = 0;
        return false;
      default:
        if (b >= 0x30 && b <= 0x39) {
          bytes_[3] = b;
          ++sequences_;
          if (gb18030_four(bytes_) != 0) {
            note_beyond(at - 3);
          } else {
            fault(at - 3);
          }
          held_ = 0;
          return true;
        }
        // The digit is ASCII; the third byte leads a sequence of its own.
        fault(at - 3);
        bytes_[0] = bytes_[2];
        held_ = 1;
        return false;
    }
  }

  void note_beyond(std::int64_t at) {
    ++beyond_;
    if (first_beyond_ < 0) first_beyond_ = at;
  }
  void fault(std::int64_t at) {
    ++invalid_;
    if (first_invalid_ < 0) first_invalid_ = at;
  }

  std::int64_t offset_ = 0;
  std::uint8_t bytes_[4] = {};
  int held_ = 0;
  std::uint64_t sequences_ = 0, beyond_ = 0, invalid_ = 0;
  std::int64_t first_beyond_ = -1, first_invalid_ = -1;
};

}  // namespace yot
