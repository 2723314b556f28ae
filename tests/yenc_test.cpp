// yEnc: the keyword lines, CRC32 in each form against known values and the
// bytewise form, the decoding kernel's vector forms against their scalar
// twin, and the decoder on blocks written by python3-sabyenc
// (tests/data/yenc/make_yenc.py), whole, damaged and hostile.
#include "kernels/yenc.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "formats/yenc_format.h"
#include "kernels/crc32.h"
#include "platform/in_stream.h"
#include "source/yenc_decoder.h"
#include "test_support.h"

namespace yot {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The pointer looks into `s` itself, so it holds while that string lives unchanged. Lengths are
// passed beside it, since the bytes may include NULs.
const std::uint8_t* u8(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

template <class T>
struct LineCase {
  std::string line;
  // Empty when the parser must refuse the line, written {} in the tables.
  std::optional<T> want;
};

TEST(YencFormat, BeginLines) {
  using B = YencBegin;
  // The values stand in the order part, total, line, size, name, with {} for a key that the line
  // lacks. INT64_MAX is the largest size accepted; one more must be refused rather than wrap to a
  // negative number.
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
    // This holds for the refused rows too: "=ybegin2" and "=ybegin size=1" count as keyword lines
    // though parse_ybegin returns nothing for them.
    EXPECT_TRUE(is_ykeyword(u8(c.line), c.line.size())) << c.line;
  }
  const std::string data = "=}abc", bare = "=ybegin\r\n";
  EXPECT_FALSE(is_ykeyword(u8(data), data.size()));
  EXPECT_TRUE(is_ybegin(u8(bare), bare.size()));
  // Six bytes are "=ybegi", one short of the keyword. The string goes on behind them, so the test
  // fails if the length passed is ignored.
  EXPECT_FALSE(is_ybegin(u8(bare), 6));
}

TEST(YencFormat, PartLines) {
  using P = YencPart;
  // Both bounds count from 1 and are inclusive: begin=7 end=7 is a part of one byte, begin=0 is
  // refused, and so is an end below its begin. The two keys may come in either order.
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
  // The values stand in the order size, part, pcrc32, crc32. A CRC has one to eight hex digits in
  // either case, without "0x". The last size is 2 to the 64th, which would come out as 0 if an
  // overflow went unnoticed.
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
  // These three forms are tested in each run. The carry-less multiply form joins them when it is
  // compiled in and kHasClmul holds, so a pass on one machine may not have covered it.
  std::vector<Crc> forms = {kernels::scalar::crc32_bytewise, kernels::scalar::crc32, kernels::crc32};
#if YOT_KERNELS_CLMUL
  if (kernels::clmul::kHasClmul) forms.push_back(kernels::clmul::crc32);
#endif
  return forms;
}

// The first argument is the CRC so far, 0 at the start. Callers do no inversion of their own: no
// bytes at all leave 0 as 0.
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
    // Starts off a 16-byte boundary and lengths from 0 up take a form through its short inputs,
    // its wide steps and its leftover bytes. At offset 15 the lengths run from 0 to 685.
    for (std::size_t at : {0, 1, 5, 15}) {
      for (std::size_t n = 0; at + n <= data.size(); ++n) {
        // A start value other than 0 shows that a form takes the earlier CRC into account at each
        // length, the empty one included.
        const std::uint32_t want = kernels::scalar::crc32_bytewise(0x12345678, u8(data) + at, n);
        ASSERT_EQ(crc(0x12345678, u8(data) + at, n), want) << "at " << at << " length " << n;
      }
    }
    // A CRC goes on from the one of the bytes before.
    const std::size_t cut = 333;
    // 333 bytes and then 367 must give the CRC of all 700, which is what lets a caller sum data
    // that arrives in pieces.
    EXPECT_EQ(crc(crc(0, u8(data), cut), u8(data) + cut, data.size() - cut), crc(0, u8(data), data.size()));
  }
}

using Kernel = std::size_t (*)(const std::uint8_t*, std::size_t, std::uint8_t*, kernels::YencState&);

// The kernel's forms: the scalar twin first, the reference of the others.
std::vector<Kernel> kernel_forms() {
  // The scalar form must stay first, because the comparison test takes forms[0] as its reference.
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
  // The second call writes right behind the n bytes of the first. For "=@" split at 1, the first
  // call writes nothing and leaves the escape pending in `st`; the second must then give 0x40 -
  // 0x6A = 0xD6, not 0x16.
  n += k(u8(in) + split, in.size() - split, out.data() + n, st);
  out.resize(n);
  return out;
}

struct KernelCase {
  std::string in;
  Bytes out;
};

TEST(YencKernel, DecodesEachRuleOfTheFormat) {
  // In the last row sixteen "=" are eight escaped pairs, each giving 0x3D - 0x6A = 0xD3. No escape
  // is left over, so "ab" decodes plainly to 0x37 0x38. A form that took each "=" for the start of
  // an escape would get this wrong.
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
    // Drawn again until it is none of the three. Their codes lie below 0x80, so the comparison
    // works whether char is signed or not.
    do c = static_cast<char>(rng());
    while (c == 0x3D || c == 0x0D || c == 0x0A);
  }
  return s;
}

// The inputs are built first, and then each form decodes each of them at each split. The fixed
// seed gives the same inputs in each run, so a reported failure can be repeated.
TEST(YencKernel, FormsAgreeAtEveryEscapeAndEverySplit) {
  std::mt19937 rng(7);
  std::vector<std::string> inputs;
  // One escape at every place of 48 characters, and at the place after it a line end.
  for (std::size_t at = 0; at < 48; ++at) {
    std::string s = plain_chars(48, rng);
    s[at] = 0x3D;
    // The character at at + 1 is the escaped one, so this line end is a real one and must be
    // dropped. With at = 15 the escape ends one 16-byte chunk and its character opens the next;
    // with at = 47 the escape is left waiting at the end.
    if (at + 2 < s.size()) s[at + 2] = 0x0A;
    inputs.push_back(s);
  }
  // Every count of line ends before and after a few kept bytes, up to whole chunks dropped.
  for (std::size_t ends = 0; ends <= 17; ++ends) {
    // The length is 40 throughout: 17 line ends, shared out between LF and CR, and 23 kept bytes.
    // At 16 or more on one side, a whole 16-byte chunk can hold nothing to keep.
    inputs.push_back(std::string(ends, 0x0A) + plain_chars(3, rng) + std::string(17 - ends, 0x0D) +
                     plain_chars(20, rng));
  }
  // Dense runs of the bytes that need a look, in every mix.
  const char dense[] = {0x3D, 0x3D, 0x0D, 0x0A, 'a', 0x2E, 0x00, static_cast<char>(0xFF)};
  // Lengths run from 40 to 103, so the tail left after whole chunks varies as well.
  for (int i = 0; i < 64; ++i) {
    std::string s = plain_chars(40 + i, rng);
    for (char& c : s) {
      // About a third of the characters are replaced. "=" stands twice in the table and so comes
      // up in two draws of eight, which makes runs such as "==" and "=" before a line end
      // frequent.
      if (rng() % 3 == 0) c = dense[rng() % sizeof dense];
    }
    inputs.push_back(s);
  }
  const std::vector<Kernel> forms = kernel_forms();
  for (const std::string& in : inputs) {
    // The unsplit scalar result is the measure for all forms, the scalar one included, so its own
    // carrying of state is tested too.
    const Bytes whole = decode_split(forms[0], in, in.size());
    for (Kernel k : forms) {
      // Splits 0 and in.size() make one of the two calls an empty one, which must leave the state
      // as it is.
      for (std::size_t split = 0; split <= in.size(); ++split) {
        ASSERT_EQ(decode_split(k, in, split), whole)
            << "split " << split << " of " << testing::PrintToString(in);
      }
    }
  }
}

// The decoder over `input`, with a stream buffer of `buffer` bytes.
struct Decoding {
  // The members are built before this body runs, so the decoder is already bound to `in` when the
  // text is opened.
  Decoding(const std::string& input, std::size_t buffer) { in.open_memory(input, false, buffer); }
  YencResult next() { return decoder.decode(); }
  InStream in;
  std::string out;
  // Declared last because its initializer uses `in`, and its callback appends to `out`. The
  // callback holds `this`, so a Decoding must stay where it was built. Returning true lets the
  // decoding go on.
  YencDecoder decoder{in, [this](const std::uint8_t* p, std::size_t n) {
                        out.append(reinterpret_cast<const char*>(p), n);
                        return true;
                      }};
};

// The result's flags by name, for tables to state.
std::string flags(const YencResult& r) {
  std::string s;
  // The order here is the order of names in the result, and the tables must follow it:
  // "size_mismatch crc_mismatch", not the reverse.
  const std::pair<bool, const char*> named[] = {
      {r.bad_header, "bad_header"},     {r.bad_trailer, "bad_trailer"}, {r.size_mismatch, "size_mismatch"},
      {r.crc_mismatch, "crc_mismatch"}, {r.missing_end, "missing_end"}, {r.read_error, "read_error"},
      {r.write_failed, "write_failed"},
  };
  for (const auto& [on, name] : named) {
    if (on) s += s.empty() ? name : std::string(" ") + name;
  }
  return s;
}

// Buffers of 1 to 3 bytes force refills inside "=y", between CR and LF and between an escape and
// its character. The results must be the same for all sizes.
const std::size_t kBuffers[] = {InStream::kDefaultBuffer, 1, 2, 3, 64};

std::string fixture(const std::string& name) {
  return test::slurp(std::string(YOT_SOURCE_DIR) + "/tests/data/yenc/" + name);
}

std::string with_lf_only(std::string s) {
  std::string t;
  for (char c : s) {
    // yEnc writes a character that would encode to CR as "=M", so a bare CR belongs to a line end
    // and dropping it changes no decoded byte.
    if (c != '\r') t.push_back(c);
  }
  return t;
}

TEST(YencDecoder, DecodesAWholeFileAsSabyencWroteIt) {
  const std::string want = fixture("single.bin");
  // slurp gives "" for a file it cannot read; this stops the test there instead of comparing
  // against nothing.
  ASSERT_EQ(want.size(), 3000u);
  for (const std::string& text : {fixture("single.yenc"), with_lf_only(fixture("single.yenc"))}) {
    for (std::size_t buffer : kBuffers) {
      Decoding d(text, buffer);
      const YencResult r = d.next();
      EXPECT_EQ(flags(r), "") << buffer;
      EXPECT_TRUE(r.ok() && r.found_end);
      EXPECT_EQ(d.out, want) << buffer;
      EXPECT_EQ(r.name, "single file.bin");
      EXPECT_EQ(r.size, 3000);
      EXPECT_EQ(r.decoded, 3000);
      EXPECT_EQ(r.crc, kernels::scalar::crc32_bytewise(0, u8(want), want.size()));
      // The left side is what the end line states, the right side what was summed over the decoded
      // bytes.
      EXPECT_EQ(r.crc32, r.crc);
      // The position counts what the decoder took, not what the buffer holds: it must stand just
      // past the end line.
      EXPECT_EQ(d.in.tell(), static_cast<std::int64_t>(text.size()));
    }
  }
}

TEST(YencDecoder, DecodesEachPartOfASplitFileInTurn) {
  const std::string whole = fixture("multi.bin");
  // First and last byte of each part, counted from 1: 2000, 2000 and 1000 bytes, together the 5000
  // of the file.
  const std::int64_t bounds[][2] = {{1, 2000}, {2001, 4000}, {4001, 5000}};
  for (std::size_t buffer : kBuffers) {
    Decoding d(fixture("multi.yenc"), buffer);
    for (int part = 1; part <= 3; ++part) {
      // `out` gathers all parts, so a part's own length is the growth since here.
      const std::size_t before = d.out.size();
      const YencResult r = d.next();
      ASSERT_EQ(flags(r), "") << "part " << part << " buffer " << buffer;
      EXPECT_EQ(r.part, part);
      EXPECT_EQ(r.total, 3);
      EXPECT_EQ(r.size, 5000);
      EXPECT_EQ(r.begin, bounds[part - 1][0]);
      EXPECT_EQ(r.end, bounds[part - 1][1]);
      EXPECT_EQ(r.pcrc32, r.crc);
      // crc32 covers the whole file and pcrc32 the one part, so a single part's data cannot
      // confirm crc32.
      EXPECT_EQ(r.crc32, kernels::crc32(0, u8(whole), whole.size()));
      EXPECT_EQ(static_cast<std::int64_t>(d.out.size() - before), r.decoded);
    }
    EXPECT_EQ(d.out, whole);
    // Past the last block nothing stands on a begin line.
    EXPECT_EQ(flags(d.next()), "bad_header");
  }
}

TEST(YencDecoder, ABlockWithoutItsEndStopsAtTheNextBegin) {
  std::string text = fixture("multi.yenc");
  const std::size_t end = text.find("=yend");
  // Takes the line end along, so that the next "=ybegin" still opens a line.
  text.erase(end, text.find('\n', end) + 1 - end);
  Decoding d(text, 64);
  const YencResult first = d.next();
  EXPECT_EQ(flags(first), "missing_end");
  EXPECT_EQ(first.decoded, 2000);
  // This works only if the first call left the second block's begin line unread.
  const YencResult second = d.next();
  EXPECT_EQ(flags(second), "");
  EXPECT_EQ(second.part, 2);
}

// single.yenc changed by `edit`, and the flags it leads to.
struct Damage {
  // Becomes part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  std::string (*edit)(std::string);
  const char* flags;
};

// The offset of a letter inside the data, past the escapes of the first lines.
std::size_t data_letter(const std::string& s) {
  // Goes to the start of the second line after offset 1000, then on to a capital that no "="
  // precedes. Such a letter is one plain data byte: losing it shortens the output by exactly one,
  // and changing it leaves the length alone.
  std::size_t i = s.find('\n', s.find('\n', 1000) + 1) + 1;
  while (!std::isupper(static_cast<unsigned char>(s[i])) || s[i - 1] == '=') ++i;
  return i;
}

// A changed byte keeps the length, so the CRC alone notices; a lost one gives 2999 bytes and
// upsets both checks. Without an end line there is no CRC to compare, and the begin line's size
// still shows whether data is lacking. In SizesDisagree the first "size=3000" is the begin line's,
// so the end line still says 3000.
const Damage kDamages[] = {
    {"ADamagedByte", [](std::string s) { return s.replace(data_letter(s), 1, "~"); }, "crc_mismatch"},
    {"ALostByte", [](std::string s) { return s.erase(data_letter(s), 1); }, "size_mismatch crc_mismatch"},
    {"NoEndLine", [](std::string s) { return s.substr(0, s.find("=yend")); }, "missing_end"},
    {"CutInsideTheData", [](std::string s) { return s.substr(0, 1500); }, "size_mismatch missing_end"},
    {"UnreadableEnd", [](std::string s) { return s.replace(s.find("crc32=") + 6, 1, "x"); }, "bad_trailer"},
    {"UnreadableBegin", [](std::string s) { return s.replace(s.find("size="), 5, "size=x"); }, "bad_header"},
    {"SizesDisagree", [](std::string s) { return s.replace(s.find("size=3000"), 9, "size=3001"); },
     "size_mismatch"},
};

class YencDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(YencDamage, IsReported) {
  const Damage& c = GetParam();
  for (std::size_t buffer : kBuffers) {
    Decoding d(c.edit(fixture("single.yenc")), buffer);
    EXPECT_EQ(flags(d.next()), c.flags) << buffer;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, YencDamage, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

struct Hostile {
  const char* name;
  std::string input;
  // The exact bytes expected, even where flags are raised: what was decoded before a fault still
  // reaches the callback.
  std::string out;
  const char* flags;
};

std::string block(const std::string& size, const std::string& body) {
  // Both lines state the same size, so a mismatch can come from the body alone. The body must
  // bring its own line end, or "=yend" would not open a line.
  return "=ybegin size=" + size + " name=t\r\n" + body + "=yend size=" + size + "\r\n";
}

// "a" and "b" decode to "7" and "8", and "." to 0x04. Of two dots opening a line one is dropped,
// as news transport doubles them, while a single dot is data: "..ab" and ".ab" both give three
// bytes. Literals such as "\x04" "78" are split because a hex escape would swallow the digits
// after it.
const Hostile kHostile[] = {
    {"DoubledLeadingDot", block("3", "..ab\r\n"),
     "\x04"
     "78",
     ""},
    {"LoneLeadingDot", block("3", ".ab\r\n"),
     "\x04"
     "78",
     ""},
    {"DotLineAlone", block("1", ".\r\n"), "\x04", ""},
    {"EscapeOpensALine", "=ybegin size=2 name=q\n=@a\n=yend size=2\n",
     "\xD6"
     "7",
     ""},
    {"Nuls", block("3", std::string("\0\0\r\n\0\r\n", 7)), "\xD6\xD6\xD6", ""},
    {"UnknownKeywordPassedOver", block("2", "a\r\n=yfoo bar\r\n=ypart begin=1 end=1\r\nb\r\n"), "78", ""},
    {"EscapeAtTheVeryEnd", "=ybegin size=1 name=e\r\nab=", "78", "size_mismatch missing_end"},
    {"DotAtTheVeryEnd", "=ybegin size=1 name=e\r\n.", "\x04", "missing_end"},
    {"EqualsAtTheVeryEnd", "=ybegin size=0 name=e\r\n=", "", "missing_end"},
    {"NoLineEnds", "=ybegin size=5 name=e\r\n" + std::string(300000, 'a'), std::string(300000, '7'),
     "size_mismatch missing_end"},
    {"LongName", "=ybegin size=0 name=" + std::string(10000, 'x') + "\r\n=yend size=0\r\n", "", "bad_header"},
    {"PartBeyondTheFile", "=ybegin part=1 size=2 name=p\r\n=ypart begin=2 end=3\r\nab\r\n=yend size=2\r\n",
     "78", "bad_header"},
    {"EndNamesAnotherPart",
     "=ybegin part=1 size=2 name=p\r\n=ypart begin=1 end=2\r\nab\r\n=yend size=2 part=2\r\n", "78",
     "bad_trailer"},
    {"NoBeginLine", "hello\r\n", "", "bad_header"},
    {"EmptyInput", "", "", "bad_header"},
};

class YencHostile : public ::testing::TestWithParam<Hostile> {};

TEST_P(YencHostile, DecodesWithinBounds) {
  const Hostile& c = GetParam();
  for (std::size_t buffer : kBuffers) {
    Decoding d(c.input, buffer);
    const YencResult r = d.next();
    EXPECT_EQ(flags(r), c.flags) << buffer;
    EXPECT_EQ(d.out, c.out) << buffer;
    // Leaves out LongName, which does open with "=ybegin", and PartBeyondTheFile, whose two bytes
    // are decoded despite the bad header.
    if (r.bad_header && r.decoded == 0 && !is_ybegin(u8(c.input), c.input.size())) {
      EXPECT_EQ(d.in.tell(), 0);  // not a block: the input stays where it stood
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, YencHostile, ::testing::ValuesIn(kHostile),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(YencDecoder, AFailedWriteStopsTheDecoding) {
  const std::string text = block("1000000", std::string(1000000, 'a') + "\r\n");
  InStream in;
  in.open_memory(text, false, 4096);
  int calls = 0;
  // Refuses the first write and would accept later ones, so a decoder that carried on regardless
  // would be caught by the count of calls.
  YencDecoder decoder(in, [&calls](const std::uint8_t*, std::size_t) { return ++calls > 1; });
  EXPECT_EQ(flags(decoder.decode()), "size_mismatch write_failed");
  EXPECT_EQ(calls, 1);
  // The text is a little over 1000000 bytes long, so a lower position shows that the rest was not
  // read through after the refusal.
  EXPECT_LT(in.tell(), 1000000);
}

}  // namespace
}  // namespace yot
