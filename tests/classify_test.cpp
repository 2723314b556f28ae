// Input classification: check_file and the state it sets, the data-line rule
// uue_valid, positioning with mov_uue, and the name on the begin line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "classify/classifier.h"
#include "common/codes.h"
#include "platform/in_stream.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace yot {
namespace {

using test::bytes;

// ---- a small uuencoder of our own, to build inputs readably -------------

char enc(int v) { return v == 0 ? '`' : static_cast<char>(v + 0x20); }

// One data line: the count character, complete groups (zero-padded), "\n".
std::string uu_line(const std::string& data) {
  // The count character is the length plus 0x20, so 10 bytes give '*' and 45 give 'M'. Callers
  // must pass at most 63 bytes: 64 would come out as 0x60, the same '`' that marks a line of zero
  // bytes.
  std::string line(1, enc(static_cast<int>(data.size())));
  // One pass per group of three bytes, so a partial last group still yields four characters. 10
  // bytes make 4 groups and 16 characters.
  for (std::size_t i = 0; i < data.size(); i += 3) {
    // The zeros stand in for the bytes a partial last group lacks. They encode as '`', which is
    // what lets a test cut the padding off again without touching real data.
    unsigned char p[3] = {0, 0, 0};
    for (std::size_t k = 0; k < 3 && i + k < data.size(); ++k) p[k] = static_cast<unsigned char>(data[i + k]);
    // Three bytes become four 6-bit values, high bits first. For "Cat" (0x43 0x61 0x74) they are
    // 0x10, 0x36, 0x05 and 0x34, written as "0V%T". The masks drop the bits that belong to the
    // neighbouring character.
    line += enc(p[0] >> 2);
    line += enc(((p[0] << 4) & 0x30) | (p[1] >> 4));
    line += enc(((p[1] << 2) & 0x3C) | (p[2] >> 6));
    line += enc(p[2] & 0x3F);
  }
  return line + "\n";
}

// The data lines of `data` (`per_line` bytes each), then the zero-count line.
std::string uu_body(const std::string& data, std::size_t per_line = 45) {
  std::string out;
  // A remainder makes a shorter last line, with a count character of its own: the 127 bytes of
  // kText give lines of 45, 45 and 37 bytes. Empty data adds no data line and leaves just the
  // zero-count line.
  for (std::size_t i = 0; i < data.size(); i += per_line) out += uu_line(data.substr(i, per_line));
  // The closing '`' line is itself a valid data line. A body with a single line of data therefore
  // still offers the two valid lines that the begin-line rule asks for.
  return out + "`\n";
}

// A count of zero gives the empty string. The threshold rows rely on the exact number of copies,
// because one more or one less changes the expected kind.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Turns bare line feeds into CR LF. The input must not hold CR LF already, or it would end up with
// two carriage returns; the encoder's own lines qualify, since their characters lie between '!'
// and '`'.
std::string crlf(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Printable text, no control byte of either class.
const std::string kText =
    "The quick brown fox jumps over the lazy dog.\r\nPack my box with five dozen liquor jugs!\r\n"
    "Sphinx of black quartz, judge my vow.\r\n";
// An "executable": a zero byte and a 0x1F among other bytes.
const std::string kExe = std::string("MZ\x90\x00\x03\x00\x00\x00\x04\x00\x1F\xFF\xFF", 13) + kText;
// Content with low control bytes only (zeros).
const std::string kZeros(60, '\0');
// Content with a middle control byte only.
const std::string kMiddleOnly = std::string("\x1F", 1) + kText;

// With the count character and the line feed this is 62 bytes, so substr(0, 61) is the same line
// without its line end. These constants are built from kText and used in the tables below; within
// one source file such objects are initialised in order of definition, so they have to stay
// between the two.
const std::string kFullLine = uu_line(kText.substr(0, 45));    // "M" and 60 characters
// Takes bytes 45 to 89 of kText. The text differs from the first line while the count is equal, so
// a row that uses both tests the equal-count rule and not equal content.
const std::string kFullLine2 = uu_line(kText.substr(45, 45));  // another count-45 line
// 42 bytes are 14 complete groups. The line is valid on its own but its count differs from 45,
// which breaks the pair that starts a later section.
const std::string kLine42 = uu_line(kText.substr(0, 42));      // "J" and 56 characters
// 10 bytes leave one byte over after three groups, so the fourth group ends in two padding
// characters.
const std::string kShortLine = uu_line(kText.substr(0, 10));   // "*" and 16 characters

// Gives a test a directory of its own for its input files and removes it afterwards. Fixtures
// derive from it to get their own suite name and share these helpers.
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time apart. The suite name is not
    // part of the path, so tests of the same name in two suites would use the same directory one
    // after the other.
    dir = fs::path(::testing::TempDir()) /
          ("yot_classify_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
           "_" + std::to_string(::getpid()));
    // Clears what an earlier run with the same process id may have left behind. remove_all accepts
    // a path that does not exist, so the usual first run passes too.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string write(const std::string& name, const std::string& data) {
    // Binary mode keeps CR, LF, 0x1A and NUL bytes exactly as given. The stream is a temporary
    // that closes at the end of this statement, so the data is on its way to the file before the
    // caller opens it. Writing to a name again replaces the old content.
    std::ofstream(dir / name, std::ios::binary) << data;
    return (dir / name).string();
  }

  fs::path dir;
};

// ---- check_file ---------------------------------------------------------

struct KindCase {
  // Serves as the name of the input file and as the label of a failed check, so it has to be
  // usable as a file name.
  const char* name;
  std::string content;
  std::uint8_t kind;
  std::uint8_t state;  // the output mode afterwards (it starts as OUT_HZ_ASCII)
};

const KindCase kKindCases[] = {
    // Neither binary bytes, nor data lines, nor pairs.
    {"Empty", "", IN_GB, OUT_HZ_ASCII},
    // A NUL makes a file binary: no text holds one.
    {"ZerosOnly", std::string(1000, '\0'), IN_BINARY, OUT_HZ_ASCII},
    {"ExecutableHeaderWithoutMiddleBytes", bytes({0x7F, 'E', 'L', 'F', 0x02, 0x01, 0x01, 0x00, 0x00, 0x00}),
     IN_BINARY, OUT_HZ_ASCII},
    {"PlainText", kText, IN_GB, OUT_HZ_ASCII},
    // The binary test: one byte of 0x00-0x06 and one of 0x0E-0x1F, anywhere.
    {"LowAndMiddle", bytes({'a', 0x00, 'b', 0x1F, 'c'}), IN_BINARY, OUT_HZ_ASCII},
    {"ClassEdges06And0E", bytes({0x06, 0x0E}), IN_BINARY, OUT_HZ_ASCII},
    {"ClassEdges00And1F", bytes({0x1F, 0x00}), IN_BINARY, OUT_HZ_ASCII},
    {"Byte07IsNotLow", bytes({0x07, 0x0E, 0x1F}), IN_GB, OUT_HZ_ASCII},
    {"Byte0DIsNotMiddle", bytes({0x01, 0x0D, 0x0A, 0x0B, 0x0C, 0x09, 0x08}), IN_GB, OUT_HZ_ASCII},
    {"Byte20IsNotMiddle", bytes({0x01, 0x20, 0x7F, 0x80, 0xFF}), IN_GB, OUT_HZ_ASCII},
    {"LowOnly", bytes({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 'x', '\n'}), IN_GB, OUT_HZ_ASCII},
    {"MiddleOnly",
     bytes({0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1B, 0x1C, 0x1D, 0x1E,
            0x1F}),
     IN_GB, OUT_HZ_ASCII},
    // 0x1A ends text-mode reading, but the binary test reads in binary mode.
    {"TextEndingIn1AWithAZero", std::string("line one\r\nline\0two\r\n\x1A", 21), IN_BINARY, OUT_HZ_ASCII},
    {"EscapeSequencesWithoutLowByte", "\x1B[1mbold\x1B[0m plain\r\n", IN_GB, OUT_HZ_ASCII},
    {"LowByteAfterMuchText", std::string(1, '\x1E') + std::string(200000, 'a') + std::string(1, '\x02'),
     IN_BINARY, OUT_HZ_ASCII},
    {"PairsAfter1AAreNotSeen", "text\x1A~{~{~{~{~{~}~}", IN_GB, OUT_HZ_ASCII},
    {"PairsBefore1ACount", "~{~{~{~{~{~}~}\x1A", IN_HZ, OUT_HZ_ASCII},

    // The HZ thresholds: 5 "~{" and at the same time 2 "~}" or 3 "~" at a line end.
    {"FiveOpensTwoCloses", "~{a~}~{b~}~{c~{d~{e\n", IN_HZ, OUT_HZ_ASCII},
    {"FiveOpensOneClose", "~{a~}~{b~{c~{d~{e\n", IN_GB, OUT_HZ_ASCII},
    {"FourOpensManyCloses", repeat("~{x~}", 4) + repeat("~}", 10), IN_GB, OUT_HZ_ASCII},
    {"FiveOpensThreeTildeLineEnds", "~{x~{y~{z~{u~{v\nA~\nB~\nC~\n", IN_HZ, OUT_HZ_ASCII},
    {"FiveOpensThreeTildeCrLf", "~{x~{y~{z~{u~{v\r\nA~\r\nB~\r\nC~\r\n", IN_HZ, OUT_HZ_ASCII},
    {"FiveOpensTwoTildeLineEnds", "~{x~{y~{z~{u~{v\nA~\nB~\n", IN_GB, OUT_HZ_ASCII},
    {"ThreeLineEndsBeforeOpens", "A~\nB~\nC~\n~{~{~{~{~{", IN_HZ, OUT_HZ_ASCII},
    {"DoubleTildeCountsOne", repeat("~~{", 5) + "~}~}", IN_HZ, OUT_HZ_ASCII},
    {"TripleTildeCountsOne", repeat("~~~{", 5) + "~~}~}", IN_HZ, OUT_HZ_ASCII},
    {"TildeOtherBraceCountsNothing", repeat("~x{", 5) + repeat("~{", 4) + "~}~}", IN_GB, OUT_HZ_ASCII},
    {"TildeAtEndOfFile", repeat("~{", 5) + "~}~", IN_GB, OUT_HZ_ASCII},
    // The counters are 8 bits wide: 256 of a kind count as none.
    {"TwoHundredFiftySixOpensWrap", repeat("~{", 256) + "~}~}", IN_GB, OUT_HZ_ASCII},
    {"TwoHundredFiftySixOpensThreeLineEnds", repeat("~{", 256) + "~\n~\n~\n", IN_GB, OUT_HZ_ASCII},
    {"TwoHundredSixtyOneOpens", repeat("~{", 261) + "~}~}", IN_HZ, OUT_HZ_ASCII},
    {"CountingGoesOnAfterTheWrap", repeat("~{", 256) + "~}~}" + repeat("~{", 4), IN_GB, OUT_HZ_ASCII},
    {"CountingGoesOnAfterTheWrapToFive", repeat("~{", 256) + "~}~}" + repeat("~{", 5), IN_HZ, OUT_HZ_ASCII},
    {"TwoHundredFiftySixClosesWrap", repeat("~}", 256) + repeat("~{", 5), IN_GB, OUT_HZ_ASCII},
    {"TwoHundredFiftyEightCloses", repeat("~}", 258) + repeat("~{", 5), IN_HZ, OUT_HZ_ASCII},
    {"TwoHundredFiftySixLineEndsWrap", repeat("~\n", 256) + repeat("~{", 5), IN_GB, OUT_HZ_ASCII},

    // Short HZ: 7-bit text with one well-formed span (pairs 21-77 21-7E, closed at a pair boundary).
    {"Rfc1843Sample", "This sentence is in ASCII.\nThe next sentence is in GB.~{<:Ky2;S{#,NpJ)l6HK!#~}Bye.\n",
     IN_HZ, OUT_HZ_ASCII},
    {"ShortHzAfterABrokenSpan", "a ~{ x~} b ~{<:~}\r\n", IN_HZ, OUT_HZ_ASCII},
    {"ShortHzWithAnEightBitByte", "~{<:Ky~}" + bytes({0xB0, 0xA1}), IN_GB, OUT_HZ_ASCII},
    {"DoubleTildeOpensNoSpan", "~~{<:Ky~}", IN_GB, OUT_HZ_ASCII},
    {"EmptySpanIsNotHz", "x ~{~} y", IN_GB, OUT_HZ_ASCII},
    {"OddSpanIsNotHz", "x ~{<:K~} y", IN_GB, OUT_HZ_ASCII},
    {"SpanOverALineEndIsNotHz", "x ~{<:\nKy~} y", IN_GB, OUT_HZ_ASCII},
    {"SpaceInASpanIsNotHz", "x ~{<: Ky~} y", IN_GB, OUT_HZ_ASCII},
    {"FirstByteAbove77IsNotHz", "x ~{x!~} y", IN_GB, OUT_HZ_ASCII},

    // Empty data (a zero-count line and "end") are a uuencoded file too, decoded: there is no text.
    {"EmptyData", "begin 644 e\n`\nend\n", IN_UUE, OUT_UUDECODE},
    // base64 blocks are decoded whatever they hold.
    {"Base64Text", "Hi,\nbegin-base64 644 t.txt\nSGVsbG8=\n====\nbye\n", IN_UUE, OUT_UUDECODE},
    {"Base64Empty", "begin-base64 644 e\n====\n", IN_UUE, OUT_UUDECODE},
    {"Base64WithoutData", "begin-base64 644 x\nnot base64!\n", IN_GB, OUT_HZ_ASCII},

    // Uuencoded with a begin line: two valid data lines after it.
    {"UuencodedText", "begin 644 a.txt\n" + uu_body(kText) + "end\n", IN_UUE, OUT_HZ_ASCII},
    {"UuencodedExecutable", "begin 644 a.exe\n" + uu_body(kExe) + "end\n", IN_UUE, OUT_UUDECODE},
    {"UuencodedExecutableCrLf", crlf("begin 644 a.exe\n" + uu_body(kExe) + "end\n"), IN_UUE, OUT_UUDECODE},
    {"UuencodedZerosOnly", "begin 644 z\n" + uu_body(kZeros) + "end\n", IN_UUE, OUT_UUDECODE},
    {"UuencodedMiddleOnly", "begin 644 m\n" + uu_body(kMiddleOnly) + "end\n", IN_UUE, OUT_HZ_ASCII},
    // The same two classes in the decoded content.
    {"DecodedClassEdges06And0E", "begin 644 x\n" + uu_body(kText + bytes({0x06, 0x0E})) + "end\n", IN_UUE,
     OUT_UUDECODE},
    {"DecodedByte07IsNotLow", "begin 644 x\n" + uu_body(kText + bytes({0x07, 0x0E, 0x1F})) + "end\n", IN_UUE,
     OUT_HZ_ASCII},
    {"DecodedByte0DIsNotMiddle",
     "begin 644 x\n" + uu_body(bytes({0x01, 0x0D, 0x0A, 0x0B, 0x0C, 0x09, 0x08}) + kText) + "end\n", IN_UUE,
     OUT_HZ_ASCII},
    {"DecodedByte20IsNotMiddle",
     "begin 644 x\n" + uu_body(bytes({0x01, 0x20, 0x7F, 0x80, 0xFF}) + kText) + "end\n", IN_UUE,
     OUT_HZ_ASCII},
    {"ClassesInDifferentLines",
     "begin 644 x\n" + uu_body(std::string(1, '\0') + std::string(149, 'a') + "\x1F" + std::string(30, 'b')) +
         "end\n",
     IN_UUE, OUT_UUDECODE},
    {"ControlBytesOnlyInTheLastLine", "begin 644 x\n" + uu_body(kText + std::string("\x05\x15", 2)) + "end\n",
     IN_UUE, OUT_UUDECODE},
    // A short last line with its group filled out is a data line.
    {"TwoByteExecutablePadded", "begin 644 x\n" + uu_line(bytes({0x00, 0x1F})) + "`\nend\n", IN_UUE,
     OUT_UUDECODE},
    {"FortySixBytesPadded", "begin 644 x\n" + uu_body(kExe.substr(0, 46)) + "end\n", IN_UUE, OUT_UUDECODE},
    {"ShortWrittenShort", "begin 644 x\n" + uu_line(kExe.substr(2, 10)).substr(0, 15) + "\n`\nend\n", IN_UUE,
     OUT_UUDECODE},
    {"MailTextBeforeBegin",
     "From: a@example.org\nSubject: the file\n\nHere it is.\n\n" + std::string("begin 644 a.exe\n") +
         uu_body(kExe) + "end\n-- \nsignature\n",
     IN_UUE, OUT_UUDECODE},
    // Only the first run of data lines is decoded and examined.
    {"BinaryOnlyAfterTheTerminator",
     "begin 644 a.txt\n" + uu_body(kText) + "end\nbegin 644 b.exe\n" + uu_body(kExe) + "end\n", IN_UUE,
     OUT_HZ_ASCII},
    // A count above 72 stops the scan like a terminator.
    {"CountAbove72StopsTheScan",
     "begin 644 x\n" + kFullLine + kFullLine2 + "~not data\n" + uu_line(kExe.substr(0, 45)) + "`\nend\n",
     IN_UUE, OUT_HZ_ASCII},
    {"BeginThenNonDataThenBegin", "begin 644 a\nhello\nbegin 644 b\n" + uu_body(kExe) + "end\n", IN_UUE,
     OUT_UUDECODE},
    // One data line after the begin line is data when the end of the file, an empty line, a
    // zero-count line or "end" follows it; a begin line that prose writes is not.
    {"BeginOneDataLineThenEnd", "begin 644 x\n" + uu_line(kExe.substr(0, 10)) + "end\n", IN_UUE, OUT_UUDECODE},
    {"BeginOneDataLineThenEndOfFile", "begin 644 x\n" + uu_line(kExe.substr(0, 10)), IN_UUE, OUT_UUDECODE},
    {"BeginOneDataLineThenText", "begin 644 x\n" + uu_line(kExe.substr(0, 10)) + "more\n", IN_GB, OUT_HZ_ASCII},
    {"ProseBeginThenShortLine", "begin with this\n#abcd\n\nThe end.\n", IN_GB, OUT_HZ_ASCII},
    {"BeginEmptyLineThenData", "begin 644 x\n\n" + uu_line(kExe.substr(0, 10)) + "`\nend\n", IN_GB,
     OUT_HZ_ASCII},
    // A file cut short in its second data line.
    {"LastLineWithoutLineEnd", "begin 644 x\n" + kFullLine + kFullLine2.substr(0, 61), IN_UUE, OUT_HZ_ASCII},
    {"CutInTheEndLine", "begin 644 x\n`\nen", IN_UUE, OUT_UUDECODE},
    {"CutInTheFirstDataLine", "begin 644 x\n" + kFullLine.substr(0, 61), IN_GB, OUT_HZ_ASCII},
    {"BeginDataEmptyThenThreeFullLines",
     "begin 644 x\n" + kShortLine + "\n" + repeat(kFullLine, 3) + "`\nend\n", IN_UUE, OUT_HZ_ASCII},
    // A begin line and its data line, then damaged data: uuencoded data that end improperly.
    {"BeginDataThenACutLine",
     "begin 644 x\n" + kFullLine + kFullLine.substr(0, 30) + "\n" + repeat(kFullLine2, 3) + "`\nend\n", IN_UUE,
     OUT_HZ_ASCII},

    // Later sections: the data lines are the body of the file, two lines of one count (45, or
    // the count of our own lines) and one more, every line but the last of that count.
    {"LaterSectionFullFullShort", kFullLine + kFullLine2 + kShortLine + "`\nend\n", IN_UUE_NEXT,
     OUT_HZ_ASCII},
    {"LaterSectionFullFullZero", kFullLine + kFullLine2 + "`\nend\n", IN_UUE_NEXT, OUT_HZ_ASCII},
    {"LaterSectionFullFullEnd", kFullLine + kFullLine2 + "end\n", IN_GB, OUT_HZ_ASCII},
    {"LaterSectionToTheEndOfTheFile", repeat(kFullLine, 3) + "\n\n", IN_UUE_NEXT, OUT_HZ_ASCII},
    {"ShortLineFirst", kLine42 + kFullLine + "`\nend\n", IN_GB, OUT_HZ_ASCII},
    {"NoLineIsExaminedTwice", kFullLine + kLine42 + kLine42 + "`\nend\n", IN_GB, OUT_HZ_ASCII},
    {"AShortLineInTheMiddle", kFullLine + kFullLine2 + kLine42 + kFullLine + "`\nend\n", IN_GB, OUT_HZ_ASCII},
    {"FullLinesOfAnotherCount", repeat(kLine42, 3) + "`\nend\n", IN_GB, OUT_HZ_ASCII},
    {"AfterHeaderLines", "Subject: r.bin (2/3)\nFrom: a@example.org\n  (A User)\n\n" + repeat(kFullLine, 3),
     IN_UUE_NEXT, OUT_HZ_ASCII},
    {"AfterUuenviewLines", "\n_=_ \n_=_ Part 002 of 003 of file r.bin\n_=_ \n\n" + repeat(kFullLine, 3) + "\n\n",
     IN_UUE_NEXT, OUT_HZ_ASCII},
    {"AfterTextIsNoSection", "Here is part two:\n" + repeat(kFullLine, 3) + "`\nend\n", IN_GB, OUT_HZ_ASCII},
    {"SignatureAfterThreeLines", repeat(kFullLine, 3) + "\n-- \nA User\n", IN_UUE_NEXT, OUT_HZ_ASCII},
    {"TextAfterSixteenLines", repeat(kFullLine, 16) + "\nThanks.\n", IN_UUE_NEXT, OUT_HZ_ASCII},
    {"TextAfterFifteenLines", repeat(kFullLine, 15) + "\nThanks.\n", IN_GB, OUT_HZ_ASCII},
    {"AShortLineThenTheTerminator", kFullLine + kShortLine + "`\nend\n", IN_UUE_NEXT, OUT_HZ_ASCII},
    {"LettersInTheLines", repeat("M" + std::string(60, 'h') + "\n", 3), IN_GB, OUT_HZ_ASCII},
    {"BeginLineFurtherOn",
     repeat(kFullLine, 3) + "\nbegin 644 a.txt\n" + uu_body(kText) + "end\n", IN_UUE, OUT_HZ_ASCII},
    // Text that the test of later sections took for data.
    {"ThreeHashLines", "Notes\n#####\n#####\n#####\nMore text.\n", IN_GB, OUT_HZ_ASCII},
    {"ThreeHashLinesAtTheStart", "#####\n#####\n#####\n", IN_GB, OUT_HZ_ASCII},
    {"ThreeCatalogStrings", "%lld~\xE6\x9C\x88\n%lld~\xE7\xA7\x92\n%lld~\xE5\x91\xA8\n", IN_UTF8, OUT_HZ_ASCII},
    {"ThreeDates",
     "2024-01-01T12:00:00+00:00\n2024-01-02T12:00:00+00:00\n2024-01-03T12:00:00+00:00\n", IN_GB,
     OUT_HZ_ASCII},
    {"ThreeEndifLines", "#endif\n#endif\n#endif\n", IN_GB, OUT_HZ_ASCII},
    {"ProseInPiecesOf99", "h" + std::string(98, 'a') + "h" + std::string(98, 'b') + "h" + std::string(99, 'c') + "\n",
     IN_GB, OUT_HZ_ASCII},
    {"LaterSectionWithHeading",
     "\r\nuuencoded filea.exe, section 2:\r\n\r\n" + crlf(kFullLine + kFullLine2 + "`\nend\n"), IN_UUE_NEXT,
     OUT_HZ_ASCII},
    {"LaterSectionOfAnExecutable", uu_body(kExe + kExe) + "end\n", IN_UUE_NEXT, OUT_HZ_ASCII},
    // Our own heading above a section of one data line.
    {"OneLineUnderOurHeading", "\r\nuuencoded filea.exe, section 4:\r\n\r\n" + crlf(kShortLine) + "\r\n\r\n",
     IN_UUE_NEXT, OUT_HZ_ASCII},

    // UTF-8: valid to the end (RFC 3629) with a multi-byte sequence, after the HZ scan.
    {"Utf8Text", "\xE4\xB8\xAD\xE6\x96\x87 text\r\n", IN_UTF8, OUT_HZ_ASCII},
    {"Utf8FourByteSequence", "smile \xF0\x9F\x98\x80\n", IN_UTF8, OUT_HZ_ASCII},
    {"Utf8ByteOrderMarkAlone", "\xEF\xBB\xBFplain\n", IN_UTF8, OUT_HZ_ASCII},
    {"Utf8WithAnInvalidByte", "\xE4\xB8\xAD\xFF", IN_GB, OUT_HZ_ASCII},
    {"Utf8Overlong", "\xE4\xB8\xAD \xC0\xAF", IN_GB, OUT_HZ_ASCII},
    {"Utf8OverlongThreeBytes", "\xE4\xB8\xAD \xE0\x80\xAF", IN_GB, OUT_HZ_ASCII},
    {"Utf8Surrogate", "\xE4\xB8\xAD \xED\xA0\x80", IN_GB, OUT_HZ_ASCII},
    {"Utf8AboveU10FFFF", "\xE4\xB8\xAD \xF4\x90\x80\x80", IN_GB, OUT_HZ_ASCII},
    {"Utf8CutShortAtTheEnd", "\xE4\xB8\xAD \xE4\xB8", IN_GB, OUT_HZ_ASCII},
    {"Utf8LoneContinuation", "\xE4\xB8\xAD \x80", IN_GB, OUT_HZ_ASCII},
    {"GbTextIsNoUtf8", bytes({0xD6, 0xD0, 0xCE, 0xC4, '\n'}), IN_GB, OUT_HZ_ASCII},
    {"Utf8MeetingTheHzThresholdsIsHz", "~{a~}~{b~}~{c~{d~{e\n\xE4\xB8\xAD", IN_HZ, OUT_HZ_ASCII},
    {"Utf8WithAShortHzSpan", "~{<:Ky~} \xE4\xB8\xAD", IN_UTF8, OUT_HZ_ASCII},
    {"UuencodedUtf8IsText", "begin 644 u.txt\n" + uu_body(repeat("\xE4\xB8\xAD\xE6\x96\x87 ", 10)) + "end\n",
     IN_UUE, OUT_HZ_ASCII},
    {"Utf8WithBinaryBytes", "\xE4\xB8\xAD\x01\x1F", IN_BINARY, OUT_HZ_ASCII},

    // The binary test comes first.
    {"RawControlBytesInAUuencodedFile",
     std::string("\x01\x1E header\n", 10) + "begin 644 a.txt\n" + uu_body(kText) + "end\n", IN_BINARY,
     OUT_HZ_ASCII},
    {"RawLowByteDecodedMiddleByte",
     std::string("\x01 header\n", 9) + "begin 644 m\n" + uu_body(kMiddleOnly) + "end\n", IN_UUE,
     OUT_HZ_ASCII},
};

class CheckFile : public TempDir {};

// Some rows fix that the two byte classes are gathered over the whole run of data lines. In
// ClassesInDifferentLines the zero is byte 0 and the 0x1F is byte 150; at 45 bytes a line they
// fall in the first and the fourth line, and the data still counts as binary.
TEST_F(CheckFile, KindAndStateByTable) {
  // The wrap rows follow from arithmetic modulo 256: 261 opens leave a counter at 5 and meet the
  // threshold, 256 leave it at 0. The order matters as well, since 256 opens, two closes and five
  // more opens reach 5 opens with 2 closes.
  for (const auto& c : kKindCases) {
    std::string path = write(c.name, c.content);
    // A new Classifier per row keeps the result of one input from leaking into the next.
    const Classification found = Classifier().check_file(path);
    // The casts to int make a failure print plain numbers instead of characters. EXPECT is used so
    // that a wrong row is reported by name and the remaining rows still run.
    EXPECT_EQ(int(found.kind), int(c.kind)) << c.name;
    // Binary data in a uuencoded file make the run decode it.
    EXPECT_EQ(found.decodes ? int(OUT_UUDECODE) : int(OUT_HZ_ASCII), int(c.state)) << c.name;
  }
}

// Both inputs have the same wrapping and differ only in the encoded bytes. kText holds CR and LF
// but nothing from the two control classes, while kExe has a zero at offset 3 and 0x1F at offset
// 10, both inside its first data line.
TEST_F(CheckFile, OnlyBinaryDataDecode) {
  EXPECT_FALSE(Classifier().check_file(write("t", "begin 644 a.txt\n" + uu_body(kText) + "end\n")).decodes);
  EXPECT_TRUE(Classifier().check_file(write("b", "begin 644 a.exe\n" + uu_body(kExe) + "end\n")).decodes);
}

// A sequence that two reads of the file cut in half; the setting utf8=0 turns the test off.
TEST_F(CheckFile, Utf8AcrossReadsAndTurnedOff) {
  // The three-byte character E4 B8 AD starts 1 or 2 bytes before the end of a default-sized
  // buffer. With 1 the split is E4 | B8 AD, with 2 it is E4 B8 | AD, so both possible cuts are
  // covered.
  for (std::size_t ascii : {InStream::kDefaultBuffer - 1, InStream::kDefaultBuffer - 2}) {
    const std::string valid = write("v", std::string(ascii, 'a') + "\xE4\xB8\xAD\n");
    EXPECT_EQ(int(Classifier().check_file(valid).kind), int(IN_UTF8)) << ascii;
    // The third byte is replaced by a letter, so the sequence is broken just after the cut and the
    // file must fall back to IN_GB. The 'a' stands in a separate literal because a hex escape
    // takes in all hex digits that follow it, and "\xB8a" would be read as one number.
    const std::string cut = write("c", std::string(ascii, 'a') + "\xE4\xB8" + "a\n");
    EXPECT_EQ(int(Classifier().check_file(cut).kind), int(IN_GB)) << ascii;
  }
  // The UTF-8 setting is the second constructor argument, so the file system before it has to be
  // given explicitly.
  FileSystem& real = FileSystem::real();
  // With the setting off, valid UTF-8 ends up as IN_GB, the kind for input that no other test
  // claims.
  EXPECT_EQ(int(Classifier(real, false).check_file(write("u", "\xE4\xB8\xAD\n")).kind), int(IN_GB));
}

// IN_NONE means that nothing could be read. It is distinct from the result for an existing empty
// file, which the table expects to be IN_GB.
TEST_F(CheckFile, MissingFileOrDirectoryIsNone) {
  EXPECT_EQ(int(Classifier().check_file((dir / "missing").string()).kind), int(IN_NONE));
  // SetUp has created this directory, so the path exists. On POSIX systems a directory can be
  // opened for reading though its content cannot be read, so a successful open alone does not make
  // it a file.
  EXPECT_EQ(int(Classifier().check_file(dir.string()).kind), int(IN_NONE));
}

// Excerpts of the machine's text files that an earlier build took for later
// sections of uuencoded files: text, all of them.
TEST(CheckFileText, LookalikesOfDataLinesAreText) {
  const fs::path dir = fs::path(YOT_SOURCE_DIR) / "tests" / "data" / "later_section_lookalikes";
  int seen = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename() == "README") continue;
    ++seen;
    const std::uint8_t kind = Classifier().check_file(entry.path().string()).kind;
    EXPECT_TRUE(kind == IN_GB || kind == IN_UTF8 || kind == IN_HZ) << entry.path().filename() << ": " << int(kind);
  }
  EXPECT_GT(seen, 0);
}

// Only data lines decide: "end" is never decoded, nor what the line buffer
// held before (a uuencoded text whose count-1 line is padded, then "end").
TEST_F(CheckFile, OnlyDataLinesDecideBinary) {
  const std::string text = "begin 644 t.txt\nM;6-G:G!K96H@\"F-I:FEF8V5I;V9B8PIL8FAK(&YM96)B;VIG965M9&9M:V5B\n!;0``\nend\n";
  const Classification found = Classifier().check_file(write("e", text));
  EXPECT_EQ(int(found.kind), int(IN_UUE));
  EXPECT_FALSE(found.decodes);
}

// ---- uue_valid ----------------------------------------------------------

struct ValidCase {
  const char* name;
  std::string line;  // as read, its line end included
  bool valid;
};

// 45 bytes are 15 groups of four characters, so this is the payload that fits the count 'M'.
const std::string k60(60, '!');

// A count of n bytes allows two lengths: complete groups, or just the characters needed to carry
// the bits. For 10 bytes that is 16, or 14 because 80 bits need 14 characters of 6 bits; 13, 15
// and 17 fail. One trailing blank is accepted after complete groups, as with "M" and 60
// characters, but two are not. Without its line end no line is valid, not even one of count zero.
const ValidCase kValidCases[] = {
    {"FullLine", "M" + k60 + "\n", true},
    {"FullLineOneTrailingBlank", "M" + k60 + " \n", true},
    {"FullLineTwoTrailingBlanks", "M" + k60 + "  \n", false},
    {"FullLineWithoutLineEnd", "M" + k60, false},
    {"FullLineOneShort", "M" + k60.substr(1) + "\n", false},
    // 10 bytes as 16 characters (complete groups) is valid.
    {"TenBytesAsSixteen", "*" + std::string(16, '!') + "\n", true},
    {"TenBytesAsFourteen", "*" + std::string(14, '!') + "\n", true},
    {"TenBytesAsFifteen", "*" + std::string(15, '!') + "\n", false},
    {"TenBytesAsThirteen", "*" + std::string(13, '!') + "\n", false},
    {"TenBytesAsSeventeen", "*" + std::string(17, '!') + "\n", false},
    {"OneByteAsTwo", "!" + std::string(2, '!') + "\n", true},
    {"OneByteAsFour", "!" + std::string(4, '!') + "\n", true},
    {"OneByteAsThree", "!" + std::string(3, '!') + "\n", false},
    {"TwoBytesAsThree", "\"" + std::string(3, '!') + "\n", true},
    {"TwoBytesAsFour", "\"" + std::string(4, '!') + "\n", true},
    {"ThreeBytesAsFour", "#0V%T\n", true},
    {"ThreeBytesAsFive", "#0V%T \n", true},
    {"ThreeBytesAsEight", "#0V%T````\n", false},
    {"SeventyTwoBytes", "h" + std::string(96, '!') + "\n", true},
    {"SixtyThreeBytes", "_" + std::string(84, '!') + "\n", true},
    {"ZeroCountGrave", "`\n", true},
    {"ZeroCountBlank", " \n", true},
    {"ZeroCountWithoutLineEnd", "`", false},
    {"ZeroCountWithAGroup", "`````\n", false},
    {"OnlyALineEnd", "\n", false},
    {"EndLine", "end\n", false},
    {"BeginLine", "begin 644 x\n", false},
    // Lines are bytes: NULs are ordinary characters.
    {"NulCharacters", std::string("#\0\0\0\0\n", 6), true},
};

// The length is passed along with the pointer, so NUL characters inside a line do not cut it
// short.
TEST(UueValid, ByTable) {
  for (const auto& c : kValidCases) {
    auto* p = reinterpret_cast<const std::uint8_t*>(c.line.data());
    EXPECT_EQ(uue_valid(p, c.line.size()), c.valid) << c.name;
  }
  // A length of zero has to be refused although the pointer leads to a valid count character: the
  // length decides what belongs to the line.
  EXPECT_FALSE(uue_valid(reinterpret_cast<const std::uint8_t*>("M"), 0));
  // Here the count character is the entire line. A zero count needs no data but still needs its
  // line end.
  EXPECT_FALSE(uue_valid(reinterpret_cast<const std::uint8_t*>("`"), 1));
}

TEST(UueValid, EveryLineOurEncoderWrites) {
  // Every count 1..63 with complete, zero-padded groups and the
  // same line with its last group written short: both valid.
  for (int n = 1; n <= 63; ++n) {
    // The validity of a line depends on its count and its length, so one repeated byte is enough
    // as content.
    std::string line = uu_line(std::string(static_cast<std::size_t>(n), '\x5A'));
    auto* p = reinterpret_cast<const std::uint8_t*>(line.data());
    EXPECT_TRUE(uue_valid(p, line.size())) << n;
    // The number of padding characters in the last group: 2 for n = 1, 1 for n = 2, 0 for n = 3.
    // The outer remainder turns the 3 that a complete group would give into 0.
    std::size_t pad = (3 - n % 3) % 3;
    // Removes the line feed and the padding, then puts the line feed back. For n = 10 the 18-byte
    // line keeps its first 15 characters, the count and 14 of data. When n is a multiple of 3 the
    // result equals the full line.
    std::string shorter = line.substr(0, line.size() - 1 - pad) + "\n";
    EXPECT_TRUE(uue_valid(reinterpret_cast<const std::uint8_t*>(shorter.data()), shorter.size()))
        << n;
  }
}

// The sixth character must be a blank: a tab or a line end in its place does not count, nor do a
// capital B or a blank in front. What follows is not looked at, so "begin " alone passes with a
// length of exactly 6.
TEST(IsBegin, FirstSixCharacters) {
  const std::pair<std::string, bool> cases[] = {
      {"begin 644 x\n", true},  {"begin \n", true},        {"begin ", true},
      {"begin\n", false},       {"begin\t644 x\n", false}, {"beginning 644\n", false},
      {"Begin 644 x\n", false}, {" begin 644\n", false},
  };
  for (const auto& [line, expected] : cases) {
    EXPECT_EQ(is_begin(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()), expected)
        << line;
  }
}

// ---- mov_uue ------------------------------------------------------------

struct MovCase {
  // Labels a failed check. A row runs once per buffer size.
  const char* name;
  std::string input;
  // With 3 the wanted line is a data line directly after a begin line, with 4 it is the first data
  // line anywhere. The row with mode 5 expects the stream to be read to its end without a match.
  int mode;
  bool found;
  std::string line;  // what the buffer holds afterwards (up to its terminator)
  std::string rest;  // the next line the stream gives ("" at the end)
};

// The encoding of "Cat": '#' is 0x23, a count of 3, and the four characters make one complete
// group without padding.
const std::string kData = "#0V%T\n";

// A failed search reads to the end and leaves the last line read in the buffer. In
// Mode3BeginThenEmptyLine the empty line uses up the begin line, so the data line after it does
// not count; the search goes on, ends with "x\n" in the buffer, and nothing is left to read.
const MovCase kMovCases[] = {
    {"Mode3AfterText", "hello\nbegin 644 x\n" + kFullLine + "next\n", 3, true, kFullLine, "next\n"},
    {"Mode3CrLf", "hello\r\nbegin 644 x\r\n#0V%T\r\nnext\r\n", 3, true, kData, "next\n"},
    {"Mode3SkipsBeginWithoutData", "begin 644 a\nhello\nbegin 644 b\n" + kData + "x\n", 3, true, kData,
     "x\n"},
    {"Mode3BeginThenEmptyLine", "begin 644 x\n\n" + kData + "x\n", 3, false, "x\n", ""},
    // The line that fails after a begin line is examined again as a begin line.
    {"Mode3TwoBeginLinesInARow", "begin 644 a\nbegin 644 b\n" + kData + "x\n", 3, true, kData, "x\n"},
    {"Mode3BeginLineAfterFailedOne", "begin 644 a\nhello\nbegin 644 b\n" + kFullLine + "y\n", 3, true,
     kFullLine, "y\n"},
    {"Mode3PaddedShortLine", "begin 644 x\n" + kShortLine + "`\n", 3, true, kShortLine, "`\n"},
    {"Mode3ZeroCountLine", "begin 644 x\n`\nend\n", 3, true, "`\n", "end\n"},
    {"Mode3NoBegin", kFullLine + kFullLine, 3, false, kFullLine, ""},
    {"Mode3BeginAtTheEnd", "text\nbegin 644 x\n", 3, false, "begin 644 x\n", ""},
    {"Mode4FirstDataLine", "text\n\n" + kData + "after\n", 4, true, kData, "after\n"},
    {"Mode4StopsAtZeroCount", "hello\n`\n" + kFullLine, 4, true, "`\n", kFullLine},
    {"Mode4StopsAtBlankCount", "hello\n \n" + kFullLine, 4, true, " \n", kFullLine},
    {"Mode4PassesOverEmptyLines", "\n\n\n" + kFullLine, 4, true, kFullLine, ""},
    {"Mode4BeginLineIsNoData", "begin 644 x\n" + kData, 4, true, kData, ""},
    {"Mode4NulsAreCharacters", std::string("x\n#\0\0\0\0\nz\n", 10), 4, true, std::string("#\0\0\0\0\n", 6),
     "z\n"},
    {"Mode4Nothing", "text\nmore text\n", 4, false, "more text\n", ""},
    {"OtherModePassesEverything", "begin 644 x\n" + kData + kData, 5, false, kData, ""},
};

// The line in a buffer: up to its line feed, or up to its terminator.
std::string line_in(const std::uint8_t* c, std::size_t max) {
  // Looking for the line feed first keeps NUL characters within a line. Treated as a C string,
  // "#\0\0\0\0\n" would shrink to "#".
  for (std::size_t n = 0; n < max; ++n) {
    if (c[n] == '\n') return std::string(reinterpret_cast<const char*>(c), n + 1);
  }
  // Reached when there is no line feed in the first max bytes. This reads up to a NUL, so the
  // buffer must contain one; the caller provides it by filling its buffer with zeros.
  return std::string(reinterpret_cast<const char*>(c));
}

// Checks the result, the line left in the buffer and the position of the stream together. The
// position matters because the caller goes on reading from where mov_uue stopped.
TEST(MovUue, ByTable) {
  for (const auto& c : kMovCases) {
    // With a size of 1 or 7 the lines, and the CR LF pairs in them, fall across refills of the
    // stream; 4096 holds any input of the table in one piece. The result must not depend on the
    // size.
    for (std::size_t buffer : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
      // Searching moves the stream forward, so a row needs a new one for each buffer size.
      InStream in;
      in.open_memory(c.input, true, buffer);
      // Zero-filled so that line_in finds a terminator even if nothing is written.
      std::uint8_t line[100] = {};
      EXPECT_EQ(mov_uue(line, c.mode, in), c.found) << c.name;
      EXPECT_EQ(line_in(line, 100), c.line) << c.name;
      std::uint8_t next[100] = {};
      // The next read shows that the search consumed the line it found and nothing after it. At
      // the end of the input n is 0, which matches the empty string in the table.
      std::size_t n = in.read_line(next);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(next), n), c.rest)
          << c.name << " buffer " << buffer;
    }
  }
}

// A caller that reuses its buffer finds the previous line in it when the stream is already at its
// end, so the return value is the only sign that nothing was read.
TEST(MovUue, NothingReadLeavesTheBuffer) {
  InStream in;
  in.open_memory("", true);
  std::uint8_t line[100] = {'o', 'l', 'd', 0};
  EXPECT_FALSE(mov_uue(line, 3, in));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(line)), "old");
}

// ---- get_name -----------------------------------------------------------

struct NameCase {
  const char* name;
  std::string content;
  // nullopt means that there is no usable name. It is different from an empty string, which would
  // fail the comparison.
  std::optional<std::string> expected;
};

// A path is reduced to what follows its last '/', '\\' or ':', so "a\\b/c:d/e.f" gives "e.f"; if
// that leaves nothing, "." or "..", there is no name. Inner blanks stay and trailing ones go. The
// 88-byte and 89-byte names make begin lines of 99 and 100 bytes with "begin 644 " and the line
// feed, just below and at the size of a 100-byte line buffer. "\x7F" is a literal of its own so
// that the escape does not take in the 'b'.
const NameCase kNameCases[] = {
    {"Plain", "begin 644 photo.jpg\n" + kData, "photo.jpg"},
    {"CrLf", "begin 644 photo.jpg\r\n#0V%T\r\n", "photo.jpg"},
    {"KeepsCase", "begin 600 ReadMe.TXT\n" + kData, "ReadMe.TXT"},
    {"NoNameAfterMode", "begin 644\n" + kData, std::nullopt},
    {"OnlyBlankAfterMode", "begin 644 \n" + kData, std::nullopt},
    {"OnlyBlanksAndTabsAfterMode", "begin 644 \t \t\n" + kData, std::nullopt},
    {"NoModeNoName", "begin \n" + kData, std::nullopt},
    {"TwoWords", "begin 644 two words.txt\n" + kData, "two words.txt"},
    {"TrailingBlanksGo", "begin 644 x.bin  \t \n" + kData, "x.bin"},
    {"TabInName", "begin 644 a\tb\n" + kData, std::nullopt},
    {"Tabs", "begin \t644\t\tfile.bin\t\n" + kData, "file.bin"},
    {"ManyBlanks", "begin     644     file.bin    x\n" + kData, "file.bin    x"},
    {"NameAtTheEndOfTheText", "begin 644 last\n" + kFullLine, "last"},
    {"DotDotSlash", "begin 644 ../x\n" + kData, "x"},
    {"AbsolutePath", "begin 644 /etc/x\n" + kData, "x"},
    {"DrivePath", "begin 644 C:\\x\n" + kData, "x"},
    {"DriveOnly", "begin 644 C:x\n" + kData, "x"},
    {"MixedSeparators", "begin 644 a\\b/c:d/e.f\n" + kData, "e.f"},
    {"Dot", "begin 644 .\n" + kData, std::nullopt},
    {"DotDot", "begin 644 ..\n" + kData, std::nullopt},
    {"PathEndingInDotDot", "begin 644 a/..\n" + kData, std::nullopt},
    {"PathEndingInSlash", "begin 644 dir/\n" + kData, std::nullopt},
    {"HiddenFile", "begin 644 .profile\n" + kData, ".profile"},
    {"NulInName", std::string("begin 644 a\0b\n", 14) + kData, std::nullopt},
    {"DelInName", "begin 644 a\x7F" "b\n" + kData, std::nullopt},
    {"TwoBeginLinesInARow", "begin 644 first\nbegin 644 second\n" + kData, "second"},
    {"BeginWithoutDataThenBegin", "begin 644 a\nhello\nbegin 644 b\n" + kData, "b"},
    {"BeginThenEmptyLine", "begin 644 a\n\n" + kData, std::nullopt},
    {"NoDataAfterBegin", "begin 644 a\nhello\n", std::nullopt},
    {"BeginAtEndOfFile", "text\nbegin 644 a\n", std::nullopt},
    {"BeginningIsNoBegin", "beginning 644 x\n" + kData, std::nullopt},
    {"TabAfterBeginIsNoBegin", "begin\t644 x\n" + kData, std::nullopt},
    {"TextBefore", "From: me\nSubject: x\n\nbegin 644 mail.bin\n" + kFullLine, "mail.bin"},
    {"PaddedShortLine", "begin 644 short.bin\n" + uu_line(bytes({0x00, 0x1F})) + "`\nend\n", "short.bin"},
    {"ZeroCountLine", "begin 644 empty.bin\n`\nend\n", "empty.bin"},
    // A begin line is read whole.
    {"NameOfOneRead", "begin 644 " + std::string(88, 'n') + "\n" + kData, std::string(88, 'n')},
    {"NameOfTwoReads", "begin 644 " + std::string(89, 'n') + "\n" + kData, std::string(89, 'n')},
    {"NameOf255Bytes", "begin 644 " + std::string(255, 'n') + "\r\n" + kData, std::string(255, 'n')},
};

class GetName : public TempDir {};

// The begin line that counts is the one directly before a data line. After "first" and "second" in
// a row the name is "second", and after a begin line followed by an empty line there is none.
TEST_F(GetName, ByTable) {
  for (const auto& c : kNameCases) {
    std::string path = write(c.name, c.content);
    Classifier cls;
    std::string message;
    auto name = cls.get_name(path, false, &message);
    EXPECT_EQ(name, c.expected) << c.name;
    // The message stays empty even in rows without a name: a file that can be read but names
    // nothing is a normal result and not an error.
    EXPECT_EQ(message, "") << c.name;
  }
}

// Nothing is written to the directory, so opening fails. The result is nullopt as for a file
// without a name, and the message is what tells the two apart.
TEST_F(GetName, MissingFile) {
  Classifier cls;
  std::string message;
  std::string path = (dir / "missing.uue").string();
  EXPECT_EQ(cls.get_name(path, false, &message), std::nullopt);
  // The whole text is compared, including the path as it was passed in, the full stop and the line
  // feed.
  EXPECT_EQ(message, "Fail to open file: " + path + ".\n");
}

}  // namespace
}  // namespace yot
