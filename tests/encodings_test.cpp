// The Chinese encodings: the test that tells GB2312 text from GBK, GB18030
// and Big5 text, and the decoders that read them into the conversion.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "charset/big5.h"
#include "charset/gb18030.h"
#include "charset/gb2312.h"
#include "charset/simplifier.h"
#include "classify/chinese_test.h"
#include "classify/classifier.h"
#include "source/code_decoder.h"
#include "test_support.h"
#include "../fuzz/one_run.h"

namespace yot {
namespace {

using test::bytes;

struct Verdict {
  std::uint8_t kind;
  bool four_byte;
  std::uint64_t sequences;
  ChineseEvidence counts;
};

// The test over `text` in pieces of `piece` bytes.
Verdict verdict(const std::string& text, bool quick, std::size_t piece, bool gbk = true, bool big5 = true) {
  ChineseTest t(quick);
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  for (std::size_t i = 0; i < text.size(); i += piece) t.add(p + i, std::min(piece, text.size() - i));
  t.end();
  return {t.kind(gbk, big5), t.four_byte(), t.sequences(), t.evidence()};
}

// The first sequence beyond GB2312 and the first invalid byte, reading the
// text as GB18030 one sequence after another: a pair (lead 81-FE, second
// byte 40-7E or 80-FE), a four-byte code (valid or not), or an invalid byte;
// a sequence that the end cuts is none.
std::pair<std::int64_t, std::int64_t> firsts(const std::string& text) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t n = text.size();
  std::int64_t beyond = -1, invalid = -1;
  auto mark = [](std::int64_t& first, std::size_t at) {
    if (first < 0) first = static_cast<std::int64_t>(at);
  };
  for (std::size_t i = 0; i < n;) {
    const std::uint8_t a = p[i];
    if (a < 0x80) {
      ++i;
    } else if (a == 0x80 || a == 0xFF) {
      mark(invalid, i++);
    } else if (i + 1 == n) {
      break;
    } else if (p[i + 1] >= 0x40 && p[i + 1] != 0x7F && p[i + 1] != 0xFF) {
      if (!(a >= 0xA1 && p[i + 1] >= 0xA1)) mark(beyond, i);
      i += 2;
    } else if (p[i + 1] >= 0x30 && p[i + 1] <= 0x39 && i + 2 < n && p[i + 2] >= 0x81 && p[i + 2] <= 0xFE &&
               i + 3 < n && p[i + 3] >= 0x30 && p[i + 3] <= 0x39) {
      mark(gb18030_four(p + i) != 0 ? beyond : invalid, i);
      i += 4;
    } else if (p[i + 1] >= 0x30 && p[i + 1] <= 0x39 && (i + 2 == n || (p[i + 2] >= 0x81 && p[i + 2] <= 0xFE && i + 3 == n))) {
      break;  // a four-byte code cut by the end
    } else {
      mark(invalid, i++);  // the lead alone: what follows it is read again
    }
  }
  return {beyond, invalid};
}

// Text of runs of one kind: ASCII, GB2312 pairs, GBK pairs beyond GB2312,
// four-byte codes, invalid bytes, each with its share (out of 1000).
std::string mixed(std::mt19937& rng, std::size_t size, int gbk, int four, int invalid) {
  std::string s;
  while (s.size() < size) {
    const int what = static_cast<int>(rng() % 1000);
    if (what < invalid) {
      s += static_cast<char>(rng() % 2 ? 0x80 : 0xFF);
    } else if (what < invalid + four) {
      s += bytes({0x81, 0x30, static_cast<std::uint8_t>(0x81 + rng() % 10), static_cast<std::uint8_t>(0x30 + rng() % 10)});
    } else if (what < invalid + four + gbk) {
      // Beyond GB2312: a second byte 40-7E or 80-A0, after any lead.
      const auto trail = static_cast<std::uint8_t>(rng() % 2 ? 0x40 + rng() % 0x3F : 0x80 + rng() % 0x21);
      s += bytes({static_cast<std::uint8_t>(0x81 + rng() % 0x7E), trail});
    } else if (what < 700) {
      for (int k = static_cast<int>(rng() % 12); k >= 0; --k) {
        const auto a = static_cast<std::uint8_t>(0xB0 + rng() % 0x27), b = static_cast<std::uint8_t>(0xA1 + rng() % 0x5E);
        s += bytes({a, b});
      }
    } else {
      for (int k = static_cast<int>(rng() % 20); k >= 0; --k) s += static_cast<char>(0x20 + rng() % 0x5F);
      if (rng() % 8 == 0) s += '\n';
    }
  }
  return s;
}

// The quick blocks count what reading every byte closely counts, in pieces of every size.
TEST(ChineseTest, QuickBlocksAgreeWithTheCloseReading) {
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    const int gbk = round % 3 == 0 ? 0 : static_cast<int>(rng() % 5);
    const int four = round % 4 == 0 ? static_cast<int>(rng() % 3) : 0;
    const int invalid = round % 5 == 0 ? static_cast<int>(rng() % 3) : 0;
    const std::string text = mixed(rng, 200 + rng() % 20000, gbk, four, invalid);
    const Verdict close = verdict(text, false, text.size());
    const Verdict whole = verdict(text, true, text.size());
    for (const std::size_t piece : {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{4096}, text.size()}) {
      const Verdict fast = verdict(text, true, piece);
      // However the file comes in pieces, the same blocks are read quickly: the same counts.
      ASSERT_EQ(fast.sequences, whole.sequences) << "round " << round << ", pieces of " << piece;
      ASSERT_EQ(fast.kind, close.kind) << "round " << round << ", pieces of " << piece;
      ASSERT_EQ(fast.four_byte, close.four_byte) << "round " << round;
      // The report's reading, in the same pieces, reads the sequences that the test reads closely.
      Gb18030Reading reading;
      const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
      for (std::size_t i = 0; i < text.size(); i += piece) reading.add(p + i, std::min(piece, text.size() - i));
      ASSERT_EQ(reading.sequences(), close.counts.sequences) << "round " << round << ", pieces of " << piece;
      ASSERT_EQ(reading.beyond(), close.counts.beyond) << "round " << round;
      ASSERT_EQ(reading.invalid(), close.counts.gb_invalid) << "round " << round;
      ASSERT_EQ(std::make_pair(reading.first_beyond(), reading.first_invalid()), firsts(text)) << "round " << round;
      // A pair split by the edge of a quick block counts by halves.
      ASSERT_NEAR(static_cast<double>(fast.sequences), static_cast<double>(close.sequences),
                  static_cast<double>(text.size() / 64 + 1))
          << "round " << round;
    }
    // Started after ASCII that it did not see, the test counts as if it had read it.
    const std::string ascii(1 + rng() % 200, 'a');
    ChineseTest later;
    later.start_at(ascii.size());
    later.add(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    later.end();
    const Verdict from_start = verdict(ascii + text, true, 4096);
    ASSERT_EQ(later.sequences(), from_start.sequences) << "round " << round << ", after " << ascii.size();
    ASSERT_EQ(later.kind(true, true), from_start.kind) << "round " << round;
  }
}

// The classifier's verdict does not depend on how the file is read in
// pieces: the test starts where the UTF-8 test fails, its blocks standing
// where they do in the file. (A fuzz finding: ASCII, then text that reads as
// Big5 or as GBK by which blocks were read closely.)
TEST(ChineseTest, SameVerdictWhateverTheBuffer) {
  MemoryFileSystem fs;
  fs.files["t.txt"] = test::slurp(std::string(YOT_SOURCE_DIR) + "/tests/data/encodings/verdict_by_buffer.bin");
  ASSERT_FALSE(fs.files["t.txt"].empty());
  fs.in_buffer = 0;
  const Classification whole = Classifier(fs).check_file("t.txt");
  EXPECT_EQ(whole.kind, IN_BIG5);
  for (const std::size_t buffer : {1, 7, 46, 63, 64, 65, 100, 4096}) {
    fs.in_buffer = buffer;
    const Classification c = Classifier(fs).check_file("t.txt");
    EXPECT_EQ(c.kind, whole.kind) << "buffer " << buffer;
    EXPECT_EQ(c.gbk, whole.gbk) << "buffer " << buffer;
  }
}

TEST(ChineseTest, Verdicts) {
  const std::string gb = bytes({0xD6, 0xD0, 0xCE, 0xC4});    // 中文
  const std::string gbk_only = bytes({0x86, 0xB4});          // a GBK character beyond GB2312
  const std::string four = bytes({0x95, 0x32, 0x82, 0x36});  // U+20000
  const std::string big5 = bytes({0xA4, 0xA4, 0xA4, 0xE5, 0xB4, 0xFA, 0xB8, 0xD5, 0xB8, 0xDC, 0xC5, 0xE9,
                                  0xA5, 0x40, 0xAC, 0xC9, 0xB6, 0x7D, 0xA9, 0x6C});  // 中文測試語體世界開始
  std::string long_gb;
  for (int i = 0; i < 600; ++i) long_gb += gb + " ";
  struct Case {
    const char* what;
    std::string text;
    std::uint8_t kind;
    bool four_byte;
  } cases[] = {
      {"GB2312 alone", long_gb, IN_GB, false},
      {"one GBK character", long_gb + gbk_only, IN_GB18030, false},
      {"a four-byte code", long_gb + four, IN_GB18030, true},
      {"one invalid byte in 1,000 sequences", long_gb + gbk_only + "\x80", IN_GB18030, false},
      {"three invalid bytes in 1,200", long_gb + gbk_only + "\x80\x80\x80", IN_GB, false},
      {"a cut sequence at the end is no fault", long_gb + gbk_only + "\x86", IN_GB18030, false},
      {"Big5 text", big5 + "\n" + big5 + big5, IN_BIG5, false},
      {"Big5 too short to weigh", big5.substr(0, 14), IN_GB18030, false},
      {"Big5 whose pairs are all GB2312", big5.substr(0, 8), IN_GB, false},
      // Accented letters before ASCII ones read as GBK pairs, but no Chinese text is made of them only.
      {"Latin-1 text", "Fran\xE7ois M\xFCller, na\xEFve \xC9tienne, \xE7" "a, Mu\xF1oz\n", IN_GB, false},
      {"a GBK character among GB2312 ones", gb + "\xE9\x46" + gb, IN_GB18030, false},
  };
  for (const Case& c : cases) {
    const Verdict v = verdict(c.text, true, 4096);
    EXPECT_EQ(v.kind, c.kind) << c.what;
    EXPECT_EQ(v.four_byte, c.four_byte) << c.what;
  }
  // Each test can be turned off alone.
  EXPECT_EQ(verdict(big5 + big5 + big5, true, 4096, true, false).kind, IN_GB18030);
  EXPECT_EQ(verdict(big5 + big5 + big5, true, 4096, false, true).kind, IN_BIG5);
  EXPECT_EQ(verdict(long_gb + gbk_only, true, 4096, false, true).kind, IN_GB);
}

// The test reads Big5 pairs without the table: the same answer for every pair.
TEST(ChineseTest, Big5PairsAsTheTableHasThem) {
  for (int a = 0x81; a <= 0xFE; ++a) {
    for (int b = 0x40; b <= 0xFE; ++b) {
      if (b > 0x7E && b < 0xA1) continue;
      const auto x = static_cast<std::uint8_t>(a), y = static_cast<std::uint8_t>(b);
      ASSERT_EQ(ChineseTest::big5_assigned(x, y), big5_pair(x, y) != 0) << std::hex << a << " " << b;
    }
  }
}

// What a decoder delivers, with the codes beside its 0x80s.
template <class Decoder>
struct Delivered {
  Delivered(const std::string& input, const CharPolicy& policy, std::size_t buffer) {
    in.open_memory(input, false, buffer);
    form = std::make_unique<Decoder>(in, src.ring, policy);
    src.start(in, *form);
    for (int c; (c = src.get_one()) >= 0;) {
      text.push_back(static_cast<char>(c));
      if (c == 0x80) codes.push_back(src.last_wide());
    }
  }
  InStream in;
  CharSource src;
  std::unique_ptr<Decoder> form;
  std::string text;
  std::vector<std::uint32_t> codes;
};

// GBK and Big5 characters that GB2312 has come as their GB2312 pairs, the rest
// where the policy sends them, whatever the stream's buffer cuts.
TEST(CodeDecoders, DeliverGb2312PairsAndTheRestByThePolicy) {
  // 中 A1A4 镕 U+20000 € and a lone lead, in GB18030.
  const std::string gb18030 = bytes({0xD6, 0xD0, 0xA1, 0xA4, 0xE9, 0x46, 0x95, 0x32, 0x82, 0x36, 0xA2, 0xE3, 0x81}) + " a";
  // 中 測 (no GB2312 form) 世 and an unassigned pair, in Big5.
  const std::string big5 = bytes({0xA4, 0xA4, 0xB4, 0xFA, 0xA5, 0x40, 0xFE, 0xFE}) + "a";
  for (const std::size_t buffer : {1, 2, 3, 5, 4096}) {
    CharPolicy marked;
    marked.markers = true;
    const Delivered<Gb18030Decoder> g(gb18030, marked, buffer);
    EXPECT_EQ(g.text, bytes({0xD6, 0xD0, 0xA1, 0xA4, 0x80, 0x80, 0x80, 0x80}) + " a") << buffer;
    EXPECT_EQ(g.codes, (std::vector<std::uint32_t>{0x9555, 0x20000, 0x20AC, Ring::kInvalidByte | 0x81})) << buffer;
    const Delivered<Big5Decoder> b(big5, CharPolicy{}, buffer);
    EXPECT_EQ(b.text, bytes({0xD6, 0xD0, 0xCA, 0xC0}) + "a") << buffer;
    EXPECT_EQ(b.form->delivery().missing, 1u);
    EXPECT_EQ(b.form->delivery().invalid_bytes, 1u);
    // Where every character is kept, A1 A4 is U+00B7 and so stays a pair; U+30FB is kept by its code.
    CharPolicy kept;
    kept.keep = true;
    const Delivered<Gb18030Decoder> k(bytes({0xA1, 0xA4, 0x81, 0x39, 0xA7, 0x39}), kept, buffer);
    EXPECT_EQ(k.text, bytes({0xA1, 0xA4, 0x80}));
    EXPECT_EQ(k.codes, std::vector<std::uint32_t>{0x30FB});
  }
}

// GB18030 gives every GB2312 pair the character GB2312 gives it, but for the
// two the UTF-8 output reads as GB18030 does: the pairs pass as they are.
TEST(CodeDecoders, Gb2312PairsAreGb18030Characters) {
  for (int a = 0xA1; a <= 0xFE; ++a) {
    for (int b = 0xA1; b <= 0xFE; ++b) {
      const auto x = static_cast<std::uint8_t>(a), y = static_cast<std::uint8_t>(b);
      if (!gb_assigned(x, y)) continue;
      ASSERT_EQ(unicode_to_gb(gb18030_two(x, y)), x << 8 | y) << std::hex << a << " " << b;
    }
  }
}

// GB18030 and Big5 into UTF-8 exactly, straight from the stream: what a
// reading of the tables of its own gives, with the bytes dropped counted,
// whatever the stream's buffer cuts; with markers, through the character
// source, every character the same.
TEST(ExactTranscoding, AsTheTablesReadIt) {
  std::mt19937 rng(23);
  for (int round = 0; round < 200; ++round) {
    const bool big5 = round % 2 == 1;
    std::string text;
    for (int k = 0; k < 300; ++k) {
      const int what = static_cast<int>(rng() % 10);
      if (what < 4) {
        text += static_cast<char>(rng() % 0x80);  // NUL among them
      } else if (what < 9) {
        text += bytes({static_cast<std::uint8_t>(0x81 + rng() % 0x7E), static_cast<std::uint8_t>(0x40 + rng() % 0xBF)});
      } else {
        text += bytes({static_cast<std::uint8_t>(0x81 + rng() % 0x7E), static_cast<std::uint8_t>(0x30 + rng() % 10),
                       static_cast<std::uint8_t>(0x81 + rng() % 0x7E), static_cast<std::uint8_t>(0x30 + rng() % 10)});
      }
    }
    const std::uint8_t reading = big5 ? IN_BIG5 : IN_GB18030;
    std::u32string characters;
    const bool whole = fuzz::characters_of(text, reading, characters);
    const std::string want = fuzz::form_of(characters, false);
    for (const std::size_t buffer : {std::size_t{1}, std::size_t{3}, std::size_t{7}, std::size_t{0}}) {
      const std::string settings = "exact=1 in_over=1 in_state=" + std::to_string(reading) + " out_over=1 state=OUT_UTF8";
      const fuzz::Outcome o = fuzz::run({{"t.txt", text}}, {"t.txt", "t.utf8"}, settings, buffer);
      ASSERT_EQ(o.files.at("t.utf8"), want) << "round " << round << ", buffer " << buffer;
      EXPECT_EQ(o.messages.find("Dropped ") != std::string::npos, !whole) << o.messages;
      // With markers the run goes through the character source: the same text between the markers.
      const fuzz::Outcome m = fuzz::run({{"t.txt", text}}, {"t.txt", "m.utf8"}, settings + " error_out=1", buffer);
      std::string unmarked = m.files.at("m.utf8");
      for (std::size_t at; (at = unmarked.find("(?? ")) != std::string::npos;)
        unmarked.erase(at, unmarked.find(')', at) + 1 - at);
      ASSERT_EQ(unmarked, want) << "round " << round << ", buffer " << buffer << " with markers";
    }
  }
}

TEST(Simplifier, SaysWhyItCannotLoad) {
  Simplifier s("/nonexistent/t2s.json");
  EXPECT_FALSE(s.usable());
  EXPECT_FALSE(s.failure().empty());
  std::u32string out;
  const std::uint32_t text[] = {0x8AAA};
  EXPECT_FALSE(s.convert(text, 1, out));
}

}  // namespace
}  // namespace yot
