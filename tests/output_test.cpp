// The writers: HZ line assembly, plain blocks, routing and markers, uuencoding.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <string>

#include "output/writers.h"
#include "test_support.h"

namespace yot {
namespace {

using test::bytes;

// One HZ case: `ops` drives the writers under `settings`, and `expected` is the complete output,
// including the `~}` that `finish()` adds when the ops leave a span open.
struct WriterCase {
  const char* name;
  Settings settings;
  std::function<void(Writers&)> ops;
  std::string expected;
};
// Test logs name a case, not a dump of its bytes.
void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.name; }

// The ops, then the last line as it stands, an open span closed.
std::string run_writer(const WriterCase& c) {
  // A fresh Output for each case, so no column count or open span carries over from the one
  // before.
  test::Output out(c.settings, OUT_HZ_ASCII);
  c.ops(out.writers);
  return out.finish();
}

// Goes in byte by byte, so a break can fall between any two characters; `out_string` instead keeps
// a string together when it fits on one line.
void ascii(Writers& w, std::size_t n, char ch = 'x') {
  for (std::size_t i = 0; i < n; ++i) w.hz.out_one_hz(static_cast<std::uint8_t>(ch));
}
// The first pair of a span costs six columns, `~{`, two bytes and `~}`, and each later one two.
// After 71 characters that makes 77 and fits; after 72 it would make 78, and the cases expect a
// break first. In the same way 36 pairs take 76 columns and the 37th starts a new line.
void hanzi(Writers& w, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) w.hz.out_hz(0xB0, 0xA1);
}
// What `hanzi` looks like under the default mask: 0xB0 0xA1 without the high bits is 0x30 0x21,
// "0!".
std::string gb7(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += "0!";
  return s;
}
std::string xs(std::size_t n) { return std::string(n, 'x'); }

Settings with_old() {
  Settings s;
  s.old = 1;
  return s;
}
// Keeps all eight bits of a pair, where the default settings clear the high one.
Settings full_mask() {
  Settings s;
  s.hz_mask = 0xFF;
  return s;
}

// Longer than a whole line of 78, so it has to be split wherever it starts.
const std::string long_run(100, 'r');

const WriterCase kHzCases[] = {
    {"LineEndTrimsSpaces", {}, [](Writers& w) { ascii(w, 1, 'a'); ascii(w, 3, ' '); w.hz.out_line(0); }, "a\r\n"},
    {"SpacesOnlyLine", {}, [](Writers& w) { ascii(w, 4, ' '); w.hz.out_line(0); }, "\r\n"},
    {"OldMarksSoftBreakOnly", with_old(), [](Writers& w) { w.hz.out_line(1); w.hz.out_line(0); }, "~\r\n\r\n"},
    {"SeventyEighthCharFits", {}, [](Writers& w) { ascii(w, 78); }, xs(78)},
    {"SeventyNinthBreaks", {}, [](Writers& w) { ascii(w, 79); }, xs(78) + "\r\nx"},
    {"SpanAt71ThenBreak", {}, [](Writers& w) { ascii(w, 71); hanzi(w, 2); },
     xs(71) + "~{0!~}\r\n~{0!~}"},
    {"SpanAt72BreaksFirst", {}, [](Writers& w) { ascii(w, 72); hanzi(w, 1); }, xs(72) + "\r\n~{0!~}"},
    {"ThirtySixHanziALine", {}, [](Writers& w) { hanzi(w, 37); }, "~{" + gb7(36) + "~}\r\n~{0!~}"},
    {"ThirtySixHanziWithOld", with_old(), [](Writers& w) { hanzi(w, 37); }, "~{" + gb7(36) + "~}~\r\n~{0!~}"},
    {"StringMovesWhole", {}, [](Writers& w) { ascii(w, 70); w.hz.out_string("abcdefghij", 10); },
     xs(70) + "\r\nabcdefghij"},
    {"StringFillsTo78", {}, [](Writers& w) { ascii(w, 68); w.hz.out_string("abcdefghij", 10); },
     xs(68) + "abcdefghij"},
    {"LongStringSplitsAtWidth", {}, [](Writers& w) { w.hz.out_string(long_run.data(), 100); },
     std::string(78, 'r') + "\r\n" + std::string(22, 'r')},
    {"LongStringFillsLineFirst", {}, [](Writers& w) { ascii(w, 70); w.hz.out_string(long_run.data(), 100); },
     xs(70) + std::string(8, 'r') + "\r\n" + std::string(78, 'r') + "\r\n" + std::string(14, 'r')},
    {"StringClosesSpan", {}, [](Writers& w) { ascii(w, 71); hanzi(w, 1); w.hz.out_string("ab", 2); },
     xs(71) + "~{0!~}\r\nab"},
    {"SoftBreakDropsSpace", {}, [](Writers& w) { ascii(w, 77); ascii(w, 1, ' '); ascii(w, 1, 'y'); },
     xs(77) + "\r\ny"},
    {"FullMaskKeepsHighBit", full_mask(), [](Writers& w) { hanzi(w, 1); }, bytes({'~', '{', 0xB0, 0xA1, '~', '}'})},
    {"TildeIsDoubled", {}, [](Writers& w) { ascii(w, 1, '~'); }, "~~"},
    {"TildePairStaysOnOneLine", {}, [](Writers& w) { ascii(w, 77); ascii(w, 1, '~'); }, xs(77) + "\r\n~~"},
    {"MarkerAfterSpanClosesIt", {}, [](Writers& w) { hanzi(w, 1); w.route.call_one(0x80); }, "~{0!~}(?? 80)"},
    {"MarkerMovesToNextLine", {}, [](Writers& w) { ascii(w, 75); w.route.call_one(0x9F); }, xs(75) + "\r\n(?? 9F)"},
    {"MarkerSplitBetweenPieces", {}, [](Writers& w) { ascii(w, 74); w.route.call_one(0x0A); },
     xs(74) + "(??\r\n0A)"},
    {"PairMarker", {}, [](Writers& w) { w.route.call_two(0xB0, 0xFF); }, "(?? B0 FF)"},
};

class HzLines : public ::testing::TestWithParam<WriterCase> {};
TEST_P(HzLines, WritesExpectedBytes) { EXPECT_EQ(run_writer(GetParam()), GetParam().expected); }
// The case name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, HzLines, ::testing::ValuesIn(kHzCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A run that fails leaves behind what the stream's buffer gave up so far:
// lines go out exactly where writing each line whole would flush them.
TEST(HzOutput, FlushesWhereAWriteOfTheLineWould) {
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  OutStream stream;
  // The buffer holds 200 bytes: three lines of 62 make 186 and stay in it, while the fourth would
  // make 248 and so pushes the first three out.
  stream.create_descriptor(fileno(file), "out", 200);
  Settings settings;
  HzWriter w(stream, settings);
  // The file's size counts only what has left the stream's buffer.
  const auto flushed = [&] {
    struct stat st {};
    fstat(fileno(file), &st);
    return st.st_size;
  };
  const std::string line(60, 'x');  // 62 bytes with its line end
  for (int i = 0; i < 3; ++i) {
    w.out_string(reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
    w.out_line(0);
    EXPECT_EQ(flushed(), 0) << "after line " << i + 1;
  }
  w.out_string(reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
  w.out_line(0);
  EXPECT_EQ(flushed(), 3 * 62);
  std::fclose(file);
}

TEST(PlainOutput, WritesBlocksOfEighty) {
  std::string out;
  OutStream stream;
  stream.create_memory(&out, 1);
  PlainWriter w(stream);
  for (int i = 0; i < 80; ++i) w.out_one('a');
  w.out_one('b');
  stream.commit();
  EXPECT_EQ(out, std::string(80, 'a'));  // the 81st byte starts the next block
  // Attaches the same string again; the final check expects the first 80 bytes to be still there,
  // with the rest after them.
  stream.create_memory(&out, 1);
  w.finish();
  stream.commit();
  EXPECT_EQ(out, std::string(80, 'a') + "b");
}

// `flag` asks for the full-width form of the digit: '5' (0x35) becomes 0xA3 0xB5. In an open HZ
// span the digit is full-width even with the flag clear.
struct RouteCase {
  const char* name;
  std::uint8_t state;
  bool span_open;
  std::uint8_t flag;
  std::string expected;
};

TEST(Routing, MapNumberByMode) {
  const RouteCase cases[] = {
      {"GbFlagSet", OUT_GB, false, 1, bytes({0xA3, 0xB5})},
      {"GbFlagClear", OUT_GB, false, 0, "5"},
      {"HzSpan", OUT_HZ_ASCII, true, 0, "~{0!#5~}"},
      {"UuencodedGb", OUT_UUE_GB, false, 1, "\"H[4`\r\n`\r\nend\r\n"},
  };
  for (const auto& c : cases) {
    Settings s;
    test::Output out(s, c.state);
    if (c.span_open) out.writers.hz.out_hz(0xB0, 0xA1);
    out.writers.route.map_number('5', c.flag);
    EXPECT_EQ(out.finish(), c.expected) << c.name;
  }
}

TEST(Routing, GbMarkersGoOutByteByByte) {
  Settings s;
  test::Output out(s, OUT_GB);
  out.writers.route.call_two(0xB0, 0xFF);
  out.writers.route.call_one(0x0A);
  EXPECT_EQ(out.finish(), "(?? B0 FF)(?? 0A)");
}

// The data lines of `data`, without the zero-count line and "end".
std::string uuencode_lines(const std::string& data, Settings s = {}) {
  // `finish()` ends the output with the closing lines, and exactly that many bytes are cut off
  // again.
  test::Output out(s, OUT_UUENCODE);
  for (unsigned char c : data) out.writers.uue.out_uue(c);
  const std::string all = out.finish();
  return all.substr(0, all.size() - sizeof kClosing);
}

TEST(UuencodeWriter, EncodesGroupsAndCount) {
  // Three bytes give the count '#' (32 + 3). 0x43 0x61 0x74 splits into the six-bit values 16, 54,
  // 5 and 52, written as 0, V, % and T.
  EXPECT_EQ(uuencode_lines("Cat"), "#0V%T\r\n");
  // Zero values are grave accents, never blanks.
  EXPECT_EQ(uuencode_lines(std::string(3, '\0')), "#````\r\n");
}

TEST(UuencodeWriter, ShortLastLinePadsWithZerosNotStaleBytes) {
  // A full line of 57 bytes has the count 'Y' (32 + 57) and 76 characters. The 0xFF bytes would
  // show up in the next line's padding if they were left over: 'A' alone must give 16, 16, 0, 0,
  // which is "00``".
  std::string data(57, '\xFF');
  data += 'A';
  std::string out = uuencode_lines(data);
  std::string first = "Y" + std::string(76, '_') + "\r\n";
  ASSERT_EQ(out.substr(0, first.size()), first);
  EXPECT_EQ(out.substr(first.size()), "!00``\r\n");
}

TEST(SectionNames, StepThroughDigitsAndHexLetters) {
  // The name is stepped in place, and the loop ends when the step after 'g' returns false.
  std::string name = "a.uu8";
  std::string seen;
  while (step_section_name(name)) seen += name.back();
  EXPECT_EQ(seen, "9abcdefg");
}

}  // namespace
}  // namespace yot
