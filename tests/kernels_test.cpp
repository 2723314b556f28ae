// The SIMD kernels against their scalar twins (which the scalar build uses
// as the product's code), and the pair classifier against the conversion's
// rules for every one of the 65,536 byte pairs.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "charset/gb2312.h"
#include "charset/gb_pairs.h"
#include "convert/converter.h"
#include "kernels/gb_block.h"
#include "kernels/hz_plain.h"
#include "kernels/line_starts.h"
#include "kernels/pairs.h"
#include "kernels/scan.h"
#include "kernels/utf8.h"
#include "kernels/uu_groups.h"
#include "kernels/words.h"

namespace yot {
namespace {

// What the HZ loop does with the pair a b while a span is open, stated from
// its rules: true when the pair just goes into the span (then `stop` says
// whether it ends the sentence). Conservative kernels may send such a pair
// to the rules all the same, but never a pair that the rules treat otherwise.
bool goes_straight_in(int a, int b, bool& stop) {
  stop = false;
  if (!gb_assigned(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b))) return false;
  int fa = a, fb = b;
  Converter::fan(fa, fb);
  if (fa != a || fb != b) return false;     // `fan` writes another pair
  if (a == 0xA1 && b == 0xA1) return false;  // a full-width space starts a space run
  if (a >= 0xA8) return true;  // rows 8 and 9, and the hanzi
  if (a == 0xA3 && is_alnum(b & 0x7F)) return false;  // a full-width letter or digit starts a run
  const int low = b & 0x7F;
  stop = low == '.' || low == '?' || low == '!';
  return true;
}

TEST(PairClassifier, EveryPairAgreesWithTheRules) {
  int straight = 0;
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const auto pa = static_cast<std::uint8_t>(a), pb = static_cast<std::uint8_t>(b);
      bool stop = false;
      const bool in = span_pair(pa, pb, stop);
      bool rule_stop = false;
      const bool rule = goes_straight_in(a, b, rule_stop);
      if (in) {
        ASSERT_TRUE(rule) << std::hex << a << " " << b;
        ASSERT_EQ(stop, rule_stop) << std::hex << a << " " << b;
        ++straight;
      }
      // The kernels' tables hold exactly span_pair's answers.
      ASSERT_EQ(kernels::has_pair(kernels::kStraightPairs, pa, pb), in) << std::hex << a << " " << b;
      ASSERT_EQ(kernels::has_pair(kernels::kStoppingPairs, pa, pb), in && stop) << std::hex << a << " " << b;
      // The vector test takes a part of span_pair's pairs, none that ends a sentence.
      if (kernels::vector_pair(pa, pb)) {
        ASSERT_TRUE(in && !stop) << std::hex << a << " " << b;
      }
    }
  }
  // Rows 1 to 9 and the hanzi rows but for the leads that `fan` may change.
  EXPECT_GT(straight, 6000);
}

TEST(PairClassifier, RunAgreesWithTwinForEveryPairAtEveryPlace) {
  // Good pairs around the one under test, so that every block and tail length occurs.
  const std::uint8_t filler[2] = {0xB0, 0xA1};
  std::uint8_t in[2 * 19], q_fast[2 * 19 + 16], q_twin[2 * 19];
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      for (std::size_t k : {0, 3, 7, 8, 12, 17}) {
        for (std::size_t i = 0; i < 19; ++i) std::memcpy(in + 2 * i, filler, 2);
        in[2 * k] = static_cast<std::uint8_t>(a);
        in[2 * k + 1] = static_cast<std::uint8_t>(b);
        bool stop = false;
        const bool straight = span_pair(in[2 * k], in[2 * k + 1], stop);
        for (std::size_t pairs : {k + 1, std::size_t{19}}) {
          for (std::uint8_t mask : {std::uint8_t{0x7F}, std::uint8_t{0xFF}}) {
            bool stop_fast = false, stop_twin = false;
            const std::size_t fast = kernels::span_pairs(in, pairs, q_fast, mask, stop_fast);
            const std::size_t twin = kernels::scalar::span_pairs(in, pairs, q_twin, mask, stop_twin);
            ASSERT_EQ(fast, twin) << std::hex << a << " " << b << " at " << k;
            ASSERT_EQ(stop_fast, stop_twin) << std::hex << a << " " << b << " at " << k;
            ASSERT_EQ(std::memcmp(q_fast, q_twin, 2 * twin), 0);
            ASSERT_EQ(twin, straight ? pairs : k);
            ASSERT_EQ(stop_twin, straight && stop);
            for (std::size_t i = 0; i < 2 * twin; ++i) ASSERT_EQ(q_twin[i], in[i] & mask);
          }
        }
      }
    }
  }
}

std::vector<std::uint8_t> random_bytes(std::mt19937& rng, std::size_t n, const std::vector<std::uint8_t>& common) {
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = rng() % 4 ? common[rng() % common.size()] : static_cast<std::uint8_t>(rng());
  return v;
}

TEST(HzPlainKernel, AgreesWithTwin) {
  std::mt19937 rng(1843);
  std::vector<std::uint8_t> common;
  for (int c = 0x21; c < 0x7E; ++c) common.push_back(static_cast<std::uint8_t>(c));
  for (int round = 0; round < 20000; ++round) {
    const auto in = random_bytes(rng, rng() % 80, common);
    for (std::uint8_t set : {std::uint8_t{0x00}, std::uint8_t{0x80}}) {
      std::vector<std::uint8_t> fast(in.size() + 1), twin(in.size() + 1);
      const std::size_t n = kernels::copy_plain(in.data(), in.size(), fast.data(), set);
      ASSERT_EQ(n, kernels::scalar::copy_plain(in.data(), in.size(), twin.data(), set));
      ASSERT_TRUE(std::equal(fast.begin(), fast.begin() + n, twin.begin()));
    }
  }
}

TEST(ScanKernels, AgreeWithTwins) {
  std::mt19937 rng(7);
  const std::vector<std::uint8_t> common = {0x0A, 0x0D, 0x20, 0x41, 0x7E, 0xB0, 0xA1};
  for (int round = 0; round < 20000; ++round) {
    const auto in = random_bytes(rng, rng() % 200, common);
    const kernels::Minima fast = kernels::minima(in.data(), in.size());
    const kernels::Minima twin = kernels::scalar::minima(in.data(), in.size());
    ASSERT_EQ(fast.least, twin.least);
    ASSERT_EQ(fast.above_0e, twin.above_0e);
    ASSERT_EQ(fast.greatest, twin.greatest);
    const std::size_t n = std::min<std::size_t>(in.size(), round % 2 ? 64 : rng() % 65);
    for (std::uint8_t b : {std::uint8_t{0x0A}, std::uint8_t{0x0D}}) {
      ASSERT_EQ(kernels::marks(in.data(), n, b), kernels::scalar::marks(in.data(), n, b));
    }
  }
  // Every byte value at every place of a block of 64.
  for (int v = 0; v < 256; ++v) {
    for (std::size_t at = 0; at < 64; ++at) {
      std::vector<std::uint8_t> in(64, 0x41);
      in[at] = static_cast<std::uint8_t>(v);
      const kernels::Minima fast = kernels::minima(in.data(), in.size());
      ASSERT_EQ(fast.least, kernels::scalar::minima(in.data(), in.size()).least);
      ASSERT_EQ(fast.above_0e, kernels::scalar::minima(in.data(), in.size()).above_0e);
      ASSERT_EQ(fast.greatest, kernels::scalar::minima(in.data(), in.size()).greatest);
      ASSERT_EQ(kernels::marks(in.data(), 64, static_cast<std::uint8_t>(v)),
                kernels::scalar::marks(in.data(), 64, static_cast<std::uint8_t>(v)));
    }
  }
}

TEST(UuGroupKernels, AgreeWithTwins) {
  std::mt19937 rng(99);
  std::vector<std::uint8_t> standard;
  for (int c = 0x20; c <= 0x60; ++c) standard.push_back(static_cast<std::uint8_t>(c));
  for (int round = 0; round < 20000; ++round) {
    const std::size_t groups = rng() % 25;
    // Mostly standard characters; sometimes a line feed, a CR, 0x1A or a byte above the alphabet.
    auto line = random_bytes(rng, 4 * groups, standard);
    if (round % 5 == 0) line = std::vector<std::uint8_t>(4 * groups, 0x21);
    std::vector<std::uint8_t> fast(3 * groups + 1), twin(3 * groups + 1);
    const bool ok = kernels::decode_groups(line.data(), groups, fast.data());
    ASSERT_EQ(ok, kernels::scalar::decode_groups(line.data(), groups, twin.data()));
    if (ok) {
      ASSERT_TRUE(std::equal(twin.begin(), twin.begin() + 3 * groups, fast.begin()));
    }

    const auto data = random_bytes(rng, 3 * groups, standard);
    std::vector<std::uint8_t> enc_fast(4 * groups), enc_twin(4 * groups);
    kernels::encode_groups(data.data(), groups, enc_fast.data());
    kernels::scalar::encode_groups(data.data(), groups, enc_twin.data());
    ASSERT_EQ(enc_fast, enc_twin);
  }
}

TEST(WordKernels, AgreeWithTwinsForEveryByteAtEveryPlace) {
  for (int v = 0; v < 256; ++v) {
    for (std::size_t at = 0; at < 16; ++at) {
      std::uint8_t in[16];
      std::memset(in, 'q', sizeof in);
      in[at] = static_cast<std::uint8_t>(v);
      ASSERT_EQ(kernels::word16(in), kernels::scalar::word16(in)) << v << " at " << at;
      for (bool lower : {false, true}) {
        std::uint8_t fast[16], twin[16];
        kernels::copy16(in, fast, lower);
        kernels::scalar::copy16(in, twin, lower);
        ASSERT_EQ(std::memcmp(fast, twin, 16), 0);
      }
    }
  }
}

// Every pair at every place of the block: the kernel and its twin count the
// same pairs, and every pair they count is one that GB2312 assigns.
TEST(GbBlockKernel, CountsOnlyAssignedPairsAndAgreesWithTwin) {
  for (int a = 0x80; a < 256; ++a) {
    for (int b = 0x80; b < 256; ++b) {
      for (std::size_t at = 0; at < 8; at += 7) {
        std::uint8_t in[16];
        for (std::size_t k = 0; k < 8; ++k) {
          in[2 * k] = 0xB0;
          in[2 * k + 1] = 0xA1;
        }
        in[2 * at] = static_cast<std::uint8_t>(a);
        in[2 * at + 1] = static_cast<std::uint8_t>(b);
        const std::size_t k = kernels::pairs_assigned(in);
        ASSERT_EQ(k, kernels::scalar::pairs_assigned(in)) << a << " " << b << " at " << at;
        const bool counted = k > at;
        ASSERT_TRUE(!counted || gb_assigned(in[2 * at], in[2 * at + 1])) << a << " " << b;
        // The usual hanzi are taken by the vector test itself.
        const bool complete = gb_row_complete(static_cast<std::uint8_t>(a)) && b >= 0xA1 && b <= 0xFE;
        ASSERT_TRUE(!complete || counted) << a << " " << b;
      }
    }
  }
}

bool operator==(const kernels::Utf8Classes& a, const kernels::Utf8Classes& b) {
  return a.cont == b.cont && a.lead == b.lead && a.lead3 == b.lead3 && a.lead4 == b.lead4 && a.rare == b.rare;
}

TEST(Utf8Kernel, AgreesWithTwinForEveryByteAtEveryPlace) {
  for (int v = 0; v < 256; ++v) {
    for (std::size_t at = 0; at < 64; ++at) {
      std::uint8_t in[64];
      std::memset(in, 0xB0, sizeof in);
      in[at] = static_cast<std::uint8_t>(v);
      ASSERT_TRUE(kernels::utf8_classes(in) == kernels::scalar::utf8_classes(in)) << v << " at " << at;
    }
    // Four sequences of "中" with one byte replaced.
    for (std::size_t at = 0; at < 16; ++at) {
      std::uint8_t in[16] = {0xE4, 0xB8, 0xAD, 0xE4, 0xB8, 0xAD, 0xE4, 0xB8, 0xAD, 0xE4, 0xB8, 0xAD, 'a', 'b', 'c', 'd'};
      in[at] = static_cast<std::uint8_t>(v);
      ASSERT_EQ(kernels::four_three_byte(in), kernels::scalar::four_three_byte(in)) << v << " at " << at;
    }
  }
}

// A line feed and every byte after it, at every place of a block, from every start.
TEST(LineStartKernel, AgreesWithTwinForEveryByteAtEveryPlace) {
  for (int v = 0; v < 256; ++v) {
    for (std::size_t at = 1; at < 40; ++at) {
      std::uint8_t in[40];
      std::memset(in, 'M', sizeof in);
      in[at - 1] = 0x0A;
      in[at] = static_cast<std::uint8_t>(v);
      for (std::size_t from = 0; from < sizeof in; ++from) {
        ASSERT_EQ(kernels::next_mark_line(in, sizeof in, from), kernels::scalar::next_mark_line(in, sizeof in, from))
            << v << " at " << at << " from " << from;
      }
    }
  }
}

}  // namespace
}  // namespace yot
