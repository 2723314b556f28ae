// Unit tests of the text conversion: the HZ and GB loops and their recognisers.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/codes.h"
#include "common/settings.h"
#include "convert/converter.h"
#include "test_support.h"

namespace yot {
namespace {

using test::bytes;
using test::convert_body;
using test::shown;

// Clearing the top bit of B0 A1 gives 30 21, so each "0!" in the expected HZ text below stands for
// one of these pairs.
const std::string hanzi = bytes({0xB0, 0xA1});  // written "0!" inside a span
// A1 A1 becomes 21 21 inside a span, so "!!" in an expected string is one full-width space. A
// full-width exclamation mark is A3 A1 and reads "#!" there.
const std::string fw_space = bytes({0xA1, 0xA1});

// Builds long inputs and expected lines from a counted unit, so that the column arithmetic behind
// a line break stays visible in the table. A count of 0 gives an empty string.
std::string rep(const std::string& s, std::size_t n) {
  std::string r;
  for (std::size_t i = 0; i < n; ++i) r += s;
  return r;
}

// The full-width GB form of ASCII text.
std::string fw(const std::string& ascii) {
  std::string r;
  // Setting the top bit gives the second byte: 'A' is 41, so the pair is A3 C1. A blank would give
  // A3 A0, which is not the full-width space, so the tables add fw_space separately.
  for (char c : ascii) r += bytes({0xA3, static_cast<unsigned char>(c) | 0x80});
  return r;
}

// One row of a table. It is an aggregate, so a row may stop after the expected text and take the
// defaults of the fields that follow.
struct Case {
  const char* name;
  std::string input;
  std::string expected;
  Settings settings = {};
  // The state comes after the settings, so a row that changes only the output mode has to pass {}
  // for the settings first.
  std::uint8_t state = OUT_HZ_ASCII;
};

// Every table runs with a roomy input buffer and with tiny ones, so that
// refills and step-backs across buffer edges give the same output.
void run_cases(const std::vector<Case>& cases) {
  // The size 4096 holds each table input whole, 1 puts a buffer edge inside every two-byte pair,
  // and 3 lets the edge fall at changing places within the pairs.
  for (std::size_t buffer : {4096, 1, 3}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", buffer " + std::to_string(buffer));
      // The input is GB text here; HZ input is covered by the tests that call hz_encode. A failed
      // EXPECT does not stop the loop, so the remaining rows and buffer sizes still report.
      EXPECT_EQ(shown(convert_body(c.input, c.settings, c.state, IN_GB, buffer)), shown(c.expected));
    }
  }
}

// Used with HZ output to show which full-width forms stay GB and which ASCII characters close a
// span when old is set.
const Settings old_set{.old = 1};
const Settings error_set{.error_out = 1};

TEST(ConvertHzLoop, LineEndsAndRefusedBytes) {
  // The sentence start is carried across line ends. After "a\n\r" the b stays small because A has
  // already opened the sentence, while the x after a hanzi and a line end becomes X because no
  // word has come yet. In the GBK row E9 is lost but the 46 after it is kept as "#F", and 86 B4
  // and 88 D2 go as whole pairs, so the hanzi behind them keep their pairing.
  run_cases({
      {"empty input", "", ""},
      {"a line end closes a span", hanzi + "\r\nx", "~{0!~}\r\nX"},
      {"CR at the end is one line end", "a\r", "A\r\n"},
      {"LF CR is two line ends", "a\n\rb", "A\r\n\r\nb"},
      {"FF is no lead of GB2312: it goes with its second byte", bytes({0xFF, 0xA1}), ""},
      {"refused and spoiled bytes are dropped",
       bytes({0x9F, 0xA8, 0xB0, 0x41, 0xB0, 0xA0, 0xB0, 0xFF, 0x0C, 0xF8, 0xA1}), "A"},
      // A lead takes any second byte of 80 or above with it; one below 80 is read again.
      {"refused and spoiled bytes as markers",
       bytes({0x9F, 0xA8, 0xB0, 0x41, 0xB0, 0xA0, 0xB0, 0xFF, 0x0C, 0xF8, 0xA1}),
       "(?? 9F A8)(?? B0)A(?? B0 A0)(?? B0 FF)(?? 0C)(?? F8 A1)", error_set},
      {"a marker closes a span", hanzi + "\x80" + hanzi, "~{0!~}(?? 80)~{0!~}", error_set},
      {"DEL in a span goes out as itself", hanzi + "\x7F" + hanzi, "~{0!~}\x7F~{0!~}"},
      {"rows 8 and 9 are characters", bytes({0xD7, 0xA2, 0xD2, 0xF4, 0xA8, 0xC5, 0xA8, 0xC6, 0xA8, 0xC7}),
       "~{W\"Rt(E(F(G~}"},
      {"pinyin letters between hanzi",
       bytes({0xD6, 0xD0, 0xCE, 0xC4, 0xA8, 0xA1, 0xA8, 0xA2, 0xA8, 0xA3, 0xA8, 0xA4, 0xD6, 0xD0, 0xCE, 0xC4}),
       "~{VPND(!(\"(#($VPND~}"},
      {"box drawing after ASCII", "x " + bytes({0xA9, 0xA4}), "X ~{)$~}"},
      {"pairs that GB2312 does not assign are dropped whole",
       bytes({0xD6, 0xD0, 0xD7, 0xFA, 0xA2, 0xA1, 0xA6, 0xB9, 0xCE, 0xC4}), "~{VPND~}"},
      {"unassigned pairs as markers", bytes({0xD6, 0xD0, 0xD7, 0xFA, 0xA2, 0xA1, 0xCE, 0xC4}),
       "~{VP~}(?? D7 FA)(?? A2 A1)~{ND~}", error_set},
      // GBK-only characters go without shifting what follows (a second byte below 80 stays ASCII).
      {"GBK text stays aligned",
       bytes({0xD6, 0xEC, 0xE9, 0x46, 0xBB, 0xF9, 0xBA, 0xCD, 0xCD, 0xF5, 0x86, 0xB4, 0xD4, 0xDA, 0x88, 0xD2, 0xD7,
              0xD6, 0xC5, 0xD4}),
       "~{Vl#F;y:MMuTZWVET~}"},
  });
}

TEST(ConvertHzLoop, RowFixups) {
  // A3 AC has two outcomes in the table: the pair "#," when it stays GB, or a plain comma. Which
  // one depends on what stands before it and, at the start of a line, on what follows.
  const std::string comma = bytes({0xA3, 0xAC});
  // A form that is first on its line has nothing before it to go by, so what follows decides: a
  // hanzi keeps it GB, while a word, a line end or the end of the text makes it ASCII. In the row
  // that skips blanks, the single blank adds nothing, "!" becomes "#!", the full-width space "!!"
  // and the hanzi "0!". Two leading full-width spaces come out as four blanks and the comma after
  // them still counts as first.
  run_cases({
      {"full-width comma after ASCII", "ab" + comma + "cd", "Ab,cd"},
      {"full-width comma after a hanzi", hanzi + comma, "~{0!#,~}"},
      {"comma first on a line before a hanzi", comma + hanzi, "~{#,0!~}"},
      {"the look-ahead skips blanks and punctuation", comma + " !" + fw_space + hanzi, "~{#,#!!!0!~}"},
      {"comma first on a line before a word", comma + "x", ",X"},
      {"comma first on a line before the line end", comma + "\r\n", ",\r\n"},
      {"comma first and last", comma, ","},
      {"a line end starts a new line", "x\r\n" + comma + hanzi, "X\r\n~{#,0!~}"},
      {"full-width spaces keep the start of the line", fw_space + fw_space + comma + hanzi, "    ~{#,0!~}"},
      {"punctuation inside a span goes full-width", hanzi + ",", "~{0!#,~}"},
      {"numbered forms after ASCII",
       "a " + bytes({0xA2, 0xB1}) + " " + bytes({0xA2, 0xCE}) + " " + bytes({0xA2, 0xFC}) + " " +
           bytes({0xA2, 0xD9}),
       "A 1. (10) XII ~{\"Y~}"},
      {"numbered form first on a line before a hanzi", bytes({0xA2, 0xB1}) + " " + hanzi, "~{\"10!~}"},
      {"numbered form first on a line before a word", bytes({0xA2, 0xB1}) + " word", "1. Word"},
      {"numbered form first on a line before the line end", bytes({0xA2, 0xB1}) + "\r\n", "1.\r\n"},
      {"dash and corner bracket after ASCII", "a" + bytes({0xA1, 0xAA}) + "b" + bytes({0xA1, 0xB8}),
       "A--b\""},
      {"corner bracket inside a span", hanzi + bytes({0xA1, 0xB8}), "~{0!!0~}"},
      {"ideographic full stop after ASCII ends the sentence", "a" + bytes({0xA1, 0xA3}) + "b", "A.B"},
      {"A1 AE inside a span ends the sentence", "ab " + hanzi + bytes({0xA1, 0xAE}) + "\r\ncd",
       "Ab ~{0!!.~}\r\nCd"},
      {"A1 A3 inside a span stays GB and keeps the sentence", "ab " + hanzi + bytes({0xA1, 0xA3}) + "\r\ncd",
       "Ab ~{0!!#~}\r\ncd"},
      {"variant hanzi", bytes({0xE1, 0xE1}), "~{:s~}"},
      {"variant hanzi with old", bytes({0xE1, 0xE1}), "~{:s~}", old_set},
  });
}

TEST(ConvertHzLoop, OldKeepsGbAndClosesSpansBeforeAscii) {
  // Each row has a counterpart with old at 0. A comma after a hanzi gives "#," inside the span
  // there, but here it closes the span and goes out as ASCII. A tab gives four full-width spaces
  // there and eight blanks after the closed span here.
  run_cases({
      {"full-width forms stay GB", "a" + bytes({0xA3, 0xC1, 0xA1, 0xB0}), "A~{#A!0~}", old_set},
      {"a word closes the span", hanzi + "ab", "~{0!~}Ab", old_set},
      {"a blank closes the span", hanzi + " " + hanzi, "~{0!~} ~{0!~}", old_set},
      {"punctuation closes the span", hanzi + ",", "~{0!~},", old_set},
      {"a tab closes the span", hanzi + "\t" + hanzi, "~{0!~}        ~{0!~}", old_set},
  });
}

TEST(ConvertRuns, AsciiRuns) {
  run_cases({
      {"digits joined by commas", "1,000", "1,000"},
      {"a comma does not join letters", "a,b", "A,b"},
      {"dotted runs", "3.14 e.g abc.def a..b", "3.14 E.g abc.def a..B"},
      {"a hyphen joins a word outside a span", "e-mail", "E-mail"},
      {"a trailing full stop at the end stays in the run", "3.", "3."},
      {"a full stop before a blank ends the run", "3. x", "3. X"},
      {"connectors before what neither joins nor makes an address", "Data. more, LESS- x.) y",
       "Data. More, less- x.) Y"},
      {"connectors before what may make an address", "a.b@c.d, 1.2.3.4 x-@y", "a.b@c.d, 1.2.3.4 X-@y"},
      {"sentence start capitalised, other words lower-cased", "HELLO world NASA i iPhone",
       "Hello world nasa I iphone"},
      {"case kept with ch_case 0", "HELLO world iPhone", "HELLO world iPhone", Settings{.ch_case = 0}},
      {"an abbreviation's last full stop ends the sentence", "so i.e. the", "So i.e. The"},
      // The second piece is the lone letter i, written I.
      {"a long word goes out in pieces of 80", rep("b", 80) + "i", "B" + rep("b", 79) + "I",
       Settings{.line_size = 95}},
  });
}

TEST(ConvertRuns, RunsInsideSpans) {
  // The full-width letters A and B. They test that letters which arrive as GB pairs are treated
  // like ASCII letters when the form of a run is chosen.
  const std::string ab = bytes({0xA3, 0xC1, 0xA3, 0xC2});
  // In a span, a word's form depends on what follows it: GB text, a line end or the end keeps it
  // full-width, and another word closes the span and sends it out as ASCII. The run of 100 letters
  // takes three lines of 35, 36 and 29 pairs. The first line has one fewer because the hanzi takes
  // a place, and both full lines are 2 + 72 + 2 = 76 columns wide. The last two rows differ in who
  // meets the lone A3: it is marked after a span run, but dropped after an ASCII run even with
  // error_out set.
  run_cases({
      {"a word before GB stays full-width", hanzi + "abc" + hanzi, "~{0!#a#b#c0!~}"},
      {"a word before the line end stays full-width", hanzi + "abc\r\n", "~{0!#a#b#c~}\r\n"},
      {"a word at the end stays full-width", hanzi + "abc", "~{0!#a#b#c~}"},
      {"a word before a word goes out as ASCII", hanzi + "abc def", "~{0!~}Abc def"},
      {"a hyphen ends a run", hanzi + "e-mail", "~{0!~}E-mail"},
      {"a run longer than 80 is kept whole", hanzi + rep("a", 100) + hanzi,
       "~{0!" + rep("#a", 35) + "~}\r\n~{" + rep("#a", 36) + "~}\r\n~{" + rep("#a", 29) + "0!~}"},
      {"full-width letters before GB stay", hanzi + ab + hanzi, "~{0!#A#B0!~}"},
      {"full-width letters before a word go ASCII", hanzi + ab + " xyz", "~{0!~}Ab xyz"},
      {"full-width letters first on a line", ab + "\r\n", "~{#A#B~}\r\n"},
      {"full-width letters after ASCII go ASCII", "x " + ab, "X ab"},
      {"a lone A3 after a span run is marked by the loop", bytes({0xA3, 0xC1, 0xA3}), "~{#A~}(?? A3)",
       error_set},
      {"a lone A3 after an ASCII run is dropped", "x " + bytes({0xA3, 0xC1, 0xA3}), "X a", error_set},
  });
}

// Runs one look-ahead at `skip` characters into the input, then checks that
// the rest of the input is still delivered in full.
void check_what_next(const std::string& input, std::size_t skip, int answer, std::uint8_t in_state,
                     const std::string& stream, std::size_t buffer) {
  Settings settings;
  test::Input in(stream, settings, in_state, buffer);
  // The converter needs writers to be built, but nothing written to them is checked here. Both in
  // and out are declared before conv, so they outlive it.
  test::Output out(settings);
  Converter conv(in.src, out.writers, settings);
  // The skip counts characters as the source delivers them, so for HZ input it counts decoded
  // characters and not bytes of the stream.
  for (std::size_t i = 0; i < skip; ++i) in.src.get_one();
  EXPECT_EQ(conv.what_next(), answer);
  // Reading the rest after the look-ahead is the real test of the position: one character lost or
  // delivered twice makes this differ from the tail of the input.
  const std::string rest = in.deliver_all();
  // The comparison is with the decoded input, not with stream, so one probe serves both the GB and
  // the HZ form of the text.
  EXPECT_EQ(shown(rest), shown(input.substr(skip)));
}

// HZ text that decodes to `input`: each run of bytes above 0x7F inside a span
// (a span is read in pairs, so a run of odd length ends at a line end or at
// the end of the text, where a span closes), a tilde doubled.
std::string hz_encode(const std::string& input) {
  // Precondition: a run of high bytes of odd length must be followed by a line end or the end of
  // the text. Before any other character the "~" of the closing "~}" would be taken as the second
  // half of the last pair; even_high_runs removes such odd bytes.
  std::string r;
  for (std::size_t i = 0; i < input.size();) {
    const unsigned char c = static_cast<unsigned char>(input[i]);
    // The cast matters where char is signed: B0 would then be negative and the test against 0x80
    // would fail.
    if (c >= 0x80) {
      std::size_t j = i;
      while (j < input.size() && static_cast<unsigned char>(input[j]) >= 0x80) ++j;
      r += "~{";
      // Only the top bit is removed, so B0 A1 is written as "0!" and the decoder can restore it by
      // setting the bit again.
      for (std::size_t k = i; k < j; ++k) r.push_back(static_cast<char>(input[k] & 0x7F));
      // An odd run before a line end or the end: the span closes there by itself.
      const bool odd = (j - i) % 2 != 0;
      // For 80 B0 A1 at the end of the text the run has three bytes, so "~{" and the three masked
      // bytes are written without "~}". The end of the text closes the span.
      const bool closes = j == input.size() || input[j] == '\r' || input[j] == '\n';
      if (!(odd && closes)) r += "~}";
      i = j;
    } else {
      // A single tilde would start an escape in HZ text, so it is doubled to stand for itself.
      r += c == '~' ? "~~" : std::string(1, static_cast<char>(c));
      ++i;
    }
  }
  return r;
}

// `text` with the last byte of each run of bytes above 0x7F of odd length dropped.
std::string even_high_runs(const std::string& text) {
  // Makes random input fit for hz_encode. It looks only at the length of a run and not at whether
  // its bytes form valid characters, so refused pairs are kept and still reach the converter.
  std::string r;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t j = i;
    while (j < text.size() && static_cast<unsigned char>(text[j]) >= 0x80) ++j;
    // No high byte at this place: the byte is copied and the index moves by one, which also
    // guarantees progress.
    if (j == i) {
      r.push_back(text[i++]);
      continue;
    }
    // Clearing the lowest bit rounds the length down to an even number: a run of 3 keeps 2 bytes,
    // a run of 1 keeps none. For 85 B0 A1 this keeps 85 B0 and drops A1, although B0 A1 was the
    // hanzi.
    r.append(text, i, (j - i) & ~std::size_t{1});
    // Continues after the whole run, so a dropped odd byte is not looked at again.
    i = j;
  }
  return r;
}

// The expected answers are 1 when GB text decides, 0 when a letter or a byte of 81 to A0 does, and
// -1 when a control code comes or the text runs out first. Each probe also checks that looking
// ahead used nothing up.
TEST(ConvertRuns, WhatNextAnswersAndRestoresThePosition) {
  struct Probe {
    const char* name;
    std::string input;
    // Characters read before the look-ahead starts. It is 0 in all rows but the last, which uses
    // it to begin at a late place in the ring.
    std::size_t skip;
    int answer;
  };
  // The long probes are sized from Ring::kRingSize so that they stay longer than the ring if its
  // size changes. In the last one 212 characters short of a ring's length are read first, and the
  // scan then passes over a ring's length plus 88 marks, so it crosses the ring's end and still
  // has to find its way back.
  const std::vector<Probe> probes = {
      {"full-width spaces then a letter", rep(fw_space, 2) + "x", 0, 0},
      {"full-width spaces then GB punctuation", fw_space + bytes({0xA1, 0xA3}), 0, 1},
      {"full-width exclamation mark", bytes({0xA3, 0xA1}), 0, 1},
      {"full-width letter", bytes({0xA3, 0xC1}), 0, 0},
      {"a byte of 81 to A0", "\x85", 0, 0},
      {"form feed", "\x0C", 0, -1},
      {"blanks, punctuation and 80 are skipped", " \t!\x80" + hanzi, 0, 1},
      {"row 2", bytes({0xA2, 0xB1}), 0, 1},
      {"nothing left", "", 0, -1},
      {"A1 at the end", bytes({0xA1}), 0, -1},
      {"A3 at the end", bytes({0xA3}), 0, -1},
      {"a scan longer than the ring", rep("!", Ring::kRingSize + 88) + "x", 0, 0},
      {"a long scan to the end", rep(" ", Ring::kRingSize + 188), 0, -1},
      {"a long scan after the ring has wrapped",
       rep(".", Ring::kRingSize - 212) + rep("!", Ring::kRingSize + 88) + hanzi, Ring::kRingSize - 212, 1},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.name);
    for (std::size_t buffer : {4096, 1, 3}) {
      // For GB input the stream and the expected text are the same bytes.
      check_what_next(p.input, p.skip, p.answer, IN_GB, p.input, buffer);
      // For HZ input the stream is encoded but the answer and the remaining text must be the same
      // as for GB. Each odd run in the probes stands at the end of its input, as hz_encode
      // requires.
      check_what_next(p.input, p.skip, p.answer, IN_HZ, hz_encode(p.input), buffer);
    }
  }
}

// Splits text into lines of `width` with CR LF between them.
std::string wrapped(const std::string& s, std::size_t width) {
  // The width must not be 0, because the loop advances by it. The last line may be shorter, and no
  // line end follows it.
  std::string r;
  for (std::size_t i = 0; i < s.size(); i += width) {
    // Line ends go between the lines only, so none is written before the first.
    if (i) r += "\r\n";
    r += s.substr(i, width);
  }
  return r;
}

TEST(ConvertRuns, LongLookAheadInHzInput) {
  // More marks than the ring holds, so the look-ahead cannot be undone from the ring alone.
  const std::size_t marks = Ring::kRingSize + 88;
  // "~{#,~}" is the full-width comma in HZ form. It stands first on its line, so its form depends
  // on the x behind all the marks.
  const std::string input = "~{#,~}" + rep("!", marks) + "x";
  for (std::size_t buffer : {4096, 1, 3}) {
    // The scan passes the marks and finds a letter, so the comma goes out as ASCII. All the marks
    // must then be read again in full; a single lost one would shift the line breaks at column 78
    // and the end of the text.
    EXPECT_EQ(convert_body(input, {}, OUT_HZ_ASCII, IN_HZ, buffer), wrapped("," + rep("!", marks) + "X", 78));
  }
}

// The HZ loop's fast lane against the rules: each input is long enough for
// the lane (a line of hanzi follows it), and runs from GB text and from HZ
// text, with roomy buffers and with buffers so small that the rules read
// every byte themselves.
TEST(ConvertHzLoop, LaneWritesWhatTheRulesWrite) {
  // The tail begins with a line end, so blanks and open spans at the end of a row are settled
  // before it. It adds 20 bytes of GB text.
  const std::string tail = rep("\r\n" + rep(hanzi, 4), 2);
  // Each tail line is a span of its own, since a span does not cross a line end.
  const std::string tail_out = rep("\r\n~{" + rep("0!", 4) + "~}", 2);
  // Letters written full-width keep their case and leave the sentence start open: after e.g and
  // 1,000 in the span, a-b closes it and comes out as A-b. Blanks in a span become full-width
  // spaces two columns wide, and an odd width counts as one more, so a blank and a tab after a
  // word, 9 columns, give five; a lone blank after GB adds nothing. Words wrap at 78: "Abcd" and
  // 14 times " abcd" make 74 columns, and one more would make 79.
  const std::vector<Case> cases = {
      {"a parenthesis in a span keeps the last item", hanzi + " (.x", "~{0!#(!##x~}"},
      {"a word before a full-width pair", hanzi + "s" + bytes({0xA3, 0xA9}), "~{0!#s#)~}"},
      {"a word before a full-width at sign is an address", hanzi + "ab" + bytes({0xA3, 0xC0}) + "cd.ef",
       "~{0!~}ab@cd.ef"},
      {"a word before a full-width full stop", hanzi + "ab" + bytes({0xA3, 0xAE}) + "x", "~{0!#a#b#.#x~}"},
      {"quotes, dollar and grave accent in a span", hanzi + "\"$`\"" + hanzi, "~{0!!0!g!\"!10!~}"},
      {"a single and a doubled dash in a span", hanzi + "-" + hanzi + "--" + hanzi, "~{0!#-0!!*0!~}"},
      {"an exclamation mark in a span ends the sentence", hanzi + "!\r\nab", "~{0!#!~}\r\nAb"},
      {"a blank after a word in a span", hanzi + "ab " + hanzi, "~{0!#a#b!!0!~}"},
      {"a word before ASCII text closes the span", hanzi + "ABC def", "~{0!~}Abc def"},
      {"words, blanks and marks outside a span", "Hello, world; i am ~ here. OK?",
       "Hello, world; I am ~~ here. Ok?"},
      {"words wrap at the margin", rep("abcd ", 20),
       "Abcd" + rep(" abcd", 14) + "\r\nabcd abcd abcd abcd abcd"},
      {"a span that does not fit opens on the next line", rep("x", 73) + " " + hanzi,
       "X" + rep("x", 72) + "\r\n~{0!~}"},
      {"a run of hanzi breaks inside the span", rep(hanzi, 40),
       "~{" + rep("0!", 36) + "~}\r\n~{" + rep("0!", 4) + "~}"},
      {"a lone CR ends a line inside a span", hanzi + "\r" + hanzi, "~{0!~}\r\n~{0!~}"},
      {"level 2 hanzi and row pairs in a run",
       bytes({0xD8, 0xA1, 0xA3, 0xAC, 0xF7, 0xFE, 0xA1, 0xA2, 0xD7, 0xF9}) + hanzi, "~{X!#,w~!\"Wy0!~}"},
      {"a run of blanks outside a span", "ab  \t cd", "Ab" + rep(" ", 11) + "cd"},
      {"a run of blanks after GB in a span", hanzi + "  " + hanzi, "~{0!!!0!~}"},
      {"a run of blanks after a word in a span", hanzi + "ab \t" + hanzi, "~{0!#a#b" + rep("!!", 5) + "0!~}"},
      {"full-width spaces keep the start of the line", fw_space + fw_space + bytes({0xA3, 0xAC}) + hanzi,
       "    ~{#,0!~}"},
      {"full-width spaces in a span", hanzi + fw_space + " " + fw_space + hanzi, "~{0!!!!!!!0!~}"},
      {"blanks before a line end vanish", "ab " + fw_space + " \r\n" + hanzi + "  \r\nx",
       "Ab\r\n~{0!~}\r\nx"},
      {"a run of blanks too wide for the line", rep("x", 70) + rep(" ", 12) + "y",
       "X" + rep("x", 69) + "\r\n    y"},
      {"A1 and another code end a run", "a  " + bytes({0xA1, 0xA2}) + "b", "A  ~{!\"#b~}"},
      {"joined words outside a span", "ssh-keygen -Y e.g 1,000 8.2p1 a,b x- ok",
       "Ssh-keygen -y e.g 1,000 8.2p1 a,b x- ok"},
      {"joined words inside a span", hanzi + "e.g" + hanzi + "1,000" + hanzi + "a-b" + hanzi,
       "~{0!#e#.#g0!#1#,#0#0#00!~}A-b~{0!~}"},
      {"a joined word before ASCII text closes the span", hanzi + "e.g. Word", "~{0!~}E.g. Word"},
      {"addresses outside a span", "mail ab.cd@ef.gh or 1.2.3.4 now", "Mail ab.cd@ef.gh or 1.2.3.4 now"},
      {"addresses inside a span", hanzi + "1.2.3.4 " + hanzi + "ab@cd.ef" + hanzi,
       "~{0!~}1.2.3.4 ~{0!~}ab@cd.ef~{0!~}"},
      {"long words", rep("abc", 7) + " " + hanzi + rep("xyz", 6) + hanzi + rep("xyz", 6) + " end",
       "Abc" + rep("abc", 6) + " ~{0!" + rep("#x#y#z", 6) + "0!~}\r\n" + rep("xyz", 6) + " end"},
      {"row pairs after ASCII",
       "ab" + bytes({0xA3, 0xAC}) + "cd" + bytes({0xA1, 0xB0}) + "x" +
           bytes({0xA1, 0xB8, 0xA1, 0xAA, 0xA2, 0xB1}) + bytes({0xA2, 0xF3, 0xA1, 0xA3}) + "y",
       "Ab,cd\"x\"--1.III.Y"},
      {"row pairs at a line's start",
       bytes({0xA3, 0xAC}) + hanzi + "\r\n" + bytes({0xA3, 0xAC}) + "x\r\n" + bytes({0xA2, 0xB1}) + " " +
           hanzi + "\r\n" + bytes({0xA2, 0xB1}) + " word\r\n" + bytes({0xA1, 0xB0}) + "quote",
       "~{#,0!~}\r\n,X\r\n~{\"10!~}\r\n1. word\r\n\"quote"},
      {"full-width marks after ASCII", "a" + bytes({0xA3, 0xFE}) + "b" + bytes({0xA3, 0xBF}) + " c",
       "A~~b? C"},
      {"a row pair that stays GB opens a span", "x " + bytes({0xA1, 0xB6}) + "y" + bytes({0xA1, 0xAE}) + " z",
       "X ~{!6#y!.#z~}"},
      {"a long line of words and marks", rep("ab, cd; ", 12),
       "Ab, cd;" + rep(" ab, cd;", 8) + " ab, cd\r\n; ab, cd; ab, cd;"},
      {"a long line of spans and words", rep(rep(hanzi, 5) + " ab ", 8),
       "~{" + rep(rep("0!", 5) + "#a#b!!", 4) + rep("0!", 4) + "~}\r\n~{0!" +
           rep("#a#b!!" + rep("0!", 5), 3) + "#a#b~}"},
      {"a long line of spans and marks", rep(rep(hanzi, 3) + "%s", 12),
       "~{" + rep(rep("0!", 3) + "#%#s", 7) + "0!~}\r\n~{0!0!" + rep("#%#s" + rep("0!", 3), 4) + "#%#s~}"},
      {"ch_case 0 keeps an ASCII word's case", hanzi + "ABC def", "~{0!~}ABC def", Settings{.ch_case = 0}},
      {"tabs of width 3", hanzi + "\t" + hanzi + " a\tb", "~{0!!!!!0!~}A   b", Settings{.tab_size = 3}},
      {"a narrow line", rep(hanzi, 12) + " %s " + rep("word ", 6),
       "~{" + rep("0!", 7) + "~}\r\n~{" + rep("0!", 5) + "#%~}S\r\nword word word word\r\nword word",
       Settings{.line_size = 20}},
  };
  // The small sizes and the roomy ones must agree with the same expected text, so a difference
  // between the lane and the rules shows up as a failure for some buffer sizes only.
  for (std::size_t buffer : {4096, 1, 3, 200}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", buffer " + std::to_string(buffer));
      const std::string expected = shown(c.expected + tail_out);
      EXPECT_EQ(shown(convert_body(c.input + tail, c.settings, c.state, IN_GB, buffer)), expected);
      // The same rows as HZ text. This works because the high bytes in each row come in whole
      // pairs, so hz_encode can close each span with "~}".
      EXPECT_EQ(shown(convert_body(hz_encode(c.input + tail), c.settings, c.state, IN_HZ, buffer)), expected);
    }
  }
  // With the span's bytes kept 8-bit.
  const Settings wide{.hz_mask = 0xFF};
  // With a mask of FF the top bits stay: "%" appears as A3 A5 instead of "#%", s as A3 F3, and the
  // blank after the word as A1 A1. The "~{" and "~}" around the span are unchanged.
  EXPECT_EQ(convert_body(hanzi + "%s " + hanzi + tail, wide),
            "~{" + hanzi + bytes({0xA3, 0xA5, 0xA3, 0xF3, 0xA1, 0xA1}) + hanzi + "~}" +
                rep("\r\n~{" + rep(hanzi, 4) + "~}", 2));
}

// A word in a span whose look-ahead runs past the buffered bytes: the rules
// read on, which refills the stream's buffer, and the word must still be the
// one that was buffered (ASCII before a word, full-width before GB text).
TEST(ConvertHzLoop, WordInSpanBeforeTheWindowsEnd) {
  // These 24 marks lie between the word and the character that decides its form, so the look-ahead
  // has to pass all of them.
  const std::string marks = rep(",;", 12);
  // The two rows differ only in what follows the marks. The x sends both the word and the marks
  // out as ASCII, and the hanzi turns each of them into a full-width pair.
  const std::vector<Case> cases = {
      {"a word before ASCII text", hanzi + "Word" + marks + "x", "~{0!~}Word" + marks + "x"},
      {"a word before GB text", hanzi + "Word" + marks + hanzi, "~{0!#W#o#r#d" + rep("#,#;", 12) + "0!~}"},
  };
  // The sizes move the buffer's end step by step through the marks. At 17 it falls after 11 marks
  // in GB text and after 7 in HZ text; 40 is the full length of the longer HZ input, 6 + 4 + 24 +
  // 6 bytes.
  for (std::size_t buffer = 17; buffer <= 40; ++buffer) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", buffer " + std::to_string(buffer));
      EXPECT_EQ(shown(convert_body(c.input, c.settings, c.state, IN_GB, buffer)), shown(c.expected));
      EXPECT_EQ(shown(convert_body(hz_encode(c.input), c.settings, c.state, IN_HZ, buffer)),
                shown(c.expected));
    }
  }
}

// With this set, single marks such as "-" or "[" also become full-width in the OUT_GB_FULL rows.
// Doubled marks such as "--" convert without it.
const Settings punch_set{.punch = 1};
// With this set, digits become full-width in the OUT_GB_FULL rows, and an item such as "1."
// becomes a single numbered character.
const Settings number_set{.number = 1};

TEST(ConvertSpaces, SpaceRuns) {
  // The wrapping rows show that a blank run is spent column by column. After 70 letters, 8 of the
  // 20 blanks fill the line to 78 and the other 12 open the next. Of 300 blanks after one letter,
  // 77 + 78 + 78 vanish at line ends and 67 remain; a count kept in 8 bits would have started from
  // 44. A lone A1 also ends a run: the blanks before it are written although the A1 itself is
  // dropped.
  run_cases({
      {"a single space after GB adds nothing", "a" + hanzi + " " + hanzi, "A~{0!0!~}"},
      {"two spaces after GB are one full-width space", hanzi + "  " + hanzi, "~{0!!!0!~}"},
      {"a space after a letter in a span", hanzi + "a " + hanzi, "~{0!#a!!0!~}"},
      {"a tab in a span", hanzi + "\t" + hanzi, "~{0!" + rep("!", 8) + "0!~}"},
      {"a tab of width 0", hanzi + "\t" + hanzi, "~{0!0!~}", Settings{.tab_size = 0}},
      {"blanks before a line end vanish", "a  \r\nb", "A\r\nb"},
      {"blanks in a span before a line end vanish", hanzi + "  " + fw_space + "\r\n", "~{0!~}\r\n"},
      {"blanks at the end vanish", "a " + fw_space, "A"},
      {"a run ended by A1 and a code is written", "a " + bytes({0xA1}) + "b", "A b"},
      {"a run ended by A1 at the end is written", "a " + bytes({0xA1}), "A "},
      {"a run wraps at the margin", rep("a", 70) + rep(" ", 20) + "b",
       "A" + rep("a", 69) + "\r\n" + rep(" ", 12) + "b"},
      {"a run is not reduced modulo 256", "a" + rep(" ", 300) + "b", "A\r\n\r\n\r\n" + rep(" ", 67) + "b"},
      {"a run on a full line", "abcdefgh   x", "Abcdefgh\r\n   x", Settings{.line_size = 8}},
      {"OUT_UUE_GB writes plain spaces", fw_space + "x", "  x", {}, OUT_UUE_GB},
      {"OUT_GB folds blanks after a full-width space", fw_space + "  x", rep(fw_space, 2) + "x", {}, OUT_GB},
      {"OUT_GB counts an odd width as one more", fw_space + " x", rep(fw_space, 2) + "x", {}, OUT_GB},
      {"OUT_GB keeps ASCII blanks", "a\t b  \n", "a\t b  \r\n", {}, OUT_GB},
      {"OUT_GB drops a full-width space before a line end", "a" + fw_space + " \n", "a\r\n", {}, OUT_GB},
  });
}

TEST(ConvertPunctuation, MarksAndFullStops) {
  // The expected pair for a group of four full stops. The full stops left over after such groups
  // stay single marks.
  const std::string ellipsis = bytes({0xA1, 0xAD});
  // The full-width full stop, distinct from the ideographic A1 A3. After a hanzi the tables expect
  // A1 A3, and after a letter in a span A3 AE, seen there as "#.".
  const std::string fw_stop = bytes({0xA3, 0xAE});
  // Full stops are taken in fours: seven give one ellipsis and three single marks, eight give two
  // ellipses. Opening and closing quotes alternate, and a line end does not reset them, so the
  // third quote opens again on the next line. After a hanzi ".x" ends the sentence in OUT_GB_FULL
  // and gives X, but in an HZ span the x stays "#x" because letters there are not re-cased.
  run_cases({
      {"quotes alternate across lines", "\"a\"\n\"",
       bytes({0xA1, 0xB0}) + "A" + bytes({0xA1, 0xB1}) + "\r\n" + bytes({0xA1, 0xB0}), punch_set,
       OUT_GB_FULL},
      {"quotes stay ASCII without punch", "\"\"", "\"\"", {}, OUT_GB_FULL},
      {"quotes alternate in a span", hanzi + "\"\"\"", "~{0!!0!1!0~}"},
      {"a full stop after GB in a span is ideographic", "a" + hanzi + ".x", "A~{0!!##x~}"},
      {"a full stop after a letter in a span", hanzi + "a. " + hanzi, "~{0!#a#.0!~}"},
      {"four full stops", "....", ellipsis, {}, OUT_GB_FULL},
      {"five full stops", ".....", ellipsis + ".", {}, OUT_GB_FULL},
      {"six full stops", "......", ellipsis + "..", {}, OUT_GB_FULL},
      {"seven full stops", ".......", ellipsis + "...", {}, OUT_GB_FULL},
      {"eight full stops", "........", ellipsis + ellipsis, {}, OUT_GB_FULL},
      {"two or three full stops and a blank end the sentence", "a .. x ... y",
       "A" + fw_space + rep(fw_stop, 2) + "X" + fw_space + rep(fw_stop, 3) + "Y", punch_set, OUT_GB_FULL},
      {"a full stop after GB is ideographic",
       "a" + hanzi + ".x",
       "A" + hanzi + bytes({0xA1, 0xA3}) + "X",
       {},
       OUT_GB_FULL},
      {"a full stop before a letter keeps the sentence", "x!.b", "X!.b", {}, OUT_GB_FULL},
      {"a full stop before a blank ends the sentence", "x!. b", "X!.B", {}, OUT_GB_FULL},
      {"doubled marks convert without punch",
       "--<<>>[[]]",
       bytes({0xA1, 0xAA, 0xA1, 0xB6, 0xA1, 0xB7, 0xA1, 0xBE, 0xA1, 0xBF}),
       {},
       OUT_GB_FULL},
      {"single marks stay ASCII without punch", "-<>[]", "-<>[]", {}, OUT_GB_FULL},
      {"single marks convert with punch", "-<>[]!", fw("-<>[]!"), punch_set, OUT_GB_FULL},
      {"dollar and grave accent with punch", "$`", bytes({0xA1, 0xE7, 0xA1, 0xA2}), punch_set, OUT_GB_FULL},
      // A3 FF is no GB2312 character: DEL has no full-width form.
      {"DEL stays with punch", "\x7F", "\x7F", punch_set, OUT_GB_FULL},
      {"DEL stays without punch", "\x7F", "\x7F", {}, OUT_GB_FULL},
  });
}

TEST(ConvertPunctuation, NumberedForms) {
  // The forms cover 1 to 20 as one consecutive row each: (1) is A2 C5 and (20) is A2 D8, 19
  // further on, and "1." is A2 B1 and "20." is A2 C4. Numbers outside that range, a leading zero,
  // empty parentheses and an unclosed one stay as written. The long digit runs check that a failed
  // attempt gives back all the digits it has read.
  run_cases({
      {"parenthesised numbers",
       "(1)(20)(0)(21)(05)()(7",
       bytes({0xA2, 0xC5, 0xA2, 0xD8}) + "(0)(21)(05)()(7",
       {},
       OUT_GB_FULL},
      {"a parenthesised number in a span", hanzi + "(3)", "~{0!\"G~}"},
      {"a long parenthesised digit run",
       "(" + rep("1", 100) + ")",
       "(" + rep("1", 100) + ")",
       {},
       OUT_GB_FULL},
      {"numbered items with number", "1. 20. 21. 1.5 3, x",
       bytes({0xA2, 0xB1}) + fw_space + bytes({0xA2, 0xC4}) + fw_space + fw("21") + "." + fw("1.5") +
           fw_space + fw("3") + ",X",
       number_set, OUT_GB_FULL},
      {"a numbered item without number", "1. x", "1." + fw_space + "X", {}, OUT_GB_FULL},
      {"a digit run longer than 80 is kept whole", rep("1", 80) + ".", fw(rep("1", 80)) + ".", number_set,
       OUT_GB_FULL},
  });
}

// With digits and letters both set to go full-width, text that stays ASCII in the expected output
// shows that it was recognised as an address. Refused text is seen by its full-width form.
const Settings full_set{.number = 1, .letter = 1};

TEST(ConvertAddress, DottedNumbers) {
  // Six characters and 24 digits make exactly 30, the longest dotted number that is accepted.
  const std::string s30 = "1.1.1." + rep("1", 24);
  // Exactly three full stops make a dotted number, wherever they stand: 1...2 qualifies, while two
  // or four do not. At 30 characters the span is accepted and at 31 it is refused. A full stop in
  // 31st place does no harm, because a trailing one is taken off the span and read again as
  // punctuation.
  run_cases({
      {"a dotted number", "1.2.3.4 x", "1.2.3.4" + fw_space + fw("X"), full_set, OUT_GB_FULL},
      {"two dots", "1.2.3", fw("1.2.3"), full_set, OUT_GB_FULL},
      {"a trailing full stop is read again", "1.2.3.4.", "1.2.3.4.", full_set, OUT_GB_FULL},
      {"groups are not checked", "1...2 3.14.15.92", "1...2" + fw_space + "3.14.15.92", full_set,
       OUT_GB_FULL},
      {"four dots", "1.2.3.4.5", fw("1.2.3.4.5"), full_set, OUT_GB_FULL},
      {"a span of 30", s30, s30, full_set, OUT_GB_FULL},
      {"a span of 31", s30 + "1", fw(s30 + "1"), full_set, OUT_GB_FULL},
      {"a full stop in 31st place is dropped", s30 + ".", s30 + ".", full_set, OUT_GB_FULL},
      {"a dotted number closes a span", hanzi + "1.2.3.4", "~{0!~}1.2.3.4"},
  });
}

TEST(ConvertAddress, Email) {
  // The full-width at sign. In an accepted address it is written as a plain "@", and in a refused
  // one the pair must come back unchanged.
  const std::string at = bytes({0xA3, 0xC0});
  const std::string fw_stop = bytes({0xA3, 0xAE});
  run_cases({
      {"an address", "a@b.c", "a@b.c", full_set, OUT_GB_FULL},
      {"no dot", "a@bc", fw("A") + "@" + fw("bc"), full_set, OUT_GB_FULL},
      {"a dot before the at", "ab.cd@ef", "ab.cd@ef", full_set, OUT_GB_FULL},
      {"two ats", "a@b@c.d", fw("A") + "@b@c.d", full_set, OUT_GB_FULL},
      {"two percents", "a%b%c@d.e", fw("A") + "%b%c@d.e", full_set, OUT_GB_FULL},
      {"one percent", "a%b@c.d", "a%b@c.d", full_set, OUT_GB_FULL},
      {"joiners side by side", "a..b@c.d", fw("A") + "..b@c.d", full_set, OUT_GB_FULL},
      {"a trailing full stop is read again", "a@b.c.", "a@b.c.", full_set, OUT_GB_FULL},
      {"a trailing hyphen stays", "a@b.c--", "a@b.c--", full_set, OUT_GB_FULL},
      {"full-width at and full stop", "a" + at + "b" + fw_stop + "c", "a@b.c", full_set, OUT_GB_FULL},
      {"a trailing full-width full stop is read again", "a@b.c" + fw_stop, "a@b.c" + fw_stop, full_set,
       OUT_GB_FULL},
      {"another full-width pair ends the scan", "a" + bytes({0xA3, 0xAD}) + "b@c.d",
       fw("A") + bytes({0xA3, 0xAD}) + "b@c.d", full_set, OUT_GB_FULL},
      {"a refused scan gives back both codes of a pair", "a" + at + "b", fw("A") + at + fw("b"), full_set,
       OUT_GB_FULL},
      {"a span of 80", "a@b." + rep("c", 76), "a@b." + rep("c", 76), full_set, OUT_GB_FULL},
      {"a span of 81", "a@b." + rep("c", 77), fw("A") + "@" + fw("b." + rep("c", 77)), full_set, OUT_GB_FULL},
      {"a full stop in 81st place is dropped", "a@b." + rep("c", 76) + ".", "a@b." + rep("c", 76) + ".",
       full_set, OUT_GB_FULL},
      {"an address in HZ text is not re-cased", "a@b.c x", "a@b.c X"},
      {"an address closes a span", hanzi + "a@b.c", "~{0!~}a@b.c"},
  });
}

TEST(ConvertGbLoop, PlainAndFullWidth) {
  // Unlike in the HZ loop, ASCII letters here keep their case unless the FULL modes are used. In
  // "a1 a.1" with only number set, the digit directly after the letter makes the whole run
  // full-width, but one reached through a full stop does not. In "a,b" the comma separates two
  // runs, so each letter is converted alone.
  run_cases({
      {"a pair passes", hanzi, hanzi, {}, OUT_GB},
      {"spoiled pairs", bytes({0xB0, 0x41, 0xB0, 0xA0, 0xB0, 0xFF}), "A", {}, OUT_GB},
      {"spoiled pairs as markers", bytes({0xB0, 0x41, 0xB0, 0xA0, 0xB0, 0xFF, 0x9F}),
       "(?? B0)A(?? B0 A0)(?? B0 FF)(?? 9F)", error_set, OUT_GB},
      {"a row 8 pair passes", bytes({0xA8, 0xA1, 0xB0, 0xA1}), bytes({0xA8, 0xA1, 0xB0, 0xA1}), {}, OUT_GB},
      {"an unassigned pair and a lead at the end as markers", bytes({0xA2, 0xA1, 0xB0, 0xA1, 0xB0}),
       "(?? A2 A1)" + hanzi + "(?? B0)", error_set, OUT_GB},
      {"FF and F8 lead no character", bytes({0xFF, 0xA1, 0xF8, 0xA1}), "", {}, OUT_GB},
      {"line ends", "a\r\nb\rc\nd\n\re", "a\r\nb\r\nc\r\nd\r\n\r\ne", {}, OUT_GB},
      {"control codes vanish",
       "a\x0C\x1B"
       "b",
       "ab",
       {},
       OUT_GB},
      {"control codes as markers",
       "a\x0C\x1B"
       "b",
       "a(?? 0C)(?? 1B)b", error_set, OUT_GB},
      {"pair substitutions", bytes({0xA1, 0xB8, 0xE1, 0xE1}), bytes({0xA1, 0xB0, 0xBA, 0xF3}), {}, OUT_GB},
      {"DEL and tabs stay", "\x7F\t", "\x7F\t", {}, OUT_GB},
      {"ASCII stays in OUT_UUE_GB", "a b", "a b", {}, OUT_UUE_GB},
      {"letters full-width", "ab", fw("Ab"), Settings{.letter = 1}, OUT_GB_FULL},
      {"a comma joins digits only", "a,b a,1", fw("A") + "," + fw("b") + fw_space + fw("a") + ",1",
       Settings{.letter = 1}, OUT_GB_FULL},
      {"a digit taken directly makes a run full-width", "a1 a.1", fw("A1") + fw_space + "a.1", number_set,
       OUT_GB_FULL},
      {"an empty input", "", "", {}, OUT_GB_FULL},
  });
}

// HZ output holds only 7-bit bytes, every span closes on its own line and
// holds whole GB characters only, whatever the input and the settings.
void check_hz_lines(const std::string& out, const Settings& s) {
  // Walks the output line by line, since the span state must be back at its start on each line.
  // The ASSERT macros return from this function only, so the caller goes on with its other checks.
  std::size_t start = 0;
  // The comparison includes the end itself, so text that ends with a line end gets one last, empty
  // line. Without a further line end, end is the size of the text and start then passes it, which
  // stops the loop.
  while (start <= out.size()) {
    std::size_t end = out.find("\r\n", start);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(start, end - start);
    ASSERT_LE(line.size(), s.line_size + 3u) << shown(line);
    bool span = false;
    for (std::size_t i = 0; i < line.size();) {
      // The unsigned type keeps a high byte above 7F in the comparison below; as a negative char
      // it would pass.
      const unsigned char c = line[i];
      ASSERT_LT(c, 0x80) << shown(line);
      // At the last byte of a line d is 0, so half a character left in a span fails the range
      // check below.
      const unsigned char d = i + 1 < line.size() ? line[i + 1] : 0;
      // This has to come before the pair check, because "~}" is 7E 7D and would otherwise count as
      // a character. Spans are stepped through in twos, so a "~" that ends one pair and a "}" that
      // begins the next are not taken for a close.
      if (span && c == '~' && d == '}') {
        span = false;
        i += 2;
      } else if (span) {
        // Only c has been tested against 0x80 so far, so the upper bound on d is what catches a
        // high second byte.
        ASSERT_TRUE(c >= 0x21 && d >= 0x21 && d <= 0x7F) << shown(line);
        i += 2;
      } else if (c == '~' && (d == '{' || d == '~')) {
        // "~{" opens a span, while "~~" is an escaped tilde and leaves the state outside.
        span = d == '{';
        i += 2;
      } else {
        // A tilde that starts neither escape is accepted only with old set and only as the last
        // character of its line.
        ASSERT_TRUE(c != '~' || (s.old && i + 1 == line.size())) << shown(line);
        i += 1;
      }
    }
    // A span left open would make the next line, which is read from the unopened state, mean
    // something else.
    ASSERT_FALSE(span) << shown(line);
    start = end + 2;
  }
}

TEST(ConvertRobustness, AnyInputAnySettings) {
  // Whole pairs stand beside single leads such as A1, A3 and A8 and refused bytes such as 85 and
  // FF. Joined at random, they split and shift pairs in ways the tables do not list.
  const std::vector<std::string> pieces = {"a",
                                           "Z",
                                           "i",
                                           "7",
                                           ".",
                                           ",",
                                           "-",
                                           "(",
                                           ")",
                                           "@",
                                           "%",
                                           "\"",
                                           "!",
                                           "?",
                                           "<",
                                           "[",
                                           "$",
                                           "`",
                                           "~",
                                           " ",
                                           "\t",
                                           "\r",
                                           "\n",
                                           "\x0C",
                                           "\x7F",
                                           "\x85",
                                           hanzi,
                                           fw_space,
                                           bytes({0xA3, 0xC1}),
                                           bytes({0xA3, 0xAE}),
                                           bytes({0xA3, 0xC0}),
                                           bytes({0xA3, 0xAC}),
                                           bytes({0xA2, 0xB5}),
                                           bytes({0xA1, 0xB8}),
                                           bytes({0xA1}),
                                           bytes({0xA3}),
                                           bytes({0xFF}),
                                           bytes({0xA8})};
  // The seed is fixed and the numbers are reduced with %, not through a distribution whose results
  // may differ between libraries, so each run tests the same inputs and a failure can be repeated.
  std::mt19937 rng(1843);
  for (int round = 0; round < 400; ++round) {
    std::string input;
    // Counts pieces, not bytes, from 0 to 299, so an empty input is possible too.
    const std::size_t n = rng() % 300;
    for (std::size_t i = 0; i < n; ++i) input += pieces[rng() % pieces.size()];
    Settings s;
    // 255 is the largest value the 8-bit field can hold and tests that any value but 0 and 1 is
    // handled as well.
    s.old = static_cast<std::uint8_t>(std::vector<int>{0, 1, 255}[rng() % 3]);
    s.line_size = static_cast<std::uint8_t>(std::vector<int>{8, 20, 78, 95}[rng() % 4]);
    // A tab width of 0 makes a tab add nothing, and 255 is far wider than the longest line tried
    // here.
    s.tab_size = static_cast<std::uint8_t>(std::vector<int>{0, 8, 255}[rng() % 3]);
    s.error_out = static_cast<std::uint8_t>(rng() % 2);
    s.punch = static_cast<std::uint8_t>(rng() % 2);
    s.number = static_cast<std::uint8_t>(rng() % 2);
    s.letter = static_cast<std::uint8_t>(rng() % 2);
    SCOPED_TRACE(shown(input));
    const std::string hz_out = convert_body(input, s, OUT_HZ_ASCII, IN_GB, 3);
    // Checks the form of the output only. What the text should say is left to the tables.
    check_hz_lines(hz_out, s);
    // Through the decoded ring every step back must re-deliver what the plain stream does.
    std::string plain = even_high_runs(input);  // an HZ span holds pairs
    // Removing a tilde may join the runs on either side of it. Both already have an even length,
    // so the joined run is even too and hz_encode can still encode it.
    std::erase(plain, '~');
    while (!plain.empty() && plain.back() == '\r') plain.pop_back();  // HZ input loses a final CR
    // No expected text exists for random input, so the two input forms check each other. With a
    // buffer of 3 bytes, refills fall in the middle of look-aheads and escapes.
    EXPECT_EQ(shown(convert_body(hz_encode(plain), s, OUT_HZ_ASCII, IN_HZ, 3)),
              shown(convert_body(plain, s, OUT_HZ_ASCII, IN_GB, 3)));
    // The GB modes must end and stay within their buffers too.
    for (std::uint8_t state : {OUT_UUE_GB, OUT_GB, OUT_UUE_GB_FULL, OUT_GB_FULL}) {
      // The result is not looked at; the check is that the call returns for this input and these
      // settings.
      convert_body(input, s, state, IN_GB, 3);
    }
  }
}

}  // namespace
}  // namespace yot
