// Split uuencoded files: every section our writer makes is found again, and
// the data decodes from the first section in one run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "classify/classifier.h"
#include "driver/program.h"
#include "platform/file_system.h"

namespace fs = std::filesystem;

namespace yot {
namespace {

std::string binary(std::size_t size) {
  std::string s(size, '\0');
  unsigned x = 12345;
  for (auto& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  if (size >= 2) {
    s[0] = 0x00;  // a low and a middle control byte: a binary
    s[1] = 0x1F;
  }
  return s;
}

int run(MemoryFileSystem& fs, const std::string& name, const char* settings,
        std::string* messages = nullptr) {
  std::ostringstream msg;
  Program program(msg, fs);
  int status = program.main({name}, settings);
  if (messages) *messages = msg.str();
  return status;
}

// The sections of one set put into one file as GNU uudecode reads it: the
// headings of the later sections and the empty lines around them dropped.
std::string joined_for_gnu(const std::vector<std::string>& sections) {
  std::string all;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    std::string f = sections[i];
    if (i > 0) f.erase(0, f.find("\r\n\r\n", 2) + 4);
    if (i + 1 < sections.size()) f.resize(f.size() - 4);
    all += f;
  }
  return all;
}

// Every section length that is taken gives sets that decode back, with 1 to
// 17 sections (".uu0" to ".uug"): the first section holds uue_line data
// lines, every other one uue_line - 2, and the last line of the data never
// starts a section. A length below 0 never splits.
TEST(Sections, EverySectionLengthDecodesBack) {
  std::vector<int> lengths{-32768, -1};
  for (int l = 2; l <= 50; ++l) lengths.push_back(l);
  const fs::path dir = fs::temp_directory_path() / ("yot-sets-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::vector<std::string> gnu_expected;
  for (const int l : lengths) {
    const int most = l < 2 ? 1 : l == 2 ? 2 : 17;
    for (int n = 1; n <= most; ++n) {
      // The line that opens section n, and one more after it.
      const std::size_t lines = n == 1 ? 1 : static_cast<std::size_t>(l + 1 + (n - 2) * (l - 2)) + 1;
      const std::size_t size = n == 1 ? 40 : 57 * lines - 1;
      SCOPED_TRACE("uue_line " + std::to_string(l) + ", " + std::to_string(n) + " sections");
      MemoryFileSystem fs;
      fs.files["data.bin"] = binary(size);
      const std::string settings = "u_limit=1 uue_line=" + std::to_string(l);
      ASSERT_EQ(run(fs, "data.bin", settings.c_str()), 0);
      fs.files.erase("data.bin");
      std::vector<std::string> sections;
      for (const auto& [name, content] : fs.files) sections.push_back(content);
      ASSERT_EQ(sections.size(), static_cast<std::size_t>(n));
      std::string messages;
      ASSERT_EQ(run(fs, "data.bin.uu0", nullptr, &messages), 0) << messages;
      EXPECT_TRUE(fs.files["data.bin"] == binary(size));
      std::string joined = joined_for_gnu(sections);
      const std::string out = "out" + std::to_string(gnu_expected.size());
      joined.replace(joined.find("begin 644 data.bin"), 18, "begin 644 " + out);
      std::ofstream(dir / (out + ".uue"), std::ios::binary) << joined;
      gnu_expected.push_back(binary(size));
    }
  }
  if (std::system("command -v uudecode >/dev/null 2>&1") == 0) {
    const std::string cmd = "cd '" + dir.string() + "' && for f in *.uue; do uudecode \"$f\" || exit 1; done";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    for (std::size_t i = 0; i < gnu_expected.size(); ++i) {
      std::ifstream in(dir / ("out" + std::to_string(i)), std::ios::binary);
      EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == gnu_expected[i])
          << "GNU uudecode, set " << i;
    }
  }
  fs::remove_all(dir);
}

// A set that would need an eighteenth file is not written at all; a length
// that leaves the first section under two data lines is refused before anything.
TEST(Sections, SetsThatCannotBeWrittenWhole) {
  MemoryFileSystem fs;
  fs.files["data.bin"] = binary(57 * (3 + 1 + 16 * 1 + 1) - 1);
  std::string messages;
  EXPECT_EQ(run(fs, "data.bin", "u_limit=1 uue_line=3", &messages), 1);
  EXPECT_NE(messages.find("Unable to create next uuencoded file: data.bin.uug.\n"), std::string::npos)
      << messages;
  EXPECT_EQ(fs.files.size(), 1u);
  for (const char* settings :
       {"u_limit=1 uue_line=0", "u_limit=1 uue_line=1", "u_limit=1", "uue_line=1 u_limit=7"}) {
    EXPECT_EQ(run(fs, "data.bin", settings, &messages), 1) << settings;
    const std::string item = std::string(settings).find("uue_line") != std::string::npos
                                 ? std::string(settings).substr(std::string(settings).find("uue_line"), 10)
                                 : "u_limit=1";
    EXPECT_NE(messages.find("Bad setting in YOT_SETTINGS: " + item + ".\n"), std::string::npos) << messages;
    EXPECT_EQ(fs.files.size(), 1u);
  }
  // A typed item is named as typed: the one that set the length, or else the one that turned sections on.
  const std::tuple<std::vector<std::string>, const char*, std::string> typed[] = {
      {{"-s", "uue_line=1", "data.bin"}, "u_limit=1", "Bad setting: uue_line=1.\n"},
      {{"-s", "u_limit=2", "data.bin"}, "uue_line=1", "Bad setting in YOT_SETTINGS: uue_line=1.\n"},
      {{"-s", "u_limit=3", "data.bin"}, nullptr, "Bad setting: u_limit=3.\n"},
  };
  for (const auto& [args, settings, message] : typed) {
    std::ostringstream msg;
    Program program(msg, fs);
    EXPECT_EQ(program.main(args, settings), 1) << message;
    EXPECT_NE(msg.str().find(message), std::string::npos) << msg.str();
  }
  // Sections off, any length is taken.
  EXPECT_EQ(run(fs, "data.bin", "uue_line=1"), 0);
}

TEST(Sections, MissingMiddleSectionIsReported) {
  MemoryFileSystem fs;
  fs.files["data.bin"] = binary(3000);
  ASSERT_EQ(run(fs, "data.bin", "u_limit=1 uue_line=10"), 0);
  ASSERT_TRUE(fs.files.count("data.bin.uu5"));
  fs.files.erase("data.bin");
  fs.files.erase("data.bin.uu2");
  std::string messages;
  EXPECT_EQ(run(fs, "data.bin.uu0", nullptr, &messages), 1);
  EXPECT_NE(messages.find("Missing next section of uuencoded file: data.bin.uu2.\n"), std::string::npos);
  // What was decoded stays: the first two sections, 10 + 8 lines of 57 bytes.
  EXPECT_EQ(fs.files["data.bin"], binary(3000).substr(0, 57 * 18));
}

TEST(Sections, LaterSectionAloneIsRefused) {
  MemoryFileSystem fs;
  fs.files["data.bin"] = binary(3000);
  ASSERT_EQ(run(fs, "data.bin", "u_limit=1 uue_line=10"), 0);
  std::string messages;
  EXPECT_EQ(run(fs, "data.bin.uu1", nullptr, &messages), 1);
  EXPECT_NE(messages.find("Not the first section of uuencoded file: data.bin.uu1.\n"), std::string::npos);
}

}  // namespace
}  // namespace yot

namespace yot {
namespace {

TEST(Sections, OutputNeverReplacesASectionItRead) {
  MemoryFileSystem fs;
  fs.files["data.bin"] = binary(3000);
  ASSERT_EQ(run(fs, "data.bin", "u_limit=1 uue_line=10"), 0);
  // A begin line that names the second section, and headings that repeat that name.
  for (auto& [name, content] : fs.files) {
    for (std::size_t at; (at = content.find("data.bin,")) != std::string::npos;)
      content.replace(at, 9, "data.bin.uu1,");
  }
  std::string& first = fs.files["data.bin.uu0"];
  first.replace(first.find("begin 644 data.bin"), 18, "begin 644 data.bin.uu1");
  const std::string second = fs.files["data.bin.uu1"];
  std::string messages;
  EXPECT_EQ(run(fs, "data.bin.uu0", nullptr, &messages), 1);
  EXPECT_NE(messages.find("Output file is the input file: data.bin.uu1.\n"), std::string::npos);
  EXPECT_EQ(fs.files["data.bin.uu1"], second);
}

// GNU-style lines (45 bytes, LF) of `data`, with a begin line and the closing lines.
std::string gnu_uuencode(const std::string& data, const std::string& name) {
  std::string out = "begin 644 " + name + "\n";
  for (std::size_t off = 0; off < data.size(); off += 45) {
    const std::size_t n = std::min<std::size_t>(45, data.size() - off);
    out += static_cast<char>(n ? 0x20 + n : 0x60);
    for (std::size_t g = 0; g < n; g += 3) {
      unsigned p[3] = {0, 0, 0};
      for (std::size_t k = 0; k < 3 && g + k < n; ++k) p[k] = static_cast<unsigned char>(data[off + g + k]);
      const unsigned v[4] = {p[0] >> 2u, ((p[0] << 4u) & 0x30u) | (p[1] >> 4u),
                             ((p[1] << 2u) & 0x3Cu) | (p[2] >> 6u), p[2] & 0x3Fu};
      for (unsigned x : v) out += static_cast<char>(x == 0 ? 0x60 : x + 0x20);
    }
    out += "\n";
  }
  return out + "`\nend\n";
}

// Data cut short at any line end miss their end: what was decoded is kept
// (no file of the name existed), the run says so and exits 1. Only "end",
// also right after the last data line, ends them properly.
TEST(Sections, TruncatedDataAreReported) {
  const std::string data = binary(300);
  const std::string whole = gnu_uuencode(data, "d.bin");
  std::size_t lines = 1;  // a begin line alone holds no data at all
  for (std::size_t at = whole.find('\n', whole.find('\n') + 1); at != std::string::npos;
       at = whole.find('\n', at + 1)) {
    ++lines;
    MemoryFileSystem fs;
    fs.files["t.txt"] = whole.substr(0, at + 1);
    std::string messages;
    const int status = run(fs, "t.txt", "in_over=1 in_state=IN_UUE out_over=1 state=OUT_UUDECODE", &messages);
    const bool complete = at + 1 == whole.size();
    EXPECT_EQ(status, complete ? 0 : 1) << "cut after line " << lines;
    EXPECT_EQ(messages.find("Missing end of uuencoded file: t.txt.\n") != std::string::npos, !complete)
        << "cut after line " << lines;
    const std::size_t data_lines = std::min<std::size_t>(lines - 1, 7);
    EXPECT_EQ(fs.files["d.bin"], data.substr(0, std::min<std::size_t>(300, 45 * data_lines))) << lines;
  }
  // Without its zero-count line the data end at "end", which is never data.
  MemoryFileSystem fs;
  std::string no_grave = whole;
  no_grave.erase(no_grave.find("`\nend"), 2);
  fs.files["g.uue"] = no_grave;
  EXPECT_EQ(run(fs, "g.uue", nullptr), 0);
  EXPECT_EQ(fs.files["d.bin"], data);
}

// The first section holds at least two data lines, however many text lines
// were copied before the data: it is known as uuencoded data, and the set
// converts back.
TEST(Sections, FirstSectionHoldsTwoDataLines) {
  MemoryFileSystem fs;
  std::string text;
  for (int i = 0; i < 40; ++i) text += "Line " + std::to_string(i) + " of the text\r\n";
  fs.files["mail.txt"] = "one\ntwo\nthree\n" + gnu_uuencode(text, "t.txt");
  ASSERT_EQ(run(fs, "mail.txt", "out_over=1 state=OUT_UUE_GB u_limit=1 uue_line=4"), 0);
  const std::string first = fs.files["mail.ug0"];
  const std::size_t begin = first.find("begin 644 ");
  ASSERT_NE(begin, std::string::npos);
  const std::string data = first.substr(first.find('\n', begin) + 1);
  EXPECT_EQ(std::count(data.begin(), data.end(), '\n'), 2 + 2);  // two data lines, two empty lines
  EXPECT_EQ(int(Classifier(fs).check_file("mail.ug0").kind), int(IN_UUE));
}

// Sections put into one file decode whole: a heading after a terminator goes on with the data.
TEST(Sections, ConcatenatedSectionsDecodeWhole) {
  MemoryFileSystem fs;
  fs.files["data.bin"] = binary(20000);
  ASSERT_EQ(run(fs, "data.bin", "u_limit=1 uue_line=100"), 0);
  std::string all;
  for (const char* n : {"data.bin.uu0", "data.bin.uu1", "data.bin.uu2", "data.bin.uu3"}) all += fs.files[n];
  fs.files.clear();
  fs.files["all.txt"] = all;
  std::string messages;
  EXPECT_EQ(run(fs, "all.txt", nullptr, &messages), 0) << messages;
  EXPECT_EQ(fs.files["data.bin"], binary(20000));
}

// A section file that carries another set's heading, or another number, is not the next section.
TEST(Sections, ForeignSectionsAreRefused) {
  MemoryFileSystem fs;
  fs.files["a.bin"] = binary(3000);
  fs.files["b.bin"] = binary(2999);
  ASSERT_EQ(run(fs, "a.bin", "u_limit=1 uue_line=10"), 0);
  ASSERT_EQ(run(fs, "b.bin", "u_limit=1 uue_line=10"), 0);
  fs.files.erase("a.bin");
  const std::string own = fs.files["a.bin.uu1"];
  for (const auto& [taken, wrong] :
       {std::pair{"b.bin.uu1", "a.bin.uu1"}, std::pair{"a.bin.uu2", "a.bin.uu1"}}) {
    fs.files["a.bin.uu1"] = fs.files[taken];
    std::string messages;
    EXPECT_EQ(run(fs, "a.bin.uu0", nullptr, &messages), 1) << taken;
    EXPECT_NE(messages.find(std::string("Missing next section of uuencoded file: ") + wrong + ".\n"),
              std::string::npos)
        << messages;
    fs.files["a.bin.uu1"] = own;
    fs.files.erase("a.bin");
  }
  EXPECT_EQ(run(fs, "a.bin.uu0", nullptr), 0);
  EXPECT_EQ(fs.files["a.bin"], binary(3000));
}

// A later section given with two names decodes from its own data lines: the
// empty line and the heading that open it end nothing, and the sections after
// it count up from its heading.
TEST(Sections, LaterSectionInTheTwoNameForm) {
  MemoryFileSystem fs;
  fs.files["s1"] = "\r\nuuencoded filex.bin, section 2:\r\n\r\n#86%C\r\n#86%C\r\n#86%C\r\n\r\n\r\n";
  fs.files["s2"] = "\r\nuuencoded filex.bin, section 3:\r\n\r\n#>#P@\r\n#>#P@\r\n#>#P@\r\n`\r\nend\r\n";
  std::ostringstream msg;
  Program program(msg, fs);
  EXPECT_EQ(program.main({"s1", "out.bin"}, "out_over=1 state=OUT_UUDECODE"), 0) << msg.str();
  EXPECT_EQ(fs.files["out.bin"], "aacaacaacx< x< x< ");
}

}  // namespace
}  // namespace yot

namespace yot {
namespace {

// The section files of a set of `data` written with `settings`, in order.
std::vector<std::string> write_set(MemoryFileSystem& fs, const std::string& data, const char* settings) {
  fs.files["s.bin"] = data;
  EXPECT_EQ(run(fs, "s.bin", settings), 0);
  fs.files.erase("s.bin");
  std::vector<std::string> names;
  for (std::string name = "s.bin.uu0"; fs.files.count(name); step_section_name(name)) names.push_back(name);
  return names;
}

// Our own sections of 10-byte lines, and their later sections given with two
// names: each is decoded from its own data lines (its CR LF lines are data too).
TEST(Sections, LaterSectionOfShortLinesInTheTwoNameForm) {
  MemoryFileSystem fs;
  std::string data;
  for (int i = 0; i < 200; ++i) data.push_back(static_cast<char>(i));
  const auto names = write_set(fs, data, "u_limit=1 uue_line=8 uue_size=10");
  ASSERT_GE(names.size(), 3u);
  std::ostringstream msg;
  Program program(msg, fs);
  EXPECT_EQ(program.main({"s.bin.uu1", "out.bin"}, "out_over=1 state=OUT_UUDECODE"), 0) << msg.str();
  EXPECT_EQ(fs.files["out.bin"], data.substr(80));
}

// A section of a set of ours that falls short of what the writer puts in it
// is reported, whatever else goes on after it: cut after any of its lines,
// or a line taken out of its middle.
TEST(Sections, CutSectionsAreReported) {
  MemoryFileSystem base;
  const std::string data = binary(5000);
  const auto names = write_set(base, data, "u_limit=1 uue_line=40");
  ASSERT_EQ(names.size(), 3u);
  for (std::size_t section = 0; section < names.size(); ++section) {
    const std::string whole = base.files[names[section]];
    for (std::size_t at = whole.find('\n'); at != std::string::npos; at = whole.find('\n', at + 1)) {
      MemoryFileSystem fs = base;
      fs.files[names[section]] = whole.substr(0, at + 1);
      std::string messages;
      const int status = run(fs, names[0], nullptr, &messages);
      const bool complete = at + 1 == whole.size();
      const std::string where = names[section] + " cut after byte " + std::to_string(at + 1);
      if (complete) {
        EXPECT_EQ(status, 0) << where;
        EXPECT_EQ(fs.files["s.bin"], data) << where;
      } else {
        // Before its first data line the first section is no uuencoded file: text.
        EXPECT_TRUE(status == 1 || (section == 0 && !fs.files.count("s.bin"))) << where << messages;
      }
    }
  }
  // A data line taken out of a middle section that still ends as the writer ends it.
  MemoryFileSystem fs = base;
  std::string& middle = fs.files[names[1]];
  const std::size_t line = middle.find("\r\nY", middle.find("section 2:")) + 2;
  middle.erase(line, middle.find('\n', line) + 1 - line);
  std::string messages;
  EXPECT_EQ(run(fs, names[0], nullptr, &messages), 1);
  EXPECT_NE(messages.find("Missing end of uuencoded file: s.bin.uu1.\n"), std::string::npos) << messages;
}

// The first section of a uuencoded GB set holds the text copied before the
// data: it counts towards the section's length, and the set decodes back.
TEST(Sections, FirstSectionWithCopiedTextDecodesBack) {
  std::string text;
  for (int i = 0; i < 60; ++i) text += "Line " + std::to_string(i) + " of the text\r\n";
  for (const int copied : {0, 1, 5, 11, 12, 13}) {
    for (const char* length : {"uue_line=12", "uue_line=6", "uue_line=13"}) {
      MemoryFileSystem fs;
      std::string before;
      for (int i = 0; i < copied; ++i) before += "Before " + std::to_string(i) + "\n";
      fs.files["mail.txt"] = before + gnu_uuencode(text, "t.txt");
      const std::string settings = std::string("out_over=1 state=OUT_UUE_GB u_limit=1 ") + length;
      ASSERT_EQ(run(fs, "mail.txt", settings.c_str()), 0);
      fs.files.erase("mail.txt");
      std::string messages;
      const std::string where = std::to_string(copied) + " lines copied, " + length;
      EXPECT_EQ(run(fs, "mail.ug0", "out_over=1 state=OUT_GB", &messages), 0) << where << messages;
      const std::string gb = fs.files["mail.gb"];
      EXPECT_NE(gb.find(text), std::string::npos) << where;
    }
  }
}

}  // namespace
}  // namespace yot

namespace yot {
namespace {

// The lines of `text`, each with its line end.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size() - 1);
    lines.push_back(text.substr(at, end + 1 - at));
    at = end + 1;
  }
  return lines;
}

std::string with_crlf(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string without_cr(std::string text) {
  std::erase(text, '\r');
  return text;
}

// The data lines a piece holds (zero-count lines too).
std::size_t data_lines(const std::string& piece) {
  std::size_t n = 0;
  for (const std::string& line : lines_of(without_cr(piece))) {
    n += uue_valid(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()) && line != "\n";
  }
  return n;
}

// The later sections of every set we write, with and without text before
// the data, with CR LF lines and with LF lines, are known as later sections;
// the whole set decodes from its first section.
TEST(LaterSections, EveryLengthOfOurOwnSets) {
  std::vector<int> lengths{1000};
  for (int l = 2; l <= 50; ++l) lengths.push_back(l);
  for (const int l : lengths) {
    for (const bool text_before : {false, true}) {
      for (const bool crlf : {true, false}) {
        const std::string where =
            "uue_line " + std::to_string(l) + (text_before ? ", text before" : "") + (crlf ? ", CR LF" : ", LF");
        // Three or four sections (the second takes all the rest when the length is 2).
        const std::size_t lines = l == 2 ? 10 : static_cast<std::size_t>(l + 2 * (l - 2) + 1);
        MemoryFileSystem fs;
        std::string settings = "u_limit=1 uue_line=" + std::to_string(l);
        std::string name = "d.bin", set = "d.bin.uu0", text;
        if (text_before) {
          for (std::size_t i = 0; text.size() < 57 * lines; ++i) text += "Line " + std::to_string(i) + " of the text\r\n";
          fs.files["mail.txt"] = "Hello,\nhere it is:\n\n" + gnu_uuencode(text, "t.txt");
          settings += " out_over=1 state=OUT_UUE_GB";
          name = "mail.txt";
          set = "mail.ug0";
        } else {
          fs.files[name] = binary(57 * lines);
        }
        ASSERT_EQ(run(fs, name, settings.c_str()), 0) << where;
        const std::string original = fs.files[name];
        fs.files.erase(name);
        std::size_t sections = 0;
        for (std::string s = set; fs.files.count(s); step_section_name(s), ++sections) {
          if (!crlf) fs.files[s] = without_cr(fs.files[s]);
          if (s != set) {
            EXPECT_EQ(int(Classifier(fs).check_file(s).kind), int(IN_UUE_NEXT)) << where << ": " << s;
          }
        }
        // Three lines of text before the data outnumber a length of 2: there is one section then.
        EXPECT_GE(sections, text_before && l == 2 ? 1u : 2u) << where;
        std::string messages;
        if (text_before) {
          ASSERT_EQ(run(fs, set, "out_over=1 state=OUT_GB", &messages), 0) << where << messages;
          EXPECT_NE(fs.files["mail.gb"].find(text), std::string::npos) << where;
        } else {
          ASSERT_EQ(run(fs, set, nullptr, &messages), 0) << where << messages;
          EXPECT_EQ(fs.files["d.bin"], original) << where;
        }
      }
    }
  }
}

// GNU uuencode's output cut into pieces of N lines, as split -l N cuts it:
// every later piece of three or more data lines is a later section, with
// LF and with CR LF lines; a set of pieces whose names step (xaa to xag,
// r.001 to r.009) decodes whole from its first piece.
TEST(LaterSections, PiecesOfGnuUuencodeOutput) {
  const std::string data = binary(20000);
  const std::vector<std::string> lines = lines_of(gnu_uuencode(data, "d.bin"));
  for (std::size_t n = 2; n <= 1000; ++n) {
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < lines.size(); at += n) {
      std::string piece;
      for (std::size_t k = at; k < std::min(at + n, lines.size()); ++k) piece += lines[k];
      pieces.push_back(piece);
    }
    for (const bool crlf : {false, true}) {
      MemoryFileSystem fs;
      for (std::size_t k = 1; k < pieces.size(); ++k) {
        if (data_lines(pieces[k]) < 3) continue;
        fs.files["p"] = crlf ? with_crlf(pieces[k]) : pieces[k];
        EXPECT_EQ(int(Classifier(fs).check_file("p").kind), int(IN_UUE_NEXT))
            << "split -l " << n << ", piece " << k << (crlf ? ", CR LF" : "");
      }
    }
    for (const char* first : {"xaa", "r.001"}) {
      const std::size_t most = first[0] == 'x' ? 7 : 9;
      if (pieces.size() > most) continue;
      MemoryFileSystem fs;
      std::string name = first;
      for (const std::string& piece : pieces) {
        fs.files[name] = piece;
        step_section_name(name);
      }
      std::string messages;
      EXPECT_EQ(run(fs, first, nullptr, &messages), 0) << "split -l " << n << " " << first << ": " << messages;
      EXPECT_EQ(fs.files["d.bin"], data) << "split -l " << n << " " << first;
    }
  }
}

// Parts posted in mail or news: header lines above the data, a signature
// below. Each later part is a later section, and the parts decode whole.
TEST(LaterSections, PostedParts) {
  const std::string data = binary(20000);
  const std::vector<std::string> lines = lines_of(gnu_uuencode(data, "d.bin"));
  for (const std::size_t n : {100u, 150u, 200u, 300u}) {
    MemoryFileSystem fs;
    const std::size_t parts = (lines.size() + n - 1) / n;
    std::string name = "post.001";
    for (std::size_t k = 0; k < parts; ++k, step_section_name(name)) {
      std::string body;
      for (std::size_t i = k * n; i < std::min((k + 1) * n, lines.size()); ++i) body += lines[i];
      fs.files[name] = "From: poster@example.org\nNewsgroups: alt.binaries.test\nSubject: d.bin (" +
                       std::to_string(k + 1) + "/" + std::to_string(parts) +
                       ")\nDate: Sun, 3 Jan 2027 10:00:00 +0000\nMessage-ID: <" + std::to_string(k) +
                       "@example.org>\n\n" + body + "\n-- \nThe poster\n";
      if (k > 0) {
        EXPECT_EQ(int(Classifier(fs).check_file(name).kind), int(IN_UUE_NEXT)) << n << ": " << name;
      }
    }
    std::string messages;
    EXPECT_EQ(run(fs, "post.001", nullptr, &messages), 0) << n << ": " << messages;
    EXPECT_EQ(fs.files["d.bin"], data) << n;
  }
}

// A GNU uuencoding cut after any of its bytes is decoded whole or reported;
// none gives a shorter file without a word. A file cut before the end of
// its first data line holds no uuencoded data at all: it is text.
TEST(LaterSections, EveryCutOfAGnuFile) {
  const std::string data = binary(5000);
  const std::string whole = gnu_uuencode(data, "d.bin");
  const std::size_t first_line_end = whole.find('\n', whole.find('\n') + 1) + 1;
  for (const bool crlf : {false, true}) {
    const std::string file = crlf ? with_crlf(whole) : whole;
    const std::size_t text_until = crlf ? first_line_end + 2 : first_line_end;
    for (std::size_t cut = 0; cut <= file.size(); ++cut) {
      MemoryFileSystem fs;
      fs.files["t.uue"] = file.substr(0, cut);
      std::string messages;
      const int status = run(fs, "t.uue", nullptr, &messages);
      const std::string where = std::string(crlf ? "CR LF, " : "") + "cut after " + std::to_string(cut);
      if (cut < text_until) {
        EXPECT_EQ(status, 0) << where;
        EXPECT_TRUE(fs.files.count("t.hz") && !fs.files.count("d.bin")) << where;
      } else if (status == 0) {
        EXPECT_EQ(fs.files["d.bin"], data) << where;
      } else {
        EXPECT_EQ(status, 1) << where;
        EXPECT_NE(messages.find("Missing end of uuencoded file: t.uue.\n"), std::string::npos) << where << messages;
      }
    }
  }
}

}  // namespace
}  // namespace yot
