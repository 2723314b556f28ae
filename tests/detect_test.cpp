// What --detect says about one input: its kind, the evidence that decided
// it, and what a conversion would write, held to what a conversion of the
// same files with the same settings does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/settings.h"
#include "driver/detect.h"
#include "driver/program.h"
#include "formats/uue_format.h"
#include "platform/file_system.h"
#include "test_support.h"

namespace yot {
namespace {

using test::bytes;
using test::uu_lines;
using test::uuencoded;

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}
// Bytes of every value but the line ends: binary by its NULs.
std::string binary(std::size_t n) {
  // Byte i is i * 37 modulo 256, so byte 0 is NUL and any non-empty result holds one. As 37 is
  // odd, the pattern runs through 256 different values before it repeats. The content depends on n
  // alone, so two calls with one size give equal data.
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 37) & 0xFF);
  return s;
}
// yEnc as its writers write it: every byte plus 42, NUL, LF, CR and "=" escaped.
std::string yenc(const std::string& name, const std::string& data) {
  std::string body;
  for (const char ch : data) {
    // The sum wraps at 256: byte 0xD6 becomes 0 and has to be escaped. The inner cast comes first
    // because a plain char may be signed.
    const auto c = static_cast<unsigned char>((static_cast<unsigned char>(ch) + 42) & 0xFF);
    if (c == 0 || c == '\n' || c == '\r' || c == '=') {
      body += '=';
      // An escaped byte moves on by another 64: source byte 19 gives 61, which is "=", and is
      // written as "=" followed by 125, "}".
      body += static_cast<char>((c + 64) & 0xFF);
    } else {
      body += static_cast<char>(c);
    }
  }
  // Both size fields count the bytes before encoding; each escape makes the body one byte longer
  // than that.
  const std::string size = std::to_string(data.size());
  return "=ybegin line=128 size=" + size + " name=" + name + "\n" + body + "\n=yend size=" + size + "\n";
}

// Eight GB2312 bytes and a space, 40 times, make 360 bytes. The cases rely on this length: what is
// appended starts at offset 360 (first_beyond_at=360), and at 45 bytes a line the text uuencodes
// to 8 lines (data_lines=8).
const std::string kGb = repeat(bytes({0xD6, 0xD0, 0xCE, 0xC4, 0xB2, 0xE2, 0xCA, 0xD4}) + " ", 40);  // 中文测试
const std::string kGbkOnly = bytes({0x86, 0xB4});                                                 // beyond GB2312
const std::string kFour = bytes({0x95, 0x32, 0x82, 0x36});                                         // U+20000
// All ten characters lie in the level 1 range of Big5 (A440 to C67E), which is what makes the
// expected big5_level1_share exactly 1.00. A character from level 2 added here would lower it.
const std::string kBig5 = repeat(bytes({0xA4, 0xA4, 0xA4, 0xE5, 0xB4, 0xFA, 0xB8, 0xD5, 0xB8, 0xDC, 0xC5, 0xE9,
                                        0xA5, 0x40, 0xAC, 0xC9, 0xB6, 0x7D, 0xA9, 0x6C}),
                                 6);  // 中文測試語體世界開始
// Two three-byte characters, ten times, give the utf8_sequences=20 of its case.
const std::string kUtf8 = repeat("\xE4\xB8\xAD\xE6\x96\x87 ", 10);  // 中文
// Each line holds two spans, so the three copies in the cases hold six openings and six closings.
// The cases expect hz_opens=5 and hz_closes=4, so those facts must not be read as totals for the
// whole text.
const std::string kHzLine = "~{VPND~} and ~{2bJT~}\n";

// A mail of two parts: GB2312 text sent as it is, and a base64 attachment that decodes to the five
// bytes 0 to 4. A conversion writes one file for each part, the attachment first: pic.bin under
// its own name, then the text as m.hz.
std::string mail_with_attachment() {
  return "From: zhang@example.com\nTo: li@example.com\nDate: Sat, 3 Jan 2027 07:00:00 +0800\nSubject: hi\n"
         "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"XX\"\n\n--XX\n"
         "Content-Type: text/plain; charset=gb2312\n\n" +
         kGb +
         "\n--XX\nContent-Type: application/octet-stream\nContent-Disposition: attachment; filename=\"pic.bin\"\n"
         "Content-Transfer-Encoding: base64\n\nAAECAwQ=\n--XX--\n";
}

std::string our_later_section() {
  // There is no begin line, so the heading is the one place that names big.bin; the case expects
  // that name back. The 200 bytes fill four lines of 45 and one of 20, hence section_lines=5.
  return "\r\n" + section_heading("big.bin", 2, ':') + "\r\n\r\n" + uu_lines(binary(200)) + "`\nend\n";
}

// One input with its settings and what detection has to say about it. The same rows drive three
// tests: the check of the verdict, the comparison with a real conversion, and the reading of the
// JSON by Python. A new row has to hold in all three.
struct Case {
  const char* what;
  std::string name;
  // Name and content of each file that exists before the run. The name "-" stands for standard
  // input, and an empty list makes the input missing.
  std::vector<std::pair<std::string, std::string>> files;
  // Parsed into a Settings for detection, but handed to Program::main as text for the conversion,
  // so both start from the same words.
  const char* settings;  // YOT_SETTINGS
  std::string kind;
  // Depends on the kind: the encoding of uuencoded text, or the name and mode for a uuencoded
  // binary ("pic.bin, mode 644"). It is empty for plain text.
  std::string of;
  std::string fact;  // KEY=VALUE, as the evidence holds it
  // In the order detection reports them, since the verdict test compares lists: the mail case
  // needs pic.bin before m.hz.
  std::vector<std::string> writes;
  std::string refused;  // the start of the first refusal
};

// Gives a fact in the form the table uses. Only the member that matches f.type is read.
std::string fact_value(const Fact& f) {
  char share[32];
  switch (f.type) {
    case Fact::Type::kNumber:
      return std::to_string(f.number);
    case Fact::Type::kShare:
      // Two decimals, so a share of 0.996 also reads as "1.00".
      std::snprintf(share, sizeof share, "%.2f", f.share);
      return share;
    case Fact::Type::kFlag:
      return f.flag ? "true" : "false";
    case Fact::Type::kText:
      return f.text;
    case Fact::Type::kList:
      // Only the length of a list is compared, as in "parts=2 items"; its elements are not looked
      // at.
      return std::to_string(f.list.size()) + " items";
  }
  // Reached only if the type is none of the enumerators above; without it such a value would run
  // off the end of the function.
  return {};
}

std::string facts_of(const Detection& d, const std::string& key) {
  for (const Fact& f : d.facts) {
    if (f.key == key) return key + "=" + fact_value(f);
  }
  // The whole evidence goes into the result, so that the failed comparison prints what was found
  // in place of the key.
  return key + " missing from: " + d.evidence;
}

const std::vector<Case>& cases() {
  // Built on the first call, from inside a test, when the strings above are already initialised.
  // For the split cases: 3000 bytes at the default 57 a line take 53 lines. With uue_line=10 the
  // first section holds 10 and each later one 8, so the set needs 1 + 6 files, uu0 to uu6. 30000
  // bytes take 527 lines, more than the names can cover, and detection refuses the set before any
  // file is written.
  static const std::vector<Case> all = {
      {"GB2312 text", "t.txt", {{"t.txt", kGb}}, "", "GB2312", "", "beyond_gb2312=0", {"t.hz"}, ""},
      {"GBK text", "t.txt", {{"t.txt", kGb + kGbkOnly}}, "", "GBK", "", "first_beyond_at=360", {"t.hz"}, ""},
      {"GB18030 text", "t.txt", {{"t.txt", kGb + kFour + "\n"}}, "", "GB18030", "", "four_byte=1", {"t.hz"}, ""},
      {"Big5 text", "t.txt", {{"t.txt", kBig5}}, "", "Big5", "", "big5_level1_share=1.00", {"t.hz"}, ""},
      {"UTF-8 text", "t.txt", {{"t.txt", kUtf8}}, "", "UTF-8", "", "utf8_sequences=20", {"t.hz"}, ""},
      {"HZ", "t.txt", {{"t.txt", repeat(kHzLine, 3)}}, "", "HZ", "", "hz_opens=5", {"t.hz"}, ""},
      {"HZ whose output would be itself", "t.hz", {{"t.hz", repeat(kHzLine, 3)}}, "", "HZ", "", "hz_closes=4", {},
       "Output file is the input file: t.hz"},
      {"short HZ: one span", "t.txt", {{"t.txt", "see ~{VPND~} here\n"}}, "", "short HZ", "", "hz_span_pairs=2",
       {"t.hz"}, ""},
      {"7-bit text", "t.txt", {{"t.txt", "plain words\n"}}, "", "GB2312", "", "seven_bit=true", {"t.hz"}, ""},
      {"uuencoded GB text", "t.uue", {{"t.uue", uuencoded("t.txt", kGb)}}, "", "uuencoded text", "GB2312",
       "data_lines=8", {"t.hz"}, ""},
      {"uuencoded binary", "p.uue", {{"p.uue", uuencoded("pic.bin", binary(100))}}, "", "uuencoded binary",
       "pic.bin, mode 644", "nul=true", {"pic.bin"}, ""},
      {"base64", "p.b64", {{"p.b64", "begin-base64 600 pic.bin\nAAECAwQFBgc=\n====\n"}}, "", "base64",
       "pic.bin, mode 600", "base64_lines=1", {"pic.bin"}, ""},
      {"a later section of ours", "big.uu1", {{"big.uu1", our_later_section()}}, "", "a later section", "big.bin",
       "section_lines=5", {}, "Not the first section of uuencoded file: big.uu1"},
      {"a later section of other tools", "r.002", {{"r.002", uu_lines(binary(200)) + "`\nend\n"}}, "",
       "a later section", "a set of other tools", "first_count=45", {}, "Not the first section"},
      {"binary", "b.dat", {{"b.dat", binary(300)}}, "", "binary", "", "nul=true", {"b.dat.uu0"}, ""},
      {"binary split into sections", "b.dat", {{"b.dat", binary(3000)}}, "u_limit=1 uue_line=10", "binary", "",
       "nul=true", {"b.dat.uu0", "b.dat.uu1", "b.dat.uu2", "b.dat.uu3", "b.dat.uu4", "b.dat.uu5", "b.dat.uu6"},
       ""},
      {"a set too long for its names", "b.dat", {{"b.dat", binary(30000)}}, "u_limit=1 uue_line=10", "binary", "",
       "nul=true", {}, "Unable to create next uuencoded file: b.dat.uug"},
      {"mail", "m.eml", {{"m.eml", mail_with_attachment()}}, "", "mail", "", "parts=2 items", {"pic.bin", "m.hz"},
       ""},
      {"yEnc", "y.txt", {{"y.txt", yenc("y.bin", binary(300))}}, "", "yEnc", "y.bin", "files=1", {"y.bin"}, ""},
      {"several files", "two.uue", {{"two.uue", uuencoded("a.bin", binary(90)) + uuencoded("b.bin", binary(60))}},
       "", "several files", "", "blocks=2", {"a.bin", "b.bin"}, ""},
      {"two files of one name", "two.uue",
       {{"two.uue", uuencoded("a.bin", binary(90)) + uuencoded("a.bin", binary(60))}}, "", "several files", "",
       "files=2", {"a.bin", "a.1.bin"}, ""},
      {"a set missing its second part", "r.txt",
       {{"r.txt", "_=_ Part 001 of 003 of file r.bin\nbegin 644 r.bin\n" + uu_lines(binary(135)) +
                      "_=_ Part 003 of 003 of file r.bin\n" + uu_lines(binary(45)) + "`\nend\n"}},
       "", "several files", "", "sets=1 items", {"r.bin"}, "Missing part 2 of 3 of r.bin"},
      {"no such file", "none.txt", {}, "", "unreadable", "", "error=no reason given", {},
       "Fail to open file: none.txt"},
      {"a begin line naming its own file", "self.bin", {{"self.bin", uuencoded("self.bin", binary(100))}}, "",
       "uuencoded binary", "self.bin, mode 644", "data_lines=3", {}, "Output file is the input file: self.bin"},
      {"standard input", "-", {{"-", kGb + kGbkOnly}}, "", "GBK", "", "beyond_gb2312=1", {"-"}, ""},
      // The settings change the verdict as they change a conversion's.
      {"GBK with the GBK test off", "t.txt", {{"t.txt", kGb + kGbkOnly}}, "gbk=0", "GB2312", "", "gbk_test=false",
       {"t.hz"}, ""},
      {"Big5 with the Big5 test off", "t.txt", {{"t.txt", kBig5}}, "big5=0", "GBK", "", "big5_test=false",
       {"t.hz"}, ""},
      {"UTF-8 with the UTF-8 test off", "t.txt", {{"t.txt", kUtf8}}, "utf8=0", "GBK", "", "utf8_test=false",
       {"t.hz"}, ""},
      {"the mode the settings ask for", "t.txt", {{"t.txt", kGb}}, "out_over=1 state=OUT_GB", "GB2312", "",
       "beyond_gb2312=0", {"t.gb"}, ""},
      {"the kind the settings set", "t.txt", {{"t.txt", kGb}}, "in_over=1 in_state=IN_BIG5", "Big5", "",
       "in_over=true", {"t.hz"}, ""},
  };
  return all;
}

// Builds a new file system on each call, so a test can let a conversion write into one copy and
// still compare it with an untouched one.
MemoryFileSystem files_of(const Case& c) {
  MemoryFileSystem fs;
  for (const auto& [name, content] : c.files) {
    if (name == kStandardStream) {
      fs.standard_input = content;
    } else {
      fs.files[name] = content;
    }
  }
  return fs;
}

Detection detected(const Case& c, MemoryFileSystem& fs) {
  Settings settings;
  // parse_settings returns the item it could not read, so an empty result means success. EXPECT is
  // used because gtest's ASSERT macros cannot return from a function that has a value to return.
  EXPECT_FALSE(parse_settings(c.settings, settings));
  return detect(fs, c.name, settings);
}

TEST(Detect, KindEvidenceAndWhatItWrites) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem fs = files_of(c);
    const Detection d = detected(c, fs);
    EXPECT_EQ(d.kind, c.kind) << detection_line(c.name, d);
    EXPECT_EQ(d.of, c.of);
    // The key is the part before "=": "first_beyond_at=360" looks up first_beyond_at, and the
    // result is compared with the whole text.
    EXPECT_EQ(facts_of(d, c.fact.substr(0, c.fact.find('='))), c.fact);
    std::vector<std::string> names;
    for (const Written& w : d.writes) names.push_back(w.name);
    EXPECT_EQ(names, c.writes) << detection_line(c.name, d);
    // Only as much of the first refusal is compared as the row spells out, so "Not the first
    // section" matches the longer message that names the file.
    EXPECT_EQ(d.refused.empty() ? std::string() : d.refused[0].substr(0, c.refused.size()), c.refused);
    // Standard input is listed in c.files but kept outside fs.files, hence the one taken off.
    // Detection must leave the number of files as it was and print nothing.
    EXPECT_TRUE(fs.files.size() == c.files.size() - (fs.standard_input.empty() ? 0 : 1) &&
                fs.standard_output.empty())
        << "nothing is written";
  }
}

// A conversion of the same files with the same settings writes the files
// named, each with the header said, and says what was refused.
TEST(Detect, SaysWhatAConversionDoes) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem fs = files_of(c);
    const Detection d = detected(c, fs);
    // A second copy for the conversion: fs has to stay as it was, because it tells below which
    // files are new.
    MemoryFileSystem ran = files_of(c);
    std::ostringstream msg;
    Program program(msg, ran);
    program.main({"-q", c.name}, c.settings);
    std::set<std::string> made;
    for (const auto& [name, content] : ran.files) {
      // Only names that were not there before count as made. An output that replaced an existing
      // file would not show up here.
      if (fs.files.count(name) == 0) made.insert(name);
    }
    if (!ran.standard_output.empty()) made.insert(kStandardStream);
    std::set<std::string> said;
    for (const Written& w : d.writes) {
      said.insert(w.name);
      // The lookup by [] adds an empty entry when the name is missing, so it has to come after the
      // loop that collects what the conversion made.
      const std::string& out = w.name == kStandardStream ? ran.standard_output : ran.files[w.name];
      if (!w.header.empty()) {
        // A search backwards from position 0 can match only at the start, so this asks whether the
        // output begins with the header.
        EXPECT_EQ(out.rfind("\r\nHere is a " + w.header + ".\r\n", 0), 0u) << w.name;
      }
    }
    EXPECT_EQ(made, said) << msg.str();
    // Detection gives a refusal without its full stop and line end; the conversion prints the same
    // words with them.
    for (const std::string& r : d.refused) EXPECT_NE(msg.str().find(r + ".\n"), std::string::npos) << msg.str();
  }
}

// In a batch with an output folder, the outputs go under it as the batch's runs put them.
TEST(Detect, UnderAnOutputFolder) {
  const struct {
    std::string name, content;
    std::vector<std::string> writes;
  } cases[] = {
      {"in/t.txt", kGb, {"out/t.hz"}},
      {"in/p.uue", uuencoded("pic.bin", binary(100)), {"out/pic.bin"}},
      {"in/m.eml", mail_with_attachment(), {"out/pic.bin", "out/m.hz"}},
      {"in/y.txt", yenc("y.bin", binary(300)), {"out/y.bin"}},
  };
  for (const auto& c : cases) {
    MemoryFileSystem fs;
    fs.files[c.name] = c.content;
    fs.folders = {"in", "out"};
    // The folder is the last argument here and the member out_folder of Program below. Both sides
    // use default settings: Settings{} here, a null settings text there.
    const Detection d = detect(fs, c.name, Settings{}, std::string("out"));
    std::vector<std::string> names;
    for (const Written& w : d.writes) names.push_back(w.name);
    EXPECT_EQ(names, c.writes) << detection_line(c.name, d);
    MemoryFileSystem ran = fs;
    std::ostringstream msg;
    Program program(msg, ran);
    program.out_folder = "out";
    program.main({"-q", c.name}, nullptr);
    std::vector<std::string> made;
    for (const auto& [name, content] : ran.files) {
      if (fs.files.count(name) == 0) made.push_back(name);
    }
    // Detection lists outputs in the order they are written, while the file system is walked by
    // name: out/pic.bin and out/m.hz have to change places before the lists can match.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(made, names) << msg.str();
  }
}

// Names in JSON as a batch's report writes them (bytes that are no UTF-8 as
// \xHH, a backslash doubled, control bytes in JSON's escapes); a refusal as
// its message shows the name, a byte that is no UTF-8 as \xHH.
TEST(Detect, JsonEscapes) {
  // The expected texts pass through two layers of escapes. A name with one backslash has it
  // doubled and then escaped for JSON, so four stand in the output and eight in the literal. The
  // name with a NUL is built with its length, 6, or it would end after "nul".
  const struct {
    std::string name, input, refused;
  } cases[] = {
      {"plain.txt", "\"plain.txt\"", "\"Fail to open file: plain.txt\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\"", "\"Fail to open file: say \\\"hi\\\"\""},
      {"back\\slash", "\"back\\\\\\\\slash\"", "\"Fail to open file: back\\\\\\\\slash\""},
      {"tab\tline\n", "\"tab\\u0009line\\u000a\"", "\"Fail to open file: tab\\\\tline\\\\n\""},
      {std::string("nul\0\x01\x7F", 6), "\"nul\\u0000\\u0001\\u007f\"",
       "\"Fail to open file: nul\\\\x00\\\\x01\\\\x7f\""},
      {"\xE4\xB8\xAD\xE6\x96\x87", "\"\xE4\xB8\xAD\xE6\x96\x87\"", "\"Fail to open file: \xE4\xB8\xAD\xE6\x96\x87\""},
      {"\xD6\xD0\xCE\xC4", "\"\\\\xd6\\\\xd0\\\\xce\\\\xc4\"", "\"Fail to open file: \\\\xd6\\\\xd0\\\\xce\\\\xc4\""},
      {"cut\xE4\xB8", "\"cut\\\\xe4\\\\xb8\"", "\"Fail to open file: cut\\\\xe4\\\\xb8\""},
      {"\xED\xA0\x80", "\"\\\\xed\\\\xa0\\\\x80\"", "\"Fail to open file: \\\\xed\\\\xa0\\\\x80\""},  // a surrogate
  };
  for (const auto& c : cases) {
    // The file system is empty, so each name ends as "unreadable" and appears twice in the line:
    // as the input and inside the refusal.
    MemoryFileSystem none;
    const std::string json = detection_json(c.name, detect(none, c.name, Settings{}));
    // Matching from the first byte also fixes the order of the fields: input, then kind. The check
    // below does the same for refused, which has to close the object.
    EXPECT_EQ(json.rfind("{\"input\": " + c.input + ", \"kind\": \"unreadable\", ", 0), 0u) << json;
    EXPECT_NE(json.find("\"refused\": [" + c.refused + "]}\n"), std::string::npos) << json;
  }
}

TEST(Detect, NamesAsMessagesShowThem) {
  // Mixes a tab, a control byte, two bytes that are no UTF-8 and one valid UTF-8 character, to
  // show where the two output forms differ.
  const std::string name = "a\tb\x01\xD6\xD0\xE4\xB8\xAD.txt";
  MemoryFileSystem fs;
  fs.files[name] = kGb + kGbkOnly;
  const Detection d = detect(fs, name, Settings{});
  const std::string line = detection_line(name, d);
  // The plain line escapes the tab and the control byte but passes D6 D0 through as they are,
  // where the JSON form below writes them as \xd6\xd0.
  EXPECT_EQ(line.rfind("a\\tb\\x01\xD6\xD0\xE4\xB8\xAD.txt: GBK; ", 0), 0u) << line;
  // The one line feed is the last byte, so a reader can take the output line by line.
  EXPECT_EQ(line.find('\n'), line.size() - 1);
  const std::string json = detection_json(name, d);
  EXPECT_EQ(json.rfind("{\"input\": \"a\\u0009b\\u0001\\\\xd6\\\\xd0\xE4\xB8\xAD.txt\", \"kind\": \"GBK\", ", 0), 0u)
      << json;
  EXPECT_EQ(json.find('\n'), json.size() - 1);
}

// Python's json module reads every line and finds the fields.
TEST(Detect, PythonReadsEveryLine) {
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not on PATH";
  const std::string dir = std::getenv("TEST_TMPDIR") ? std::getenv("TEST_TMPDIR") : "/tmp";
  const std::string lines = dir + "/detect_lines.json", script = dir + "/detect_lines.py";
  std::ofstream out(lines, std::ios::binary);
  for (const Case& c : cases()) {
    MemoryFileSystem fs = files_of(c);
    out << detection_json(c.name, detected(c, fs));
  }
  MemoryFileSystem none;
  // Needs every kind of escape at once: a control byte, a byte that is no UTF-8, a quote and a
  // backslash. It has to be written last, because the final assertion of the script looks at the
  // last object read.
  const std::string odd = "odd\x01\xFF\"\\";
  out << detection_json(odd, detect(none, odd, Settings{}));
  // Closed before Python starts, since buffered text might not be in the file yet; the script is
  // closed below for the same reason.
  out.close();
  std::ofstream py(script);
  py << "import json, sys\n"
        "for line in open(sys.argv[1], encoding='utf-8'):\n"
        "    o = json.loads(line)\n"
        "    assert {'input', 'kind', 'evidence', 'writes', 'headers', 'refused'} <= set(o), o\n"
        "    assert isinstance(o['evidence'], dict) and isinstance(o['writes'], list), o\n"
        "assert o['input'] == 'odd\\x01\\\\xff\"\\\\\\\\', o['input']\n";
  py.close();
  // A failed assertion or a JSON error ends Python with a non-zero status, and this is where the
  // test sees it.
  EXPECT_EQ(std::system(("python3 " + script + " " + lines).c_str()), 0);
}

}  // namespace
}  // namespace yot
