// yEnc: the keyword lines, CRC32 in each form against known values and the
// bytewise form, and the decoding kernel's vector forms against their scalar twin.
#include "kernels/yenc.h"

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

using Bytes = std::vector<std::uint8_t>;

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

using Kernel = std::size_t (*)(const std::uint8_t*, std::size_t, std::uint8_t*, kernels::YencState&);

// The kernel's forms: the scalar twin first, the reference of the others.
std::vector<Kernel> kernel_forms() {
  std::vector<Kernel> forms = {kernels::scalar::yenc_decode};
#if YOT_KERNELS_SSE2
  forms.push_back(kernels::sse2::yenc_decode);
  if (kernels::ssse3::kHasSsse3) forms.push_back(kernels::ssse3::yenc_decode);
#endif
  return forms;
}

// `in` decoded in two calls, split at `split`, the state carried between them.
Bytes decode_split(Kernel k, const std::string& in, std::size_t split) {
  Bytes out(in.size());  // exactly the room the kernel may use
  kernels::YencState st;
  std::size_t n = k(u8(in), split, out.data(), st);
  n += k(u8(in) + split, in.size() - split, out.data() + n, st);
  out.resize(n);
  return out;
}

struct KernelCase {
  std::string in;
  Bytes out;
};

TEST(YencKernel, DecodesEachRuleOfTheFormat) {
  const KernelCase cases[] = {
      {"", {}},
      {"*+", {0x00, 0x01}},                           // minus 0x2A
      {"\x29", {0xFF}},                               // modulo 256
      {"=@=J=M=}", {0xD6, 0xE0, 0xE3, 0x13}},         // escapes: minus 0x6A
      {"==", {0xD3}},                                 // "=" escapes an "=" too
      {"a\r\nb\nc\rd", {0x37, 0x38, 0x39, 0x3A}},     // line ends dropped
      {"a=\r\n", {0x37, 0xA3}},                       // an escaped CR is data (as sabyenc reads it)
      {std::string(20, 'a') + "=", Bytes(20, 0x37)},  // a final escape waits
      {std::string(16, '=') + "ab", {0xD3, 0xD3, 0xD3, 0xD3, 0xD3, 0xD3, 0xD3, 0xD3, 0x37, 0x38}},
  };
  for (Kernel k : kernel_forms()) {
    for (const KernelCase& c : cases) EXPECT_EQ(decode_split(k, c.in, c.in.size()), c.out) << c.in;
  }
}

// Plain characters (none of "=", CR, LF) of a fixed seed.
std::string plain_chars(std::size_t n, std::mt19937& rng) {
  std::string s(n, 'a');
  for (char& c : s) {
    do c = static_cast<char>(rng());
    while (c == 0x3D || c == 0x0D || c == 0x0A);
  }
  return s;
}

TEST(YencKernel, FormsAgreeAtEveryEscapeAndEverySplit) {
  std::mt19937 rng(7);
  std::vector<std::string> inputs;
  // One escape at every place of 48 characters, and at the place after it a line end.
  for (std::size_t at = 0; at < 48; ++at) {
    std::string s = plain_chars(48, rng);
    s[at] = 0x3D;
    if (at + 2 < s.size()) s[at + 2] = 0x0A;
    inputs.push_back(s);
  }
  // Every count of line ends before and after a few kept bytes, up to whole chunks dropped.
  for (std::size_t ends = 0; ends <= 17; ++ends) {
    inputs.push_back(std::string(ends, 0x0A) + plain_chars(3, rng) + std::string(17 - ends, 0x0D) +
                     plain_chars(20, rng));
  }
  // Dense runs of the bytes that need a look, in every mix.
  const char dense[] = {0x3D, 0x3D, 0x0D, 0x0A, 'a', 0x2E, 0x00, static_cast<char>(0xFF)};
  for (int i = 0; i < 64; ++i) {
    std::string s = plain_chars(40 + i, rng);
    for (char& c : s) {
      if (rng() % 3 == 0) c = dense[rng() % sizeof dense];
    }
    inputs.push_back(s);
  }
  const std::vector<Kernel> forms = kernel_forms();
  for (const std::string& in : inputs) {
    const Bytes whole = decode_split(forms[0], in, in.size());
    for (Kernel k : forms) {
      for (std::size_t split = 0; split <= in.size(); ++split) {
        ASSERT_EQ(decode_split(k, in, split), whole)
            << "split " << split << " of " << testing::PrintToString(in);
      }
    }
  }
}

}  // namespace
}  // namespace yot
