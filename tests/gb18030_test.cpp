// The GB 18030 and Big5 (code page 950) tables: codes whose values iconv gives, both ways; every
// code and every code point of the two charsets through both lookups; and the generated files
// as their generators write them today, which hold them to iconv over the whole domain.
#include "charset/gb18030.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "charset/big5.h"

namespace fs = std::filesystem;

namespace yot {
namespace {

// Hex digits to bytes ("8140" -> 81 40).
std::string unhex(const std::string& hex) {
  std::string bytes;
  // Two digits make one byte, so a last odd digit is left out, and "" gives no bytes. The cast
  // keeps the bit pattern of values above 7F whether or not char is signed.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// The digits are upper case because the result is compared as text with the codes in the spot
// table. A length of 0 gives "", the same spelling the table uses for a code point without a form.
std::string hex_of(const std::uint8_t* p, int n) {
  std::string s;
  // Two digits and the terminating NUL.
  char digits[3];
  for (int i = 0; i < n; ++i) {
    std::snprintf(digits, sizeof digits, "%02X", p[i]);
    s += digits;
  }
  return s;
}

// The code point of a GB 18030 code of two or four bytes.
std::uint32_t gb18030_decode(const std::string& bytes) {
  // Zero-filled, so bytes the input lacks read as 0. Any length but two goes to the four-byte
  // lookup, so a one-byte code must not be passed here; the table's row for "41" is kEncodes for
  // that direction to be skipped.
  std::array<std::uint8_t, 4> p{};
  for (std::size_t i = 0; i < bytes.size() && i < 4; ++i) p[i] = static_cast<std::uint8_t>(bytes[i]);
  if (bytes.size() == 2) return gb18030_two(p[0], p[1]);
  return gb18030_four(p.data());
}

// The bytes unicode_to_gb18030 writes for cp, as hex; "" for none.
std::string gb18030_encode(std::uint32_t cp) {
  // The lookup returns how many bytes it wrote. The EE filler makes a length larger than what was
  // really written show up as EE in the hex, instead of as whatever the stack held.
  std::uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  return hex_of(out, unicode_to_gb18030(cp, out));
}

// The directions a row is checked in: kDecodes leaves out the writing, kEncodes leaves out the
// reading. Unmapped codes have to be kDecodes, since their cp of 0 only stands for "none" and must
// not be written back.
enum Way { kBoth, kDecodes, kEncodes };

// One row of known values. The code is kept as hex text because its length varies: one, two or
// four bytes, or none.
struct Spot {
  const char* code;  // hex; "" for a code point without a form
  std::uint32_t cp;  // 0: the code is unmapped
  Way way;           // kDecodes: the code decodes to cp, which is written otherwise
  const char* what;
};

// Values as glibc's iconv has them.
TEST(Gb18030Tables, SpotCodes) {
  // Four-byte codes count in mixed radix: the last byte has 10 values, the third 126, the second
  // 10. E3329A35 is (E3-90)*12600 + 2*1260 + (9A-81)*10 + 5 = 1,048,575 = FFFFF past 90308130,
  // hence U+10FFFF; the next code, E3329A36, must therefore give 0. Rows just inside and just
  // outside a range stand in pairs like this, to catch bounds that are off by one.
  const Spot spots[] = {
      {"41", 0x41, kEncodes, "ASCII is one byte"},
      {"8140", 0x4E02, kBoth, "the first GBK code"},
      {"A1A1", 0x3000, kBoth, "GB2312's ideographic space"},
      {"A1A4", 0x00B7, kBoth, "middle dot, U+30FB in GB2312"},
      {"A2E3", 0x20AC, kBoth, "euro sign"},
      {"A8BC", 0x1E3F, kBoth, "the 2005 swap"},
      {"8135F437", 0xE7C7, kBoth, "the 2005 swap, four-byte side"},
      {"A3A0", 0xE5E5, kBoth, "a PUA code point GB 18030 keeps"},
      {"AAA1", 0xE000, kBoth, "the first user-defined code"},
      {"FEFE", 0xE4C5, kBoth, "the last two-byte code"},
      {"A6D9", 0xFE10, kBoth, "a PUA code of 2005 at its equivalent"},
      {"FE59", 0x9FB4, kBoth, "a PUA code of 2005 at its equivalent"},
      {"FE51", 0x20087, kBoth, "a two-byte code beyond the BMP"},
      {"FE91", 0x241FE, kBoth, "the last of those"},
      {"95329031", 0x20087, kDecodes, "that code point's four-byte code"},
      {"9635B630", 0x241FE, kDecodes, "that code point's four-byte code"},
      {"81308130", 0x0080, kBoth, "the first four-byte code"},
      {"8431A439", 0xFFFF, kBoth, "the last four-byte code of the BMP"},
      {"90308130", 0x10000, kBoth, "the first supplementary code"},
      {"E3329A35", 0x10FFFF, kBoth, "the last supplementary code"},
      {"84318236", 0, kDecodes, "the 2005 code of U+FE10"},
      {"84318335", 0, kDecodes, "the 2005 code of U+FE19"},
      {"82359037", 0, kDecodes, "the 2005 code of U+9FB4"},
      {"8431A530", 0, kDecodes, "past the BMP's codes"},
      {"8F39FE39", 0, kDecodes, "before the supplementary codes"},
      {"E3329A36", 0, kDecodes, "past U+10FFFF"},
      {"FE39FE39", 0, kDecodes, "the last four-byte code"},
      {"817F", 0, kDecodes, "7F is no trail"},
      {"81FF", 0, kDecodes, "FF is no trail"},
      {"813F", 0, kDecodes, "below the trails"},
      {"8040", 0, kDecodes, "80 is no lead"},
      {"FF40", 0, kDecodes, "FF is no lead"},
      {"8130813A", 0, kDecodes, "3A is no last byte"},
      {"812F8130", 0, kDecodes, "2F is no second byte"},
      {"81308030", 0, kDecodes, "80 is no third byte"},
      {"8130FF30", 0, kDecodes, "FF is no third byte"},
      {"", 0xD800, kEncodes, "a surrogate"},
      {"", 0xDFFF, kEncodes, "a surrogate"},
      {"", 0xE78D, kEncodes, "the PUA code point of A6D9 in 2005"},
      {"", 0xE816, kEncodes, "the PUA code point of FE51 in 2005"},
      {"", 0x110000, kEncodes, "beyond Unicode"},
      {"", 0xFFFFFFFF, kEncodes, "beyond Unicode"},
  };
  for (const Spot& s : spots) {
    // The checks below are EXPECTs, so one run reports every wrong row, and this names the row.
    SCOPED_TRACE(std::string(s.code) + ": " + s.what);
    // Rows of kEncodes hold "" or a single byte, neither of which the decoding helper takes.
    if (s.way != kEncodes) {
      EXPECT_EQ(gb18030_decode(unhex(s.code)), s.cp);
    }
    if (s.way != kDecodes) {
      EXPECT_EQ(gb18030_encode(s.cp), s.code);
    }
  }
}

// Every code decodes to a code point that is written back as that code, but for the six
// four-byte codes whose code points are written as two bytes; every code point with a form
// decodes back from it. The counts are glibc's.
TEST(Gb18030Tables, EveryCodeAndCodePointRoundTrips) {
  int two = 0;
  // All 65,536 byte pairs are tried, not just well-formed ones, so a lookup that accepts a bad
  // lead or trail raises the count.
  for (int lead = 0; lead <= 0xFF; ++lead) {
    for (int trail = 0; trail <= 0xFF; ++trail) {
      const std::uint32_t cp = gb18030_two(lead, trail);
      if (cp == 0) continue;
      ++two;
      const std::uint8_t code[2] = {static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail)};
      // No exception is allowed here: a two-byte code is the form its code point is written in, so
      // no two of these codes can share a code point.
      ASSERT_EQ(gb18030_encode(cp), hex_of(code, 2)) << std::hex << cp;
    }
  }
  // 126 leads (81-FE) times 190 trails (40-7E and 80-FE): every well-formed pair is mapped.
  EXPECT_EQ(two, 23940);

  int bmp = 0, supplementary = 0, written_as_two = 0;
  std::array<std::uint8_t, 4> p{};
  // Only well-formed codes are walked, 126*10*126*10 = 1,587,600 of them; malformed bytes are left
  // to the spot table.
  for (int b1 = 0x81; b1 <= 0xFE; ++b1) {
    for (int b2 = 0x30; b2 <= 0x39; ++b2) {
      for (int b3 = 0x81; b3 <= 0xFE; ++b3) {
        for (int b4 = 0x30; b4 <= 0x39; ++b4) {
          p = {static_cast<std::uint8_t>(b1), static_cast<std::uint8_t>(b2), static_cast<std::uint8_t>(b3),
               static_cast<std::uint8_t>(b4)};
          const std::uint32_t cp = gb18030_four(p.data());
          if (cp == 0) continue;
          (cp <= 0xFFFF ? bmp : supplementary)++;
          const std::string back = gb18030_encode(cp);
          if (back.size() == 8) {  // four bytes in hex
            ASSERT_EQ(back, hex_of(p.data(), 4)) << std::hex << cp;
          } else {
            // The code point has a shorter form, which must lead back to it. 95329031 is such a
            // code: it gives U+20087, which is written FE51.
            ++written_as_two;
            ASSERT_EQ(gb18030_decode(unhex(back)), cp) << hex_of(p.data(), 4);
          }
        }
      }
    }
  }
  // The codes from 81308130 to 8431A439 number 3*12600 + 1260 + 35*10 + 10 = 39,420, so 18 of them
  // are unmapped; 84318236, 84318335 and 82359037 in the spot table are among those.
  EXPECT_EQ(bmp, 39402);
  // The sixteen planes above the BMP, 65,536 code points each, with no gaps.
  EXPECT_EQ(supplementary, 0x100000);
  EXPECT_EQ(written_as_two, 6);

  int forms = 0;
  for (std::uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    // Left unset, so only the first n bytes may be read.
    std::uint8_t out[4];
    const int n = unicode_to_gb18030(cp, out);
    if (n == 0) continue;
    ++forms;
    ASSERT_TRUE(n == 1 || n == 2 || n == 4) << std::hex << cp;
    // Holds both ways: ASCII is one byte, and nothing else is. U+0080 already takes four.
    ASSERT_EQ(n == 1, cp < 0x80) << std::hex << cp;
    const std::uint32_t back = n == 1 ? out[0] : n == 2 ? gb18030_two(out[0], out[1]) : gb18030_four(out);
    ASSERT_EQ(back, cp) << hex_of(out, n);
  }
  // This agrees with the counts above: 128 ASCII + 23,940 + 39,402 + 1,048,576 - 6 counted twice =
  // 1,112,040. A change to the tables that moves one count has to move the others to match.
  EXPECT_EQ(forms, 0x110000 - 0x800 - 24);  // all but the surrogates and the 24 PUA code points
}

// The Big5 counterpart of Spot. Each code is two bytes, so it fits a number with the lead in the
// high byte.
struct PairSpot {
  std::uint16_t pair;  // 0: cp has no pair
  std::uint32_t cp;    // 0: the pair is unmapped
  Way way;
  const char* what;
};

TEST(Gb18030Tables, Big5SpotPairs) {
  // Where two pairs share a code point, one row is kBoth and the other kDecodes: A451 and A2CC
  // both give U+5341, but only A451 is written for it.
  const PairSpot spots[] = {
      {0xA140, 0x3000, kBoth, "ideographic space"},
      {0xA1A1, 0xFE5B, kBoth, "a small form"},
      {0xA145, 0x2027, kBoth, "hyphenation point, as code page 950 has it"},
      {0xA3E1, 0x20AC, kBoth, "euro sign"},
      {0xA440, 0x4E00, kBoth, "the first hanzi of level 1"},
      {0xC67E, 0x7C72, kBoth, "the last hanzi of level 1"},
      {0xC6A1, 0xF6B1, kBoth, "the first PUA pair"},
      {0xC8FE, 0xF848, kBoth, "the last PUA pair"},
      {0xF9D5, 0x9F98, kBoth, "the last hanzi of level 2"},
      {0xF9D6, 0x7881, kBoth, "the first ETEN extension"},
      {0xF9FE, 0x2593, kBoth, "the last pair"},
      {0xA451, 0x5341, kBoth, "the hanzi written for U+5341"},
      {0xA2CC, 0x5341, kDecodes, "its copy among the symbols"},
      {0xA2A4, 0x2550, kBoth, "the box drawing piece written for U+2550"},
      {0xF9F9, 0x2550, kDecodes, "its ETEN copy"},
      {0xA3BF, 0x02CB, kBoth, "the last pair before the gap"},
      {0xA3C0, 0, kDecodes, "the gap before the euro sign"},
      {0xA3E2, 0, kDecodes, "the gap after it"},
      {0xC6A0, 0, kDecodes, "A0 is no trail"},
      {0xA17F, 0, kDecodes, "7F is no trail"},
      {0xA1FF, 0, kDecodes, "FF is no trail"},
      {0xA13F, 0, kDecodes, "below the trails"},
      {0x8140, 0, kDecodes, "user-defined, unmapped"},
      {0xA0FE, 0, kDecodes, "user-defined, unmapped"},
      {0xFA40, 0, kDecodes, "user-defined, unmapped"},
      {0xFEFE, 0, kDecodes, "user-defined, unmapped"},
      {0x8040, 0, kDecodes, "80 is no lead"},
      {0xFF40, 0, kDecodes, "FF is no lead"},
      {0, 0x41, kEncodes, "ASCII has no pair"},
      {0, 0x80, kEncodes, "U+0080 is a single byte"},
      {0, 0xE000, kEncodes, "the user-defined PUA is unmapped"},
      {0, 0x20000, kEncodes, "beyond the BMP"},
      {0, 0xFFFFFFFF, kEncodes, "beyond Unicode"},
  };
  for (const PairSpot& s : spots) {
    SCOPED_TRACE(s.what);
    if (s.way != kEncodes) {
      EXPECT_EQ(big5_pair(s.pair >> 8, s.pair & 0xFF), s.cp) << std::hex << s.pair;
    }
    if (s.way != kDecodes) {
      // A code point without a pair gives 0, which is what its row holds, so it needs no case of
      // its own.
      EXPECT_EQ(unicode_to_big5(s.cp), s.pair) << std::hex << s.cp;
    }
  }
}

// Every pair decodes to a code point written back as that pair, but for the ten second forms;
// every code point with a pair decodes back from it.
TEST(Gb18030Tables, Big5EveryPairAndCodePointRoundTrips) {
  int pairs = 0, second_forms = 0;
  for (int lead = 0; lead <= 0xFF; ++lead) {
    for (int trail = 0; trail <= 0xFF; ++trail) {
      const std::uint32_t cp = big5_pair(lead, trail);
      if (cp == 0) continue;
      ++pairs;
      ASSERT_TRUE(lead >= 0x81 && lead <= 0xFE && ((trail >= 0x40 && trail <= 0x7E) || trail >= 0xA1));
      const std::uint16_t back = unicode_to_big5(cp);
      // A second form, such as F9F9: it gives U+2550, which is written A2A4, and A2A4 must give
      // U+2550 again. A code point with no pair at all would come back as 0 and fail the check
      // below.
      if (back != (lead << 8 | trail)) {
        ++second_forms;
        ASSERT_EQ(big5_pair(back >> 8, back & 0xFF), cp) << std::hex << (lead << 8 | trail);
      }
    }
  }
  EXPECT_EQ(pairs, 13911);
  EXPECT_EQ(second_forms, 10);
  int written = 0;
  for (std::uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    const std::uint16_t pair = unicode_to_big5(cp);
    if (pair == 0) continue;
    ++written;
    ASSERT_EQ(big5_pair(pair >> 8, pair & 0xFF), cp) << std::hex << cp;
  }
  // The 13,911 pairs less the 10 second forms: one pair for each code point.
  EXPECT_EQ(written, 13901);
}

// ---------------------------------------------------------------------------------------
// The generators.

const char* const kCharmap = "/usr/share/i18n/charmaps/GB18030.gz";

// The parameter of the generator tests. Both names are relative to src/charset, and the output
// name is also what the script writes in the directory it is given.
struct Generator {
  const char* script;
  const char* output;
  bool reads_charmap;  // glibc's charmap (Debian package locales); else only iconv
};

// Each entry runs through both tests below.
const Generator kGenerators[] = {
    {"make_gb18030.py", "gb18030_tables.cpp", true},
    {"make_big5.py", "big5_tables.cpp", false},
};

// The shell's own lookup, judged by exit status with its output discarded. The name goes into the
// command unquoted, so it must be a plain word.
bool on_path(const char* tool) {
  return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

// Binary, so that the comparison is byte for byte. A file that cannot be opened gives "", which
// callers have to tell from a match.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class Gb18030Generators : public ::testing::TestWithParam<Generator> {
 protected:
  // Why the generator cannot run here, "" when it can.
  static std::string missing(const Generator& g) {
    if (!on_path("python3")) return "python3 is not on PATH";
    if (!on_path("iconv")) return "iconv is not on PATH";
    // Checked only for the generator that reads it, so a machine without the charmap still tests
    // the Big5 tables.
    if (g.reads_charmap && !fs::exists(kCharmap))
      return std::string(kCharmap) + " is missing (package locales)";
    return "";
  }
  // The start of a shell command, to which each test adds its arguments. The quotes keep a source
  // path with spaces in one piece.
  static std::string script(const Generator& g) {
    return "python3 '" + (fs::path(YOT_SOURCE_DIR) / "src/charset" / g.script).string() + "'";
  }
};

TEST_P(Gb18030Generators, CheckedInTablesAreWhatTheGeneratorWrites) {
  const Generator& g = GetParam();
  // A missing tool skips the test with its reason instead of failing it, since the tables
  // themselves are not at fault.
  if (const std::string why = missing(g); !why.empty())
    GTEST_SKIP() << why << ": " << g.output << " is not regenerated";
  // Named after the script, so the two generators do not share a directory.
  const fs::path fresh = fs::path(::testing::TempDir()) / (std::string("yot_") + g.script);
  fs::create_directories(fresh);
  const std::string command = script(g) + " '" + fresh.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::string expected = slurp(fs::path(YOT_SOURCE_DIR) / "src/charset" / g.output);
  // Without this, a checked-in file that cannot be read would equal an output that was never
  // written, both being "".
  ASSERT_FALSE(expected.empty()) << g.output;
  // A plain comparison inside EXPECT_TRUE keeps a mismatch from printing two whole table files.
  EXPECT_TRUE(slurp(fresh / g.output) == expected)
      << "src/charset/" << g.output << " differs from what " << g.script << " writes; regenerate it";
  fs::remove_all(fresh);
}

TEST_P(Gb18030Generators, TablesAgreeWithIconvOnEveryCode) {
  const Generator& g = GetParam();
  if (const std::string why = missing(g); !why.empty())
    GTEST_SKIP() << why << ": " << g.script << " --check not run";
  const fs::path log = fs::path(::testing::TempDir()) / (std::string("yot_check_") + g.script + ".log");
  // The script's exit status decides the test. Standard error follows standard output into the
  // log, which is read back only to explain a failure.
  const std::string command = script(g) + " --check >'" + log.string() + "' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command << "\n" << slurp(log);
  fs::remove(log);
}

INSTANTIATE_TEST_SUITE_P(Charsets, Gb18030Generators, ::testing::ValuesIn(kGenerators),
                         [](const ::testing::TestParamInfo<Generator>& info) {
                           // Test names must be unique and made of letters, digits and
                           // underscores. The flag tells just two generators apart, so a third
                           // entry needs its name from another field.
                           return std::string(info.param.reads_charmap ? "Gb18030" : "Big5");
                         });

}  // namespace
}  // namespace yot
