// The GB2312 tables against an independent peer, glibc's iconv(3), over their whole domain:
// every pair A1-FE x A1-FE one way, every BMP code point the other. The checked-in generated
// file must also be what its generator writes today.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "charset/gb2312.h"

namespace fs = std::filesystem;

namespace yot {
namespace {

// One iconv conversion descriptor, reset before each conversion (GB2312 is stateless anyway).
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // The whole of `in` converted, or nothing when iconv refuses any of it.
  std::optional<std::string> convert(const std::string& in) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::string src = in;
    char out[16];
    char* ip = src.data();
    char* op = out;
    std::size_t il = src.size(), ol = sizeof out;
    if (iconv(cd_, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || il != 0) return std::nullopt;
    if (iconv(cd_, nullptr, nullptr, &op, &ol) == static_cast<std::size_t>(-1)) return std::nullopt;
    return std::string(out, op);
  }

 private:
  iconv_t cd_;
};

std::string utf8(std::uint32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | cp >> 6);
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | cp >> 12);
    s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

// The code point of a UTF-8 string of one BMP character, 0 for anything else.
std::uint32_t one_code_point(const std::string& s) {
  const auto u = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[i])); };
  if (s.size() == 1 && u(0) < 0x80) return u(0);
  if (s.size() == 2 && (u(0) & 0xE0) == 0xC0) return (u(0) & 0x1F) << 6 | (u(1) & 0x3F);
  if (s.size() == 3 && (u(0) & 0xF0) == 0xE0) return (u(0) & 0x0F) << 12 | (u(1) & 0x3F) << 6 | (u(2) & 0x3F);
  return 0;
}

std::string pair_bytes(int a, int b) { return {static_cast<char>(a), static_cast<char>(b)}; }

std::string pair_name(int a, int b) {
  char name[8];
  std::snprintf(name, sizeof name, "%02X %02X", a, b);
  return name;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(CharsetTables, AssignedPairsAreTheCodecsCount) {
  int count = 0;
  for (int a = 0; a <= 0xFF; ++a) {
    for (int b = 0; b <= 0xFF; ++b) {
      const bool assigned = gb_assigned(a, b);
      count += assigned;
      EXPECT_EQ(assigned, gb_to_unicode(a, b) != 0) << pair_name(a, b);
      if (a < 0xA1 || a > 0xFE || b < 0xA1 || b > 0xFE) {
        EXPECT_FALSE(assigned) << pair_name(a, b);
      }
    }
  }
  EXPECT_EQ(count, 7445);
}

struct Spot {
  int a, b;
  std::uint16_t cp;  // 0: not assigned
};

TEST(CharsetTables, SpotValues) {
  const Spot spots[] = {
      {0xB0, 0xA1, 0x554A},  // 啊, the first hanzi
      {0xA1, 0xA1, 0x3000},  // ideographic space
      {0xA8, 0xA4, 0x00E0},  // à
      {0xA9, 0xA4, 0x2500},  // ─
      {0xD7, 0xF9, 0x5EA7},  // 座, the last pair of row 55
      {0xF7, 0xFE, 0x9F44},  // the last hanzi
      {0xA1, 0xA4, 0x30FB},  // GB2312's middle dot (GBK: U+00B7)
      {0xA1, 0xAA, 0x2015},  // GB2312's dash (GBK: U+2014)
      {0xD7, 0xFA, 0},       // row 55 ends at F9
      {0xA2, 0xA1, 0},       // row 2 starts at B1
      {0xA6, 0xB9, 0},       // between the Greek capitals and small letters
      {0x86, 0xB4, 0},       // GBK only
      {0xAA, 0xA1, 0},       // row 10 is empty
      {0xA1, 0xFF, 0},       // second byte out of range
  };
  for (const Spot& s : spots) {
    SCOPED_TRACE(pair_name(s.a, s.b));
    EXPECT_EQ(gb_assigned(s.a, s.b), s.cp != 0);
    EXPECT_EQ(gb_to_unicode(s.a, s.b), s.cp);
    if (s.cp != 0) {
      EXPECT_EQ(unicode_to_gb(s.cp), s.a << 8 | s.b);
    }
  }
}

TEST(CharsetTables, ExtrasAndCodePointsWithoutPairs) {
  EXPECT_EQ(unicode_to_gb(0x00B7), 0xA1A4);
  EXPECT_EQ(unicode_to_gb(0x2014), 0xA1AA);
  for (std::uint32_t cp : {0x0u, 0x41u, 0x7Fu, 0xD800u, 0xDFFFu, 0xFFFFu, 0x10000u, 0x2A6D6u, 0x10FFFFu,
                           0x110000u, 0xFFFFFFFFu}) {
    EXPECT_EQ(unicode_to_gb(cp), 0) << std::hex << cp;
  }
}

TEST(CharsetTables, RoundTripsEveryPair) {
  for (int a = 0xA1; a <= 0xFE; ++a) {
    for (int b = 0xA1; b <= 0xFE; ++b) {
      if (gb_assigned(a, b)) {
        EXPECT_EQ(unicode_to_gb(gb_to_unicode(a, b)), a << 8 | b) << pair_name(a, b);
      }
    }
  }
}

TEST(CharsetTables, RowSpansFollowTheBitmap) {
  for (int a = 0; a <= 0xFF; ++a) {
    SCOPED_TRACE(pair_name(a, 0));
    int first = 0, last = 0, count = 0;
    for (int b = 0xA1; b <= 0xFE; ++b) {
      if (!gb_assigned(a, b)) continue;
      if (first == 0) first = b;
      last = b;
      ++count;
    }
    const GbRow row = gb_row(a);
    EXPECT_EQ(row.first, first);
    EXPECT_EQ(row.last, last);
    EXPECT_EQ(gb_row_last(a), last);
    EXPECT_EQ(row.gapless, count != 0 && count == last - first + 1);
    EXPECT_EQ(gb_row_complete(a), count == 94);
  }
}

TEST(CharsetTables, RowsAsTheStandardLaysThemOut) {
  for (int row = 1; row <= 94; ++row) {
    const int lead = 0xA0 + row;
    SCOPED_TRACE(row);
    const bool complete = row == 1 || row == 3 || (row >= 16 && row <= 87 && row != 55);
    EXPECT_EQ(gb_row_complete(lead), complete);
    const bool empty = (row >= 10 && row <= 15) || row >= 88;
    EXPECT_EQ(gb_row_last(lead) == 0, empty);
  }
  EXPECT_EQ(gb_row(0xD7).first, 0xA1);
  EXPECT_EQ(gb_row_last(0xD7), 0xF9);
  EXPECT_TRUE(gb_row(0xD7).gapless);
  EXPECT_FALSE(gb_row(0xA2).gapless);
}

TEST(CharsetIconv, EveryPairAsIconvDecodesIt) {
  Iconv from_gb("UTF-8", "GB2312");
  ASSERT_TRUE(from_gb.ok()) << "iconv_open(\"UTF-8\", \"GB2312\") failed";
  int agreed = 0;
  for (int a = 0xA1; a <= 0xFE; ++a) {
    for (int b = 0xA1; b <= 0xFE; ++b) {
      const std::optional<std::string> out = from_gb.convert(pair_bytes(a, b));
      const std::uint32_t cp = out ? one_code_point(*out) : 0;
      EXPECT_EQ(gb_assigned(a, b), out.has_value()) << pair_name(a, b);
      EXPECT_EQ(gb_to_unicode(a, b), cp) << pair_name(a, b);
      agreed += out.has_value() && gb_to_unicode(a, b) == cp;
    }
  }
  EXPECT_EQ(agreed, 7445);
}

TEST(CharsetIconv, EveryBmpCodePointAsIconvEncodesIt) {
  Iconv to_gb("GB2312", "UTF-8");
  ASSERT_TRUE(to_gb.ok()) << "iconv_open(\"GB2312\", \"UTF-8\") failed";
  int pairs = 0;
  for (std::uint32_t cp = 0; cp <= 0xFFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) {
      EXPECT_EQ(unicode_to_gb(cp), 0) << std::hex << cp;  // surrogates have no UTF-8 form
      continue;
    }
    const std::optional<std::string> out = to_gb.convert(utf8(cp));
    int expected = 0;
    if (out) {
      ASSERT_EQ(out->size(), cp < 0x80 ? 1u : 2u) << std::hex << cp;  // ASCII has no pair
      if (cp >= 0x80) {
        expected = static_cast<unsigned char>((*out)[0]) << 8 | static_cast<unsigned char>((*out)[1]);
      }
    }
    // iconv refuses our two extras (checked elsewhere); should it take them one day, it must agree.
    if ((cp == 0x00B7 || cp == 0x2014) && !out) continue;
    EXPECT_EQ(unicode_to_gb(cp), expected) << std::hex << cp;
    pairs += expected != 0;
  }
  EXPECT_EQ(pairs, 7445);
}

TEST(CharsetGenerator, CheckedInTablesAreWhatTheGeneratorWrites) {
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "python3 is not on PATH: the GB2312 tables are not compared with make_gb2312.py";
  }
  const fs::path source = YOT_SOURCE_DIR;
  const fs::path fresh = fs::path(::testing::TempDir()) / "yot_gb2312";
  fs::create_directories(fresh);
  const std::string command =
      "python3 '" + (source / "src/charset/make_gb2312.py").string() + "' '" + fresh.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  for (const char* name : {"gb2312_rows.h", "gb2312_tables.cpp"}) {
    const std::string expected = slurp(source / "src/charset" / name);
    const std::string generated = slurp(fresh / name);
    ASSERT_FALSE(expected.empty()) << name;
    EXPECT_TRUE(generated == expected) << "src/charset/" << name << " differs from what make_gb2312.py "
                                       << "writes; regenerate it";
  }
  fs::remove_all(fresh);
}

}  // namespace
}  // namespace yot
