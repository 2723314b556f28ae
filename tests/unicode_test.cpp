// UTF-8 input and output, and the exact conversion: the forms that deliver
// GB2312 text, the plain HZ that Python's codec writes, character for character.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <type_traits>

#include "charset/gb2312.h"
#include "charset/utf8.h"
#include "classify/utf8_validator.h"
#include "formats/hz_format.h"
#include "source/exact_hz_decoder.h"
#include "source/utf8_decoder.h"
#include "test_support.h"

namespace yot {
namespace {

using test::bytes;

// What the form delivers, and the codes beside its 0x80s.
struct Delivered {
  // One byte 0x80 stands here for each character or byte that the form marks instead of dropping.
  std::string bytes;
  // In the order of the 0x80s in `bytes`, so the nth code belongs to the nth marker.
  std::vector<std::uint32_t> codes;
};

template <typename Form>
Delivered deliver(const std::string& input, bool markers, std::size_t buffer,
                  unsigned long* dropped = nullptr, unsigned long* missing = nullptr) {
  InStream in;
  in.open_memory(input, false, buffer);
  CharSource src;
  auto made = [&] {
    if constexpr (std::is_constructible_v<Form, InStream&, Ring&, const CharPolicy&>) {
      CharPolicy policy;
      policy.markers = markers;
      return std::make_unique<Form>(in, src.ring, policy);
    } else {
      return std::make_unique<Form>(in, src.ring, markers);
    }
  };
  const auto form = made();
  src.start(in, *form);
  Delivered d;
  for (int c; (c = src.get_one()) >= 0;) {
    d.bytes.push_back(static_cast<char>(c));
    if (c == 0x80) d.codes.push_back(src.last_wide());
  }
  if constexpr (requires { form->delivery(); }) {
    if (dropped) *dropped = form->delivery().invalid_bytes;
    if (missing) *missing = form->delivery().missing;
  } else {
    if (dropped) *dropped = form->invalid;
  }
  return d;
}

TEST(Utf8Input, DeliversTheGb2312Text) {
  const std::string text = "中文 text, ·—。\r\n";
  const std::string gb =
      bytes({0xD6, 0xD0, 0xCE, 0xC4}) + " text, " + bytes({0xA1, 0xA4, 0xA1, 0xAA, 0xA1, 0xA3}) + "\r\n";
  // Sizes 1 and 2 are shorter than the three-byte characters in the text, so each of those has to
  // survive at least one refill.
  for (std::size_t buffer : {4096, 1, 2, 3, 5}) {
    EXPECT_EQ(deliver<Utf8Decoder>(text, false, buffer).bytes, gb) << buffer;
    // A byte order mark at the start is dropped.
    EXPECT_EQ(deliver<Utf8Decoder>("\xEF\xBB\xBF" + text, false, buffer).bytes, gb) << buffer;
  }
}

// The literal is split after hex escapes because the letters d, e and f would otherwise be read as
// further hex digits.
TEST(Utf8Input, CharactersWithoutAGb2312FormAndBadBytes) {
  // 說 (traditional only), an emoji, ç, then an invalid byte, an overlong form and a surrogate.
  const std::string text =
      "a說b😀cç\xFF"
      "d\xC0\xAF"
      "e\xED\xA0\x80"
      "f";
  for (std::size_t buffer : {4096, 1, 3}) {
    unsigned long invalid = 0, missing = 0;
    const Delivered plain = deliver<Utf8Decoder>(text, false, buffer, &invalid, &missing);
    EXPECT_EQ(plain.bytes, "abcdef") << buffer;
    EXPECT_EQ(missing, 3u) << buffer;
    EXPECT_EQ(invalid, 6u) << buffer;  // FF, C0, AF, ED, A0, 80: each byte alone
    const Delivered marked = deliver<Utf8Decoder>(text, true, buffer);
    // The six letters plus nine markers: three for characters without a GB2312 form and six for
    // bad bytes.
    EXPECT_EQ(marked.bytes.size(), 6u + 9u) << buffer;
    // An assertion that ends the test, since the lines below index into `codes`.
    ASSERT_EQ(marked.codes.size(), 9u) << buffer;
    EXPECT_EQ(marked.codes[0], 0x8AAAu);
    EXPECT_EQ(marked.codes[1], 0x1F600u);
    EXPECT_EQ(marked.codes[2], 0xE7u);
    // A character's code is its plain code point; a bad byte is told apart by kInvalidByte
    // combined with the byte's value.
    EXPECT_EQ(marked.codes[3], Ring::kInvalidByte | 0xFF);
  }
}

TEST(ExactHzInput, ReadsAsRfc1843Says) {
  // `dropped`: what is no character, each counted once; an escape that
  // RFC 1843 does not define ("~" and any other character) is one.
  const struct {
    const char* what;
    std::string input;
    std::string gb;
    unsigned long dropped;
  } cases[] = {
      {"a span", "a~{0!~}b", "a" + bytes({0xB0, 0xA1}) + "b", 0},
      {"two tildes are one", "a~~b", "a~b", 0},
      {"a tilde and a line end join the lines", "a~\nb~\r\nc", "abc", 0},
      {"outside a span a tilde alone goes", "a~bc", "abc", 1},
      {"a span closed that was not open loses nothing", "ab~}c", "abc", 0},
      {"a line end closes a span and stays", "~{0!\r\n0!", bytes({0xB0, 0xA1}) + "\r\n0!", 0},
      {"inside a span a tilde and any byte go", "~{0!~x1!~}", bytes({0xB0, 0xA1, 0xB1, 0xA1}), 1},
      {"8-bit bytes are no character",
       "a\xB0\xA1"
       "b",
       "ab", 2},
      {"a tilde second in a pair is a pair byte", "~{<~0!~}", bytes({0xBC, 0xFE, 0xB0, 0xA1}), 0},
      {"a byte that opens no pair goes alone",
       "~{ 0!\x7F"
       "0!~}",
       bytes({0xB0, 0xA1, 0xB0, 0xA1}), 2},
      {"a lead without its second byte goes alone", "~{0!0\n0!0~}", bytes({0xB0, 0xA1}) + "\n0!0", 1},
  };
  for (const auto& c : cases) {
    for (std::size_t buffer : {4096, 1, 2}) {
      unsigned long dropped = 0;
      EXPECT_EQ(deliver<ExactHzDecoder>(c.input, false, buffer, &dropped).bytes, c.gb)
          << c.what << " buffer " << buffer;
      EXPECT_EQ(dropped, c.dropped) << c.what << " buffer " << buffer;
    }
  }
}

TEST(ExactHzInput, DroppedBytesAreCountedOrMarked) {
  // The NUL is appended as a string of length one, because a NUL inside the literal would end the
  // conversion to std::string.
  const std::string input = "~{ 0!0\n\xB0~{" + std::string(1, '\0');
  unsigned long dropped = 0;
  EXPECT_EQ(deliver<ExactHzDecoder>(input, false, 4096, &dropped).bytes, bytes({0xB0, 0xA1}) + "\n");
  EXPECT_EQ(dropped, 4u);  // the blank, the lone "0", B0 and the NUL
  const Delivered marked = deliver<ExactHzDecoder>(input, true, 3, &dropped);
  // With markers on, nothing is counted as dropped; the same four bytes show up as codes instead.
  EXPECT_EQ(dropped, 0u);
  // The first B0 is the lone "0" (0x30) reported with its high bit set; the second is the B0 byte
  // that stood outside a span.
  const std::vector<std::uint32_t> codes = {Ring::kInvalidByte | 0x20, Ring::kInvalidByte | 0xB0,
                                            Ring::kInvalidByte | 0xB0, Ring::kInvalidByte | 0x00};
  EXPECT_EQ(marked.codes, codes);
}

// Fed whole or a byte at a time, the validator gives one answer.
TEST(Utf8Validator, ValidToTheEndWithAMultiByteSequence) {
  // The long valid row holds the edges of the ranges: U+0080, U+07FF, U+0800, U+D7FF, U+E000,
  // U+10000 and U+10FFFF. ASCII alone expects false because the answer also requires a multi-byte
  // sequence.
  const struct {
    std::string bytes;
    bool utf8;
  } cases[] = {
      {"plain ASCII only", false},
      {"\xC2\x80 \xDF\xBF \xE0\xA0\x80 \xED\x9F\xBF \xEE\x80\x80 \xF0\x90\x80\x80 \xF4\x8F\xBF\xBF", true},
      {"\xC1\xBF", false},          // overlong
      {"\xE0\x9F\xBF", false},      // overlong
      {"\xF0\x8F\xBF\xBF", false},  // overlong
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\xE4\xB8", false},  // cut short
      {"\xE4\xB8\xAD\xAD", false},
      {"abcdefgh\xE4\xB8\xADijklmnop", true},
  };
  for (const auto& c : cases) {
    Utf8Validator whole, pieces;
    const auto* p = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
    whole.add(p, c.bytes.size());
    for (std::size_t i = 0; i < c.bytes.size(); ++i) pieces.add(p + i, 1);
    EXPECT_EQ(whole.is_utf8(), c.utf8) << c.bytes;
    EXPECT_EQ(pieces.is_utf8(), c.utf8) << c.bytes;
  }
}

// What Python's hz codec writes for the same text.
TEST(PlainHzOutput, AsPythonWritesIt) {
  // The tilde doubles to "~~", the two adjacent pairs share one span, and the span closes before
  // the line end and opens again after it. D7 FA has no character in GB2312, and the output ending
  // in "b" shows that it leaves neither bytes nor an open span.
  PlainHz hz;
  std::string out;
  const std::string gb =
      "a~" + bytes({0xB0, 0xA1, 0xB1, 0xA1}) + "\r\n" + bytes({0xB0, 0xA1}) + "b" + bytes({0xD7, 0xFA});
  hz.encode(reinterpret_cast<const std::uint8_t*>(gb.data()), gb.size(), out);
  hz.close(out);
  EXPECT_EQ(out, "a~~~{0!1!~}\r\n~{0!~}b");
}

// The validator against a reading sequence by sequence, on random mixtures of
// valid and broken sequences fed in pieces of random sizes.
bool reads_as_utf8(const std::string& s) {
  bool multibyte = false;
  for (std::size_t i = 0; i < s.size();) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(s.data()) + i;
    const int n = utf8_length(p[0]);
    // The length is checked against the end of the string before decoding, so utf8_decode never
    // reads past it. A sequence cut short at the end therefore counts as invalid.
    if (n == 0 || i + static_cast<std::size_t>(n) > s.size() || utf8_decode(p, n) < 0) return false;
    multibyte |= n > 1;
    i += static_cast<std::size_t>(n);
  }
  // False for an empty string and for pure ASCII, the same rule the validator follows.
  return multibyte;
}

// Where a reading sequence by sequence finds the first byte that is no
// UTF-8 (-1: none), and the multi-byte leads before it.
std::pair<std::int64_t, std::uint64_t> first_fault(const std::string& s) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  auto cont = [&](std::size_t i) { return (p[i] & 0xC0) == 0x80; };
  std::uint64_t leads = 0;
  for (std::size_t i = 0; i < s.size();) {
    const int n = utf8_length(p[i]);
    if (n == 1) {
      ++i;
      continue;
    }
    if (n == 0) return {static_cast<std::int64_t>(i), leads};
    ++leads;
    for (int k = 1; k < n; ++k) {
      if (i + k >= s.size()) return {static_cast<std::int64_t>(s.size()), leads};
      if (!cont(i + k)) return {static_cast<std::int64_t>(i + k), leads};
      // The second byte's range: what the sequence decodes to, as far as it goes, is no overlong form,
      // surrogate or code point past U+10FFFF.
      if (k == 1) {
        std::uint8_t probe[4] = {p[i], p[i + 1], 0x80, 0x80};
        if (n > 2 && utf8_decode(probe, n) < 0) return {static_cast<std::int64_t>(i + 1), leads};
      }
    }
    i += static_cast<std::size_t>(n);
  }
  return {-1, leads};
}

TEST(Utf8Validator, AgreesWithReadingSequenceBySequence) {
  const std::string pieces[] = {"a",
                                "~",
                                "\xC2\xA9",
                                "\xE4\xB8\xAD",
                                "\xF0\x9F\x98\x80",
                                "\xEF\xBB\xBF",
                                "\xE0\xA0\x80",
                                "\xED\x9F\xBF",
                                "\xF4\x8F\xBF\xBF",
                                "\xE0\x9F\xBF",
                                "\xED\xA0\x80",
                                "\xF0\x8F\xBF\xBF",
                                "\xF4\x90\x80\x80",
                                "\xC1\x81",
                                "\x80",
                                "\xE4\xB8",
                                "\xF8",
                                "\xFF"};
  std::mt19937 rng(1843);
  for (int round = 0; round < 3000; ++round) {
    std::string s;
    const bool broken = round % 3 == 0;
    for (std::size_t k = rng() % 300; k > 0; --k) s += pieces[rng() % (broken ? std::size(pieces) : 10)];
    Utf8Validator v;
    Utf8Reading reading;
    for (std::size_t i = 0; i < s.size();) {
      const std::size_t n = std::min<std::size_t>(s.size() - i, 1 + rng() % 150);
      v.add(reinterpret_cast<const std::uint8_t*>(s.data()) + i, n);
      reading.add(reinterpret_cast<const std::uint8_t*>(s.data()) + i, n);
      i += n;
    }
    reading.end();
    ASSERT_EQ(v.is_utf8(), reads_as_utf8(s)) << "round " << round;
    // The report's reading says what the validator says, and where the bytes fail.
    const auto [at, leads] = first_fault(s);
    ASSERT_EQ(reading.invalid_at(), at) << "round " << round;
    ASSERT_EQ(reading.sequences(), leads) << "round " << round;
    ASSERT_EQ(reading.invalid_at() < 0 && reading.sequences() > 0, v.is_utf8()) << "round " << round;
  }
}

}  // namespace
}  // namespace yot
