// yEnc: the keyword lines, good and bad.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "formats/yenc_format.h"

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

}  // namespace
}  // namespace yot
