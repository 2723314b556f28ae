// yEnc: the keyword lines, and CRC32 in each form against known values and
// the bytewise form.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "formats/yenc_format.h"
#include "kernels/crc32.h"

namespace yot {
namespace {

const std::uint8_t* u8(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

template <class T>
struct LineCase {
  std::string line;
  std::optional<T> want;
};

TEST(YencFormat, BeginLines) {
  using B = YencBegin;
  const LineCase<B> cases[] = {
      {"=ybegin line=128 size=123456 name=mybinary.dat\r\n", B{{}, {}, 128, 123456, "mybinary.dat"}},
      {"=ybegin part=1 total=3 line=128 size=500000 name=my file.dat\r\n",
       B{1, 3, 128, 500000, "my file.dat"}},
      {"=ybegin  size=0\tcrc32=abc   name=\n", B{{}, {}, {}, 0, ""}},  // blanks, an unknown key, no name
      {"=ybegin size=9223372036854775807 name= a b \r", B{{}, {}, {}, INT64_MAX, " a b "}},
      {"=ybegin name=x size=5\r\n", {}},  // the name takes the rest of the line: no size
      {"=ybegin size=9223372036854775808 name=x", {}},
      {"=ybegin size=123456789012345678901234567890 name=x", {}},
      {"=ybegin size=12x name=x", {}},
      {"=ybegin size=-1 name=x", {}},
      {"=ybegin size=+1 name=x", {}},
      {"=ybegin size= name=x", {}},
      {"=ybegin part=0 size=1 name=x", {}},
      {"=ybegin part=4 total=3 size=1 name=x", {}},
      {"=ybegin line=128 name=x", {}},
      {"=ybegin size=1", {}},
      {"=ybegin junk size=1 name=x", {}},
      {"=ybegin2 size=1 name=x", {}},
      {"=yend size=1 name=x", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_ybegin(u8(c.line), c.line.size()), c.want) << c.line;
    EXPECT_TRUE(is_ykeyword(u8(c.line), c.line.size())) << c.line;
  }
  const std::string data = "=}abc", bare = "=ybegin\r\n";
  EXPECT_FALSE(is_ykeyword(u8(data), data.size()));
  EXPECT_TRUE(is_ybegin(u8(bare), bare.size()));
  EXPECT_FALSE(is_ybegin(u8(bare), 6));
}

TEST(YencFormat, PartLines) {
  using P = YencPart;
  const LineCase<P> cases[] = {
      {"=ypart begin=1 end=100000\r\n", P{1, 100000}},
      {"=ypart end=10 begin=5 \n", P{5, 10}},
      {"=ypart begin=7 end=7", P{7, 7}},
      {"=ypart begin=0 end=5", {}},
      {"=ypart begin=6 end=5", {}},
      {"=ypart begin=1", {}},
      {"=ypart begin=1 end=99999999999999999999", {}},
      {"=ypart begin=1 end=0x10", {}},
      {"=yparty begin=1 end=2", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_ypart(u8(c.line), c.line.size()), c.want) << c.line;
}

TEST(YencFormat, EndLines) {
  using E = YencEnd;
  const LineCase<E> cases[] = {
      {"=yend size=123456 crc32=abcDEF12\r\n", E{123456, {}, {}, 0xABCDEF12}},
      {"=yend size=500000 part=1 pcrc32=0123abcd crc32=FFFFFFFF\r\n", E{500000, 1, 0x0123ABCD, 0xFFFFFFFF}},
      {"=yend size=5 crc32=1", E{5, {}, {}, 1}},
      {"=yend size=0", E{0, {}, {}, {}}},
      {"=yend size=5 crc32=123456789", {}},
      {"=yend size=5 crc32=0x1234", {}},
      {"=yend size=5 crc32=", {}},
      {"=yend size=5 pcrc32=12g4", {}},
      {"=yend crc32=1234", {}},
      {"=yend size=5 part=0", {}},
      {"=yend size=18446744073709551616", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_yend(u8(c.line), c.line.size()), c.want) << c.line;
}

// The CRC32 forms; the bytewise one is the reference.
using Crc = std::uint32_t (*)(std::uint32_t, const std::uint8_t*, std::size_t);
std::vector<Crc> crc_forms() {
  std::vector<Crc> forms = {kernels::scalar::crc32_bytewise, kernels::scalar::crc32, kernels::crc32};
#if YOT_KERNELS_CLMUL
  if (kernels::clmul::kHasClmul) forms.push_back(kernels::clmul::crc32);
#endif
  return forms;
}

TEST(Crc32, KnownValues) {
  const std::pair<std::string, std::uint32_t> known[] = {
      {"", 0x00000000},
      {"a", 0xE8B7BE43},
      {"123456789", 0xCBF43926},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339},  // values as zlib.crc32 gives them
      {std::string(100, '\0'), 0x9988C6CA},
      {std::string(1000, static_cast<char>(0xFF)), 0xE0533230},
  };
  for (Crc crc : crc_forms()) {
    for (const auto& [text, value] : known) EXPECT_EQ(crc(0, u8(text), text.size()), value) << text.size();
  }
}

TEST(Crc32, FormsAgreeAtEveryLengthAndAlignment) {
  std::mt19937 rng(3);
  std::string data(700, '\0');
  for (char& c : data) c = static_cast<char>(rng());
  for (Crc crc : crc_forms()) {
    for (std::size_t at : {0, 1, 5, 15}) {
      for (std::size_t n = 0; at + n <= data.size(); ++n) {
        const std::uint32_t want = kernels::scalar::crc32_bytewise(0x12345678, u8(data) + at, n);
        ASSERT_EQ(crc(0x12345678, u8(data) + at, n), want) << "at " << at << " length " << n;
      }
    }
    // A CRC goes on from the one of the bytes before.
    const std::size_t cut = 333;
    EXPECT_EQ(crc(crc(0, u8(data), cut), u8(data) + cut, data.size() - cut), crc(0, u8(data), data.size()));
  }
}

}  // namespace
}  // namespace yot
