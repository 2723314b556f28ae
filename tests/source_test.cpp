// The character source: ring and push-back, HZ decoding, uuencoded decoding.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "source/char_source.h"
#include "test_support.h"

namespace yot {
namespace {

using test::bytes;

// Drains the source from its current position. The loop stops on a negative value, not on zero, so
// a decoded 0x00 byte is kept as data. A test that has already read or stepped back gets only what
// is left from there.
std::string deliver_all(CharSource& src) {
  std::string s;
  for (int c; (c = src.get_one()) >= 0;) s.push_back(static_cast<char>(c));
  return s;
}

// Settings come in by value, and that copy lives until the function returns, so it outlasts the
// temporary Input whose source refers to it. The small default-free part of a call is the input
// and start state; the buffer size is the one tests vary to move the points where reads break off.
std::string decode(const std::string& input, std::uint8_t in_state, Settings settings = {},
                   std::size_t buffer = 4096) {
  return test::Input(input, settings, in_state, buffer).deliver_all();
}

// One row of the table below. The two numbers go straight into the Settings fields of the same
// name, and the name becomes part of the gtest name, so it must be unique and made of letters and
// digits.
struct HzCase {
  const char* name;
  std::string input;
  std::uint8_t fix;
  std::uint8_t wrap_up;
  std::string expected;
};
// Test logs name a case, not a dump of its bytes.
void PrintTo(const HzCase& c, std::ostream* os) { *os << c.name; }

// Inside a span each byte comes out with its high bit set: '0' '!' is 0x30 0x21 and gives 0xB0
// 0xA1. Line ends are delivered as CR LF whichever form they had. With fix 0 a line end also
// closes the span, so "1!" on the next line stays 0x31 0x21; with fix 1 the line end vanishes and
// the same pair gives 0xB1 0xA1. With wrap_up 1 a line end after GB text is dropped, unless the
// next line is empty, is missing, or starts with a tab, four spaces or full-width blanks.
const HzCase kHzCases[] = {
    {"SpanInLine", "a~{0!~}b\r\n", 0, 0, bytes({0x61, 0xB0, 0xA1, 0x62, 0x0D, 0x0A})},
    {"LineEndClosesSpan", "~{0!\n1!~}", 0, 0, bytes({0xB0, 0xA1, 0x0D, 0x0A, 0x31, 0x21})},
    {"FixJoinsSpanLines", "~{0!\n1!~}", 1, 0, bytes({0xB0, 0xA1, 0xB1, 0xA1})},
    {"FixIsBitwise", "~{0!\n1!~}", 2, 0, bytes({0xB0, 0xA1, 0x0D, 0x0A, 0x31, 0x21})},
    {"ContinuationVanishes", "ab~\r\ncd", 0, 0, "abcd"},
    {"LoneTildeDelivered", "a~b", 0, 0, "a~b"},
    {"TildeInsideSpan", "~{~b", 0, 0, bytes({0xFE, 0xE2})},
    {"DoubleTildeIsOneTilde", "~~{0!~}", 0, 0, "~{0!"},
    // A span is read in pairs: "~~" there gives a tilde, and the second "~" is the pair's second byte.
    {"DoubleTildeInsideSpanRereads", "~{~~}a", 0, 0, bytes({0xFE, 0xFE, 0xFD, 0xE1})},
    {"TildeAsSecondByteOfAPair", "~{<~~}ab", 0, 0, bytes({0xBC, 0xFE, 'a', 'b'})},
    {"FinalTildeDropped", "a~", 0, 0, "a"},
    {"FinalCrDropped", "a\r", 0, 0, "a"},
    {"FinalLfDelivered", "a\n", 0, 0, "a\r\n"},
    {"LoneCrIsLineEnd", "a\rb", 0, 0, "a\r\nb"},
    {"HighBitClearedOutside", bytes({0xB0, 0xA1}), 0, 0, "0!"},
    {"WrapJoinsGbLines", "~{0!\n~{0!", 0, 1, bytes({0xB0, 0xA1, 0xB0, 0xA1})},
    {"WrapKeepsFullWidthIndent", "~{0!\n~{!!!!", 0, 1,
     bytes({0xB0, 0xA1, 0x0D, 0x0A, 0xA1, 0xA1, 0xA1, 0xA1})},
    {"WrapKeepsEmptyLine", "~{0!\n\nX", 0, 1, bytes({0xB0, 0xA1, 0x0D, 0x0A, 0x0D, 0x0A, 'X'})},
    {"WrapJoinsThreeSpaces", "~{0!~}\n   x", 0, 1, bytes({0xB0, 0xA1, ' ', ' ', ' ', 'x'})},
    {"WrapKeepsFourSpaces", "~{0!~}\n    x", 0, 1, bytes({0xB0, 0xA1, 0x0D, 0x0A, ' ', ' ', ' ', ' ', 'x'})},
    {"WrapKeepsTab", "~{0!~}\n\tx", 0, 1, bytes({0xB0, 0xA1, 0x0D, 0x0A, '\t', 'x'})},
    {"WrapKeepsAfterAscii", "ab\ncd", 0, 1, "ab\r\ncd"},
    {"WrapJoinsAfterGb", "~{0!~}\ncd", 0, 1, bytes({0xB0, 0xA1, 'c', 'd'})},
    {"WrapAtStartReadsZeroSlot", "\nx", 0, 1, "\r\nx"},
    {"WrapAtEndKeeps", "~{0!\n", 0, 1, bytes({0xB0, 0xA1, 0x0D, 0x0A})},
    {"EmptyInput", "", 0, 0, ""},
    {"FinalEscapeDeliversNothing", "a~{", 0, 0, "a"},
    {"FinalTildeCrDropped", "a~\r", 0, 0, "a"},
    {"TildeLoneCrContinues", "a~\rb", 0, 0, "ab"},
    {"TildeLfClosesSpan", "~{0!~\n0!", 0, 0, bytes({0xB0, 0xA1, 0x30, 0x21})},
    {"CrLfCountsOnce", "a\r\n\r\nb", 0, 0, "a\r\n\r\nb"},
    {"HighBytesInsideSpanKeepHighBit", bytes({0x7E, 0x7B, 0xB0, 0x21, 0x00}), 0, 0,
     bytes({0xB0, 0xA1, 0x80})},
    {"TildeThenCrLfInsideSpanWithFix", "~{0!~\r\n1!", 1, 0, bytes({0xB0, 0xA1, 0x31, 0x21})},
    {"WrapJoinsAfterLongGbLine", "~{" + std::string(40, '0') + "\n~{0!", 0, 1,
     std::string(40, static_cast<char>(0xB0)) + bytes({0xB0, 0xA1})},
    {"WrapKeepsEmptyLineAfterCrLf", "~{0!\r\n\r\nX", 0, 1, bytes({0xB0, 0xA1, 0x0D, 0x0A, 0x0D, 0x0A, 'X'})},
};

class HzDecoding : public ::testing::TestWithParam<HzCase> {};

// Runs one row with each buffer size. The result must not depend on where a read stops, so the
// same expected string serves them all.
TEST_P(HzDecoding, DeliversExpectedBytes) {
  const HzCase& c = GetParam();
  Settings s;
  s.fix = c.fix;
  s.wrap_up = c.wrap_up;
  // Tiny buffers end inside escapes and line ends, so every byte-by-byte path runs too.
  for (std::size_t buffer : {4096, 1, 2, 3, 7}) {
    // EXPECT rather than ASSERT lets the remaining sizes run after a mismatch, which shows whether
    // a failure belongs to one size or to the decoding itself.
    EXPECT_EQ(decode(c.input, IN_HZ, s, buffer), c.expected) << "buffer " << buffer;
  }
}

// gtest accepts only letters, digits and underscores in these names and rejects duplicates, which
// limits what a row may be called.
INSTANTIATE_TEST_SUITE_P(Cases, HzDecoding, ::testing::ValuesIn(kHzCases),
                         [](const auto& info) { return std::string(info.param.name); });

// HZ text with every escape and line end form, in lines of many lengths.
std::string hz_text() {
  // Some pieces leave a span open or end in a lone tilde, so their meaning depends on the piece
  // that follows. That is how random joining reaches combinations the table does not list.
  const char* pieces[] = {"~{0!1!~}", "ab",     "~~",  "~{~~}", "~\n",    "~\r\n", "\r\n",     "\n",
                          "\r",       "~{!!!!", "   ", "\t",    "~{0!\n", "x~",    "~{1!~\r1!"};
  std::string s;
  // The fixed seed and the wrapping unsigned arithmetic give the same text on each call, so a
  // failure can be repeated and two tests can share the input.
  unsigned x = 1;
  for (int i = 0; i < 3000; ++i) {
    // A linear congruential step. Its lowest bits repeat after short periods, so the index is
    // taken from bit 16 up. The first step gives x = 1103527590; x >> 16 is 16838, and 16838 % 15
    // picks piece 8, the lone CR.
    x = x * 1103515245 + 12345;
    s += pieces[(x >> 16) % std::size(pieces)];
    // About one piece in seven is followed by a run of 0 to 119 equal letters, which varies the
    // line lengths. In the first step (x >> 8) % 7 is 5, so no run is added.
    if ((x >> 8) % 7 == 0) s += std::string((x >> 4) % 120, static_cast<char>('A' + i % 26));
  }
  return s;
}

// Checks agreement only: the run with the default buffer is the reference, and the smaller buffers
// must match it under all four pairs of settings. The table above is what pins down the right
// bytes.
TEST(HzDecodingLong, SameWithEveryBufferAndSetting) {
  const std::string input = hz_text();
  for (std::uint8_t fix : {0, 1}) {
    for (std::uint8_t wrap_up : {0, 1}) {
      Settings s;
      s.fix = fix;
      s.wrap_up = wrap_up;
      const std::string whole = decode(input, IN_HZ, s);
      for (std::size_t buffer : {1, 2, 3, 7, 64}) {
        EXPECT_EQ(decode(input, IN_HZ, s, buffer), whole)
            << "fix " << int(fix) << " wrap_up " << int(wrap_up) << " buffer " << buffer;
      }
    }
  }
}

// Characters decoded ahead never overwrite those a reader steps back over:
// the longest single step back, from every position, and a long look-ahead.
TEST(HzDecodingLong, StepsBackOverDeliveredCharacters) {
  const std::string input = hz_text();
  for (std::size_t buffer : {4096, 3}) {
    // Read with the same buffer size and default settings as the source below, so any difference
    // comes from stepping back and not from the decoding.
    const std::string whole = decode(input, IN_HZ, {}, buffer);
    // The largest start position is 2910, so this size guarantees that the reads up to it and the
    // substr below stay inside the text. ASSERT stops the test, since the loop makes no sense on a
    // shorter text.
    ASSERT_GT(whole.size(), 3000u);
    for (std::size_t at = 0; at < 3000; at += 97) {
      const Settings settings;  // the source keeps a reference to it
      test::Input in(input, settings, IN_HZ, buffer);
      CharSource& src = in.src;
      for (std::size_t i = 0; i < at; ++i) src.get_one();
      // Near the start there are fewer than 255 characters to return over. Positions 0, 97 and 194
      // step back by their full distance; from 291 on the step is 255.
      const std::size_t back = std::min<std::size_t>(at, 255);
      src.seek_back(back);
      std::size_t scanned = 0;
      for (; scanned < 1500; ++scanned) {
        // Has to come before the read: it asks that scanned + 1 characters stay available for
        // stepping back, counting the one about to be read. Without it the long return below would
        // have no promise to rely on.
        src.reserve_back(scanned + 1);
        // Leaves before the increment, because the end of input takes no position. So scanned is
        // the exact number of characters read, and seek_back(scanned) returns to at - back.
        if (src.get_one() < 0) break;
      }
      src.seek_back(scanned);
      const std::string got = deliver_all(src);
      const std::string want = whole.substr(at - back);
      // The four-iterator form stops at the end of the shorter string, so a truncated result is
      // handled too. Only the offset of the first difference is printed, not thousands of bytes.
      const auto diff = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
      EXPECT_TRUE(got == want) << "at " << at << " buffer " << buffer << ": differs after "
                               << (diff.first - got.begin()) << " of " << want.size() << " characters";
    }
  }
}

// The input is twice the buffer size. After three reads the position is 3, and stepping back two
// makes 'b' the next character, which lies before the second pair of bytes.
TEST(PlainSource, StepBackRereadsFromStream) {
  const Settings settings{};
  test::Input in("abcd", settings, IN_GB, 2);
  CharSource& src = in.src;
  EXPECT_EQ(src.get_one(), 'a');
  EXPECT_EQ(src.get_one(), 'b');
  EXPECT_EQ(src.get_one(), 'c');
  src.seek_back(2);
  EXPECT_EQ(deliver_all(src), "bcd");
  src.seek_back(1);  // the end of input occupies no position
  EXPECT_EQ(src.get_one(), 'd');
  EXPECT_EQ(src.get_one(), -1);
}

// Encodes data as uuencoded lines of at most 45 bytes, with no terminator or "end"; callers add
// those when they want them. For "Cat" the count character is 0x20 + 3 = '#', the three bytes
// split into the six-bit values 16, 54, 5 and 52, and adding 0x20 gives "0V%T". Empty data gives
// an empty string.
std::string uu_lines(const std::string& data) {
  std::string out;
  for (std::size_t off = 0; off < data.size(); off += 45) {
    std::string part = data.substr(off, 45);
    out += static_cast<char>(0x20 + part.size());
    for (std::size_t i = 0; i < part.size(); i += 3) {
      // The zeros pad a last group of one or two bytes, which still takes four characters. The
      // count character tells the decoder how many bytes are real.
      unsigned char p[3] = {0, 0, 0};
      for (std::size_t k = 0; k < 3 && i + k < part.size(); ++k) p[k] = static_cast<unsigned char>(part[i + k]);
      unsigned v[4] = {static_cast<unsigned>(p[0] >> 2), static_cast<unsigned>(((p[0] << 4) & 0x30) | (p[1] >> 4)),
                       static_cast<unsigned>(((p[1] << 2) & 0x3C) | (p[2] >> 6)), static_cast<unsigned>(p[2] & 0x3F)};
      // A zero value is written as a backquote instead of a space, so encoded lines hold no
      // blanks.
      for (unsigned x : v) out += static_cast<char>(x == 0 ? 0x60 : x + 0x20);
    }
    out += "\n";
  }
  return out;
}

// Reads 8 characters more than the ring has slots, then steps back 255, so the return crosses from
// the low slots to the high ones. The remaining 380 characters and the re-read ones must then join
// up with the data.
TEST(RingSource, WrapsAndStepsBackAcrossSlotZero) {
  std::string data;
  for (std::size_t i = 0; i < Ring::kRingSize + 388; ++i) data.push_back(static_cast<char>(i * 7));
  const Settings settings{};
  test::Input in(uu_lines(data) + "`\nend\n", settings, IN_UUE_NEXT, 5);
  CharSource& src = in.src;
  std::string got;
  for (std::size_t i = 0; i < Ring::kRingSize + 8; ++i) got.push_back(static_cast<char>(src.get_one()));
  src.seek_back(255);
  // Removes the characters that are about to be delivered a second time, so that got lines up with
  // data again.
  got.resize(got.size() - 255);
  got += deliver_all(src);
  EXPECT_EQ(got, data);
  EXPECT_TRUE(in.uue->ended_at_end_line());
  // Reading again after the end must still report the end.
  EXPECT_EQ(src.get_one(), -1);
}

// Looks ahead four times the ring size, much further than the ring can hold by itself, and expects
// to return to the exact start.
TEST(RingSource, LongLookAheadStepsBackExactly) {
  std::string data;
  for (std::size_t i = 0; i < 6 * Ring::kRingSize; ++i) data.push_back(static_cast<char>('a' + i % 26));
  const Settings settings{};
  test::Input in(uu_lines(data), settings, IN_UUE_NEXT);
  CharSource& src = in.src;
  EXPECT_EQ(src.get_one(), 'a');
  std::size_t scanned = 0;
  for (; scanned < 4 * Ring::kRingSize; ++scanned) {
    src.reserve_back(scanned + 1);
    // The result needs no check for the end: one character plus four ring sizes were read at most,
    // and the data hold six.
    src.get_one();
  }
  src.seek_back(scanned);
  // One 'a' was consumed before the look-ahead began, so the return goes to position 1, not 0.
  EXPECT_EQ(deliver_all(src), data.substr(1));
}

struct UueCase {
  const char* name;
  std::string input;
  std::string expected;
};
void PrintTo(const UueCase& c, std::ostream* os) { *os << c.name; }

// The count character fixes both the length of a line and the bytes delivered. '*' is 0x20 + 10,
// so ten bytes need four groups, 16 characters; these decode to 12 bytes and the last two are
// dropped. 'z' lies 90 above 0x20, and a line with that count ends the data without delivering
// anything. Lines after "end" are not read as data.
const UueCase kUueCases[] = {
    {"CountThree", "#0V%T\n`\nend\n", "Cat"},
    {"BlankTerminator", "#0V%T\n \nend\n#0V%T\n", "Cat"},
    // Empty lines between data lines are passed over.
    {"EmptyLineBetweenDataLines", "#0V%T\n\n#0V%T\nend\n", "CatCat"},
    {"CrLfEmptyLineBetweenDataLines", "#0V%T\r\n\r\n\r\n#0V%T\r\nend\r\n", "CatCat"},
    {"CountTenTakesFourGroups", "*86)C9&5F9VAI:@``\n`\nend\n", "abcdefghij"},
    {"CountAboveBufferEndsData", "#0V%T\nz" + std::string(60, '!') + "\nend\n", "Cat"},
};

class UueDecoding : public ::testing::TestWithParam<UueCase> {};

// The second run uses a two-byte buffer, so a count character, a group or a line end is split
// between reads.
TEST_P(UueDecoding, DeliversExpectedBytes) {
  EXPECT_EQ(decode(GetParam().input, IN_UUE_NEXT), GetParam().expected);
  EXPECT_EQ(decode(GetParam().input, IN_UUE_NEXT, {}, 2), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, UueDecoding, ::testing::ValuesIn(kUueCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The data end properly at "end", also right after the last data line; a
// line that is no data line, or the end of the input, ends them without their end.
TEST(UueDecodingEdges, WhereTheDataEnd) {
  const Settings settings{};
  // After a terminator only empty lines may come before "end"; anything else, even a valid data
  // line, leaves the end missing. In the short-line row 'M' promises 45 bytes, which need 60
  // characters, but 20 follow, so that line delivers nothing.
  const struct {
    const char* what;
    std::string input;
    std::string bytes;
    bool missing_end;
  } cases[] = {
      {"end right after the data", "#0V%T\nend\n", "Cat", false},
      {"a terminator and end", "#0V%T\n`\nend\n", "Cat", false},
      {"a terminator, empty lines, end", "#0V%T\n`\n\n\nend\n", "Cat", false},
      {"empty lines, end", "#0V%T\n\n\nend\n", "Cat", false},
      {"a terminator, another line, end", "#0V%T\n`\nsignature\nend\n", "Cat", true},
      {"a terminator, a data line", "#0V%T\n`\n#0V%T\nend\n", "Cat", true},
      {"empty lines, another line", "#0V%T\n\n-- \nend\n", "Cat", true},
      {"a line shorter than its count", uu_lines(std::string(45, 'Q')) + "M" + std::string(20, '!') + "\n`\nend\n",
       std::string(45, 'Q'), true},
      {"the end of the input", "#0V%T\n#0V%T\n", "CatCat", true},
      {"a terminator without end", "#0V%T\n`\n", "Cat", true},
  };
  for (const auto& c : cases) {
    test::Input in(c.input, settings, IN_UUE_NEXT);
    EXPECT_EQ(in.deliver_all(), c.bytes) << c.what;
    // Read after the input has been drained, since how the data ended is known only then.
    EXPECT_EQ(in.uue->missing_end, c.missing_end) << c.what;
  }
}

// Whole lines decoded in blocks must leave every observable the same as
// reading line by line: the bytes, the "end" flag that decides on a next
// section (asked for, and reported missing, under the name in0).
struct BlockRun {
  std::string bytes;
  bool ended;
  std::string messages;
  bool read_error;
};

// Reads the whole input in one of two ways and records what a caller can observe. With in_blocks
// false, decode_block is not called, so a room of 0 is fine there.
BlockRun run_uue(const std::string& input, bool in_blocks, bool text, std::size_t buffer, std::size_t room,
                 std::int64_t fail_at) {
  const Settings settings{};
  test::Input in(input, settings, IN_UUE_NEXT, buffer, text, fail_at, "in0");
  CharSource& src = in.src;
  BlockRun run{};
  std::vector<std::uint8_t> block(room);
  for (;;) {
    std::size_t n = 0;
    // Takes the characters that are already decoded before asking for a block, so the output stays
    // in input order. peek reports how many it offers through n, and 0 ends the loop.
    for (const std::uint8_t* p = src.peek(n); n > 0; p = src.peek(n)) {
      run.bytes.append(reinterpret_cast<const char*>(p), n);
      src.skip(n);
    }
    if (in_blocks) {
      // A result of 0 does not mean the end: it may be a line the block path leaves alone. Control
      // then falls to get_one, which takes one character or reports the end, and the loop tries
      // blocks again.
      if (std::size_t d = src.decode_block(block.data(), block.size()); d > 0) {
        run.bytes.append(reinterpret_cast<const char*>(block.data()), d);
        continue;
      }
    }
    int c = src.get_one();
    if (c < 0) break;
    run.bytes.push_back(static_cast<char>(c));
  }
  run.ended = in.uue->ended_at_end_line();
  run.messages = in.msg.str();
  run.read_error = in.in.error();
  return run;
}

// The count character and the number of characters are independent, so a line can be made to
// disagree with its count. 'M' with 60 characters fits exactly (45 / 3 * 4); with 10 it is too
// short.
std::string line_of(char count, std::size_t chars, char fill) {
  return count + std::string(chars, fill) + "\n";
}

// Holds no expected output: the line-by-line run of the same input is the reference.
struct BlockCase {
  const char* name;
  std::string input;
};

// The rows mix lines that fit their count with lines that do not, since a block must stop, or hand
// over, at the same place as the slow path. '5' is 21 bytes in 28 characters, '#' is 3 in 4 and
// 'h' is 72 in 96. Short lines after longer ones matter because characters left over from an
// earlier line must not be taken as part of a later one.
const BlockCase kBlockCases[] = {
    {"GnuLines", uu_lines(std::string(300, '\x05') + "tail") + "`\nend\n"},
    {"ShortLineAfterLongerOnes", line_of('M', 60, '!') + line_of('5', 28, '"') + line_of('#', 4, '#') +
                                     line_of('M', 10, '$') + "`\nend\n"},
    {"LongerLineCoversEarlier",
     line_of('#', 4, '#') + line_of('M', 60, '!') + line_of('M', 3, '$') + "`\nend\n"},
    {"CrLfLines", "M" + std::string(60, '0') + "\r\n" + line_of('M', 60, '1') + "#0V%T\r\n`\r\nend\r\n"},
    {"InnerCr",
     line_of('M', 60, '2') + "M" + std::string(30, '3') + "\r" + std::string(30, '3') + "\n`\nend\n"},
    {"EofByteInLine",
     line_of('M', 60, '4') + "M" + std::string(30, '5') + "\x1a" + std::string(29, '5') + "\n"},
    {"NulAndHighCharacters", line_of('M', 60, '6') + "#" + test::bytes({0x00, 0xA0, 0x61, 0x7E}) + "\n" +
                                 line_of('M', 60, '7') + "`\nend\n"},
    {"CharactersAboveTheAlphabet", "M" + std::string(20, 'a') + std::string(20, '~') + std::string(20, 0x7F) +
                                       "\n" + line_of('M', 60, 'z') + "`\nend\n"},
    {"LineFeedInsideCount", line_of('M', 30, '8') + line_of('M', 60, '9') + "`\nend\n"},
    {"LongerThanCount", line_of('#', 5, ':') + line_of('M', 60, ';') + "`\nend\n"},
    {"EndShapedDataLineLast", line_of('M', 60, '<') + "end" + std::string(89, '=') + "\n"},
    {"EndShapedDataLineThenMore", "end" + std::string(89, '>') + "\n" + line_of('M', 60, '?')},
    {"CountSeventyTwo", line_of('h', 96, '@') + line_of('M', 20, 'A') + "`\nend\n"},
    {"CountAboveSeventyTwo", line_of('M', 60, 'B') + line_of('i', 96, 'C') + line_of('M', 60, 'D') + "end\n"},
    {"EmptyLineEndsData", line_of('M', 60, 'E') + "\n" + line_of('M', 60, 'F')},
    {"LastLineWithoutLineFeed", line_of('M', 60, 'G') + "M" + std::string(60, 'H')},
    {"OverlongLineInPieces",
     line_of('M', 60, 'I') + "M" + std::string(150, 'J') + "\n" + line_of('M', 60, 'K')},
};

TEST(UueBlocks, SameAsLineByLine) {
  for (const BlockCase& c : kBlockCases) {
    // A read error halfway ends the input there, on both paths alike.
    for (const auto& [text, fail_at] : {std::pair{true, -1}, {false, -1}, {true, 100}, {false, 130}}) {
      // The reference uses the same text mode and failure point as the block runs, so only the
      // reading method, the buffer and the room differ.
      const BlockRun one = run_uue(c.input, false, text, 4096, 0, fail_at);
      for (std::size_t buffer : {4096, 7, 64, 97, 150}) {
        // The smallest room is just one byte above kMaxCount, so a long input needs many calls;
        // 4096 lets many lines go into one.
        for (std::size_t room : {std::size_t{kMaxCount + 1}, std::size_t{kMaxCount + 41}, std::size_t{4096}}) {
          const BlockRun blocks = run_uue(c.input, true, text, buffer, room, fail_at);
          const std::string where = std::string(c.name) + (text ? " text" : " binary") + " fail at " +
                                    std::to_string(fail_at) + " buffer " + std::to_string(buffer) + " room " +
                                    std::to_string(room);
          EXPECT_EQ(blocks.bytes, one.bytes) << where;
          EXPECT_EQ(blocks.ended, one.ended) << where;
          EXPECT_EQ(blocks.messages, one.messages) << where;
          EXPECT_EQ(blocks.read_error, one.read_error) << where;
        }
      }
    }
  }
}

TEST(UueBlocks, DecodesWholeLinesAtOnce) {
  // The fast path must really take the lines, not only agree with the slow one.
  const Settings settings{};
  // The 92 bytes make two full lines of 45 and one of 2, so a single call has to cross line ends
  // and also take a short last line.
  const std::string data = std::string(90, '\x01') + "ab";
  test::Input in(uu_lines(data) + "`\nend\n", settings, IN_UUE, 4096, true);
  CharSource& src = in.src;
  std::vector<std::uint8_t> block(4096);
  // ASSERT, because the next line reads data.size() bytes of the block and compares them, which
  // means something only if that many were written.
  ASSERT_EQ(src.decode_block(block.data(), block.size()), data.size());
  EXPECT_EQ(std::string(block.begin(), block.begin() + data.size()), data);
  EXPECT_EQ(src.decode_block(block.data(), block.size()), 0u);  // the zero-count line
  // The block call left the zero-count line in place, so this read passes over it, finds "end" and
  // sets the flag checked next.
  EXPECT_EQ(src.get_one(), -1);
  EXPECT_TRUE(in.uue->ended_at_end_line());
}

}  // namespace
}  // namespace yot
