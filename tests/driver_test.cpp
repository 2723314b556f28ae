// The driver: settings, command line, output naming, exit statuses, failures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "common/settings.h"
#include "driver/command_line.h"
#include "driver/program.h"

namespace fs = std::filesystem;

namespace yot {
namespace {

// A path, the name true_it should report for it, and what is left of the path once the extension
// is cut.
struct TrueItCase {
  std::string path;
  std::string true_name;
  std::string cut;
};

// The whole last component (a control byte written "_"); the extension from
// the last "." of that component, a leading one starting none.
TEST(TrueIt, WholeNameAndCut) {
  // Both "/" and "\" end a folder name, while the colon in "C:notes.txt" does not. A dot in a
  // folder name cuts nothing, so "dir.d/noext" stays whole. The line feed becomes "_" in the
  // reported name only; the path keeps it, as it must still open the file.
  const TrueItCase cases[] = {
      {"readme.txt", "readme.txt", "readme"},
      {"verylongname.text", "verylongname.text", "verylongname"},
      {"archive.tar.gz", "archive.tar.gz", "archive.tar"},
      {"noext", "noext", "noext"},
      {".profile", ".profile", ".profile"},
      {"dir.d/sub\\file.c", "file.c", "dir.d/sub\\file"},
      {"dir.d/noext", "noext", "dir.d/noext"},
      {"C:notes.txt", "C:notes.txt", "C:notes"},
      {"two\nlines", "two_lines", "two\nlines"},
  };
  for (const auto& c : cases) {
    std::string path = c.path, true_name, kept = c.path;
    // With 0 as second argument the path must come back unchanged; with 1 it is cut in place. That
    // is why each case works on two copies.
    Program::true_it(kept, 0, true_name);
    EXPECT_EQ(kept, c.path);
    Program::true_it(path, 1, true_name);
    EXPECT_EQ(true_name, c.true_name) << c.path;
    EXPECT_EQ(path, c.cut) << c.path;
  }
}

TEST(Settings, ParsesEveryForm) {
  Settings s;
  // Items may be parted by commas, spaces and tabs in any mixture, and the empty item between two
  // commas is skipped. Values may be hexadecimal, negative, or the name of a mode.
  ASSERT_FALSE(parse_settings("line_size=0x40, uue_line=-3\tstate=OUT_GB out_over=1,,u_limit=1", s));
  EXPECT_EQ(s.line_size, 0x40);
  EXPECT_EQ(s.uue_line, -3);
  EXPECT_EQ(s.state, OUT_GB);
  EXPECT_EQ(s.out_over, 1);
  EXPECT_EQ(s.u_limit, 1);
  // The same object is used again, so this text is laid over the values set above. A kind can also
  // be given by number: 5 is IN_BINARY.
  ASSERT_FALSE(parse_settings("in_state=5 tab_size=4 tab_size=2", s));
  EXPECT_EQ(s.in_state, IN_BINARY);
  EXPECT_EQ(s.tab_size, 2);  // the last of repeated names wins
  Settings d;
  ASSERT_FALSE(parse_settings("", d));
  // An empty text is no error and leaves the defaults, here 78.
  EXPECT_EQ(d.line_size, 78);
}

TEST(Settings, ReportsFirstBadItem) {
  // The second value is the item that must be reported. Several pairs sit on both sides of a
  // range, such as 0 and 64 for uue_size or -1 and 256 for old. Names of settings and modes are
  // matched with their case, and anything after the digits spoils a number. Where two items are
  // bad, only the first is reported.
  const std::pair<const char*, const char*> cases[] = {
      {"colour=1", "colour=1"},
      {"line_size=7", "line_size=7"},
      {"line_size=96", "line_size=96"},
      {"uue_size=0", "uue_size=0"},
      {"uue_size=64", "uue_size=64"},
      {"old=256", "old=256"},
      {"old=-1", "old=-1"},
      {"fix", "fix"},
      {"=1", "=1"},
      {"fix=", "fix="},
      {"fix=1x", "fix=1x"},
      {"state=out_gb", "state=out_gb"},
      {"state=11", "state=11"},
      {"in_state=0", "in_state=0"},
      {"in_state=10", "in_state=10"},
      {"exact=256", "exact=256"},
      {"uue_line=32768", "uue_line=32768"},
      {"Fix=1", "Fix=1"},
      {"old=1 bad=2 worse", "bad=2"},
      {"hz_mask=0x", "hz_mask=0x"},
  };
  for (const auto& [text, item] : cases) {
    Settings s;
    auto bad = parse_settings(text, s);
    // An assertion that ends the test, because the next line reads the optional and may not do so
    // when it is empty.
    ASSERT_TRUE(bad) << text;
    EXPECT_EQ(*bad, item);
  }
}

TEST(Settings, OneItemAlone) {
  Settings s;
  // The result is the other way round from parse_settings: true means the item was taken. Exactly
  // one item is allowed, so a comma or space that would part two makes it fail.
  EXPECT_TRUE(parse_setting("state=OUT_GB", s));
  EXPECT_EQ(s.state, OUT_GB);
  for (const char* bad : {"", "line_size=40,old=1", "old=1 fix=1", "=1", "old", "Old=1", "line_size=7"}) {
    Settings t;
    EXPECT_FALSE(parse_setting(bad, t)) << bad;
    // A rejected item must change nothing. "line_size=40,old=1" is the telling case, as its first
    // half would be valid alone.
    EXPECT_EQ(t.line_size, 78) << bad;
  }
}

// What the parser makes of a command line: the names, -o, the -s and -t
// steps in order (a -t step written "t:NAME"), and the first of -h, -V or an error.
struct ParseCase {
  // The arguments as the shell would pass them, without the program name.
  std::vector<std::string> args;
  std::vector<std::string> names;
  std::string output;  // "" for none
  std::vector<std::string> steps;
  std::string decided;  // "help", "version", the error message, or ""
  bool quiet = false;
};

// Folds the outcome into one word or message, with "+usage" where the usage text should follow the
// error. Help is looked at before version, so the row "-V -h" gives "version" only because the
// parser stopped at -V and never set help.
std::string decided(const CommandLine& c) {
  if (c.help) return "help";
  if (c.version) return "version";
  return c.error + (c.error_usage ? "+usage" : "");
}

TEST(CommandLine, ParsesByTable) {
  // The first option that decides ends the reading: after "-h" the "-x" leaves no step, and "-z
  // -h" is an error, not help. What came before it is kept, so "-qz" is still quiet. In a cluster,
  // "o" takes the rest as its value: "-qoout" is -q and -o out. An unknown option is reported with
  // the whole argument. After "--" everything is a name, even a second "--".
  const ParseCase cases[] = {
      {{"a", "b"}, {"a", "b"}, "", {}, ""},
      {{"-o", "out", "in"}, {"in"}, "out", {}, ""},
      {{"in", "-o", "out"}, {"in"}, "out", {}, ""},
      {{"-oout", "in"}, {"in"}, "out", {}, ""},
      {{"--output=out", "in"}, {"in"}, "out", {}, ""},
      {{"--output", "out", "in"}, {"in"}, "out", {}, ""},
      {{"-o", "a", "-o", "b", "in"}, {"in"}, "b", {}, ""},  // the last one typed wins
      {{"-o", "-", "in"}, {"in"}, "-", {}, ""},             // a value may begin with "-"
      {{"-q", "in"}, {"in"}, "", {}, "", true},
      {{"--quiet", "in"}, {"in"}, "", {}, "", true},
      {{"-qo", "out", "in"}, {"in"}, "out", {}, "", true},
      {{"-qoout", "in"}, {"in"}, "out", {}, "", true},
      {{"-s", "old=1", "--set=fix=1", "-t", "gb", "--to", "uudecode", "-sline_size=9"},
       {},
       "",
       {"old=1", "fix=1", "t:gb", "t:uudecode", "line_size=9"},
       ""},
      {{"-", "-"}, {"-", "-"}, "", {}, ""},
      {{"--", "-x", "--", "-"}, {"-x", "--", "-"}, "", {}, ""},
      {{"", "/abs/path"}, {"", "/abs/path"}, "", {}, ""},
      {{"-h", "-x"}, {}, "", {}, "help"},
      {{"in", "--help"}, {"in"}, "", {}, "help"},
      {{"-V", "-h"}, {}, "", {}, "version"},
      {{"-qV"}, {}, "", {}, "version", true},
      {{"--version"}, {}, "", {}, "version"},
      {{"-z", "-h"}, {}, "", {}, "Unknown option: -z.\n+usage"},
      {{"-qz"}, {}, "", {}, "Unknown option: -qz.\n+usage", true},
      {{"-x", "in", "--exact", "-qx"}, {"in"}, "", {"exact=1", "exact=1", "exact=1"}, "", true},
      {{"--frob"}, {}, "", {}, "Unknown option: --frob.\n+usage"},
      {{"--out=x"}, {}, "", {}, "Unknown option: --out=x.\n+usage"},
      {{"-mash.txt"}, {}, "", {}, "Unknown option: -mash.txt.\n+usage"},
      {{"in", "-o"}, {"in"}, "", {}, "Option needs a value: -o.\n+usage"},
      {{"--set"}, {}, "", {}, "Option needs a value: --set.\n+usage"},
      {{"--quiet=1"}, {}, "", {}, "Option takes no value: --quiet=1.\n+usage"},
      {{"-t", "utf9"},
       {},
       "",
       {},
       "Unknown output mode: utf9.\nOutput modes: uue-gb, gb, uue-gb-full, gb-full, hz, uuencode, "
       "uudecode, utf8, gb18030.\n"},
      {{"-t", "utf8", "in"}, {"in"}, "", {"t:utf8"}, ""},
  };
  for (const auto& c : cases) {
    // The arguments in quotes, used only to tell a failing row from the others.
    std::string line;
    for (const auto& a : c.args) line += "'" + a + "' ";
    const CommandLine got = parse_command_line(c.args);
    EXPECT_EQ(got.names, c.names) << line;
    // A missing output and an empty one look the same here; no row gives an empty output name.
    EXPECT_EQ(got.output.value_or(""), c.output) << line;
    std::vector<std::string> steps;
    // A step from -t points at its mode; one from -s or -x has no mode and carries the text of a
    // setting, "exact=1" for -x.
    for (const auto& step : got.steps)
      steps.push_back(step.to ? std::string("t:") + step.to->short_name : step.item);
    EXPECT_EQ(steps, c.steps) << line;
    EXPECT_EQ(decided(got), c.decided) << line;
    EXPECT_EQ(got.quiet, c.quiet) << line;
  }
}

// Runs the program on real files in a folder made for each test. A test writes its inputs, calls
// run, then looks at the status, at messages and reasons, and at the files left behind. Each run
// replaces the texts of the one before, so they must be checked before the next run.
class DriverFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's own name is part of the path, so tests of this class do not share files. Remains
    // of an earlier run that was cut short are removed first.
    dir = fs::path(::testing::TempDir()) /
          ("yot_driver_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  void write(const std::string& name, const std::string& data) {
    // Makes the parent folders too, so a test can write "sub/name" at once.
    fs::create_directories((dir / name).parent_path());
    std::ofstream(dir / name, std::ios::binary) << data;
  }
  std::string read(const std::string& name) {
    // A file that cannot be opened reads as an empty string; use fs::exists where the difference
    // matters.
    std::ifstream in(dir / name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Names without a leading "-" or "/" are moved into the test folder. This also hits a value that
  // stands apart from its option: it suits "-o" "b", but would turn the value of "-s" into a path,
  // so settings must be joined, as in "--set=uue_size=45".
  int run(std::vector<std::string> args, const char* settings = nullptr) {
    std::ostringstream msg, err;
    // Two streams keep the messages apart from the reasons the system gives, which end up in
    // reasons.
    Program program(msg, err);
    for (auto& a : args) {
      if (!a.empty() && a[0] != '-' && a[0] != '/') a = (dir / a).string();
    }
    int status = program.main(args, settings);
    messages = msg.str();
    reasons = err.str();
    return status;
  }
  std::string after_banner() const {
    std::size_t pos = messages.find("Thank you for yotting.\n");
    // 23 is the length of the banner line with its line feed. When the banner is absent, as under
    // -q, the messages are returned whole.
    return pos == std::string::npos ? messages : messages.substr(pos + 23);
  }

  fs::path dir;
  std::string messages;
  std::string reasons;  // what went to standard error
};

// The literal is split because "\x1F" followed by "da" would be read as one longer hex number. The
// length is given because the data starts with a NUL, which would otherwise end the string at
// once.
const std::string kBinary(
    "\x00\x1F"
    "data",
    6);

TEST_F(DriverFiles, UsageAndExitStatuses) {
  // An empty command line is a request for the usage text and succeeds; options without a name,
  // below, print usage too but fail.
  EXPECT_EQ(run({}), 0);
  EXPECT_NE(after_banner().find("Usage of YOT program"), std::string::npos);
  EXPECT_EQ(run({"-q"}), 1);  // options but no name
  EXPECT_NE(messages.find("Out_filename is optional"), std::string::npos);
  EXPECT_EQ(run({"-z", "--y"}), 1);
  // The first bad option is the one reported, so "--y" never appears.
  EXPECT_EQ(after_banner().rfind("Unknown option: -z.\n\n", 0), 0u);
  EXPECT_NE(after_banner().find("Usage of YOT program"), std::string::npos);
  write("a", "x");
  // More than two names fail before anything is opened for writing: neither "b" nor "c" may exist.
  EXPECT_EQ(run({"a", "b", "c"}), 1);
  EXPECT_FALSE(fs::exists(dir / "b"));
  EXPECT_FALSE(fs::exists(dir / "c"));
  EXPECT_EQ(run({"-o", "b", "a", "c"}), 1);
  // After -o a second plain name is one output too many. The message names that one, not the value
  // of -o.
  EXPECT_EQ(after_banner().rfind("Output name given twice: " + (dir / "c").string() + ".\n\n", 0), 0u);
  EXPECT_FALSE(fs::exists(dir / "b"));
  const std::string missing = (dir / "missing.txt").string();
  EXPECT_EQ(run({"missing.txt"}), 1);
  EXPECT_EQ(after_banner(), "Fail to open file: " + missing + ".\n");
  EXPECT_EQ(reasons, "yot: " + missing + ": No such file or directory\n");
  // With an output name given, a missing input has another message than above, but the same
  // reason, and the output must not be created.
  EXPECT_EQ(run({"missing.txt", "out.hz"}), 1);
  EXPECT_EQ(after_banner(), "Fail to open original file: " + missing + ".\n");
  EXPECT_EQ(reasons, "yot: " + missing + ": No such file or directory\n");
  EXPECT_FALSE(fs::exists(dir / "out.hz"));
}

TEST_F(DriverFiles, HelpAndVersion) {
  for (const char* option : {"-h", "--help"}) {
    EXPECT_EQ(run({option}), 0);
    EXPECT_NE(messages.find("Thank you for yotting."), std::string::npos);
    // The texts cover the options, a mode and the defaults of the settings. The blank after
    // "uue_line=0" makes sure the number ends there.
    for (const char* part : {"Usage of YOT program", "-o, --output=NAME", "-t, --to=MODE", "-x, --exact", "gb18030\n",
                             "line_size=78", "hz_mask=0x7F", "uue_line=0 ", "state=OUT_HZ_ASCII"}) {
      EXPECT_NE(messages.find(part), std::string::npos) << option << ": " << part;
    }
  }
  EXPECT_EQ(run({"-q", "-h"}), 0);
  EXPECT_EQ(messages.find("Thank you for yotting."), std::string::npos);
  for (const char* option : {"-V", "--version"}) {
    // The file does not exist and the status is still 0, so the version is printed without opening
    // any input.
    EXPECT_EQ(run({option, "no-such-file"}), 0);
    EXPECT_EQ(messages, "yot 1.0\n");  // and no banner
  }
}

TEST_F(DriverFiles, BadSettingStopsBeforeAnything) {
  write("prog.exe", kBinary);
  EXPECT_EQ(run({"prog.exe"}, "uue_size=99"), 1);
  EXPECT_EQ(after_banner(), "Bad setting in YOT_SETTINGS: uue_size=99.\n");
  EXPECT_FALSE(fs::exists(dir / "prog.uu0"));
  // The same empty command line succeeds without settings, so this shows that they are parsed
  // before the usage text is chosen.
  EXPECT_EQ(run({}, "nonsense"), 1);  // even with an empty command line
}

TEST_F(DriverFiles, OptionsAnywhereAbsolutePathsAccepted) {
  write("sub/a long base name.bin", kBinary);
  // Starts with "/", so run passes it on unchanged; -q after it is still taken as an option.
  std::string abs = (dir / "sub/a long base name.bin").string();
  EXPECT_EQ(run({"--set=uue_size=45", abs, "-q"}), 0) << messages;
  EXPECT_EQ(messages, "");
  std::string uu = read("sub/a long base name.bin.uu0");
  // The begin line carries the last component only, with its blanks, and no folder.
  EXPECT_NE(uu.find("begin 644 a long base name.bin\r\n"), std::string::npos);
}

TEST_F(DriverFiles, TwoNamesUseOutputAsTyped) {
  write("prog.exe", kBinary);
  // The typed name gets no ".uu0", and the begin line still names the input, not the copy.
  EXPECT_EQ(run({"prog.exe", "copy"}), 0);
  EXPECT_NE(read("copy").find("begin 644 prog.exe\r\n"), std::string::npos);
}

TEST_F(DriverFiles, OutputEqualToInputIsRefused) {
  write("a.hz", "plain text\r\n");
  // Text goes to a name ending in .hz, and for a.hz that is the input itself. Opening it for
  // output would destroy the text before it was read, so the run stops and asks for another name.
  EXPECT_EQ(run({"a.hz"}), 1);
  std::string expect = "Output file is the input file: " + (dir / "a.hz").string() + ".\n";
  EXPECT_EQ(after_banner(), expect);
  EXPECT_EQ(reasons, "yot: give an output name: yot " + (dir / "a.hz").string() + " OUT\n");
  EXPECT_EQ(read("a.hz"), "plain text\r\n");
  write("a.uu0", kBinary);
  // The two names are spelled differently but mean one file, so comparing the texts would not be
  // enough.
  EXPECT_EQ(run({"a.uu0", "./a.uu0"}), 1);
  EXPECT_EQ(read("a.uu0"), kBinary);
}

// A binary keeps its whole name; text outputs replace the extension.
TEST_F(DriverFiles, OutputNames) {
  // Even a name that already ends in .uu0 gets another, and the begin line keeps the full input
  // name so that decoding gives it back.
  const std::pair<const char*, const char*> cases[] = {
      {"archive.tar.gz", "archive.tar.gz.uu0"}, {"archive.zip", "archive.zip.uu0"}, {"a.uu0", "a.uu0.uu0"}};
  for (const auto& [in, out] : cases) {
    write(in, kBinary);
    EXPECT_EQ(run({in}), 0) << in;
    EXPECT_NE(read(out).find(std::string("begin 644 ") + in + "\r\n"), std::string::npos) << in;
  }
  // Only the last extension goes: a.b.txt becomes a.b.hz. The dot that starts .profile begins no
  // extension, so nothing is cut there.
  const std::pair<const char*, const char*> texts[] = {
      {"notes.txt", "notes.hz"}, {"a.b.txt", "a.b.hz"}, {".profile", ".profile.hz"}, {"noext", "noext.hz"}};
  for (const auto& [in, out] : texts) {
    write(in, "text\r\n");
    EXPECT_EQ(run({in}), 0) << in;
    EXPECT_TRUE(fs::exists(dir / out)) << out;
  }
  write("b.bin", kBinary);
  // Asking for uuencode by a setting must lead to the same name as finding a binary does.
  EXPECT_EQ(run({"b.bin"}, "out_over=1 state=OUT_UUENCODE"), 0);
  EXPECT_TRUE(fs::exists(dir / "b.bin.uu0"));
}

// A decoded file takes the permission bits of its begin line, masked with
// the umask; setuid, setgid and sticky never; a mode that is no octal number gives 0666.
TEST_F(DriverFiles, DecodedFileTakesTheModeOfItsBeginLine) {
  // Set to a known value, since the expected modes depend on it, and kept so that it can be put
  // back.
  const mode_t mask = ::umask(022);
  // Three data lines of "\x00\x1F" bytes and the end.
  const std::string data = "#`!\\`\n#`!\\`\n#`!\\`\n`\nend\n";
  // With the umask 022, mode 4777 loses its setuid bit and the group and other write bits and
  // gives 0755. "6x4" and "rw-r--r--" are no octal numbers, so 0666 applies and becomes 0644.
  const std::pair<const char*, unsigned> cases[] = {
      {"755", 0755}, {"600", 0600}, {"4777", 0755}, {"0644", 0644}, {"6x4", 0644}, {"rw-r--r--", 0644}};
  for (const auto& [mode, expected] : cases) {
    write("x.bin", "old");  // replaced all the same
    write("in.uue", std::string("begin ") + mode + " x.bin\n" + data);
    EXPECT_EQ(run({"in.uue"}), 0) << mode << ": " << messages;
    struct stat st {};
    ASSERT_EQ(::stat((dir / "x.bin").c_str(), &st), 0);
    // The mask 07777 also covers setuid, setgid and sticky, so a bit left over from 4777 would
    // fail here.
    EXPECT_EQ(st.st_mode & 07777, expected) << mode;
    EXPECT_EQ(read("x.bin"), std::string("\x00\x1F\x00\x00\x1F\x00\x00\x1F\x00", 9)) << mode;
  }
  ::umask(mask);
}

TEST_F(DriverFiles, WriteErrorIsReported) {
  write("prog.exe", kBinary);
  std::ostringstream msg;
  // With one stream for both, the reason follows the message in the same text, which the check
  // below relies on.
  Program program(msg);
  // On Linux /dev/full can be opened, but writing to it fails as if the disk were full. So the
  // failure comes after the output was created, unlike a missing folder.
  EXPECT_EQ(program.main({(dir / "prog.exe").string(), "/dev/full"}, nullptr), 1);
  EXPECT_NE(
      msg.str().find("Fail to write output file: /dev/full.\nyot: /dev/full: No space left on device\n"),
      std::string::npos);
}

TEST_F(DriverFiles, MissingOutputDirectory) {
  write("prog.exe", kBinary);
  // A missing folder is reported and not created, even for a name typed in full.
  EXPECT_EQ(run({"prog.exe", "nodir/out"}), 1);
  EXPECT_EQ(after_banner(), "Fail to create output file: " + (dir / "nodir/out").string() + ".\n");
  EXPECT_EQ(reasons, "yot: " + (dir / "nodir/out").string() + ": No such file or directory\n");
}

TEST_F(DriverFiles, SectionFilesStepAndStop) {
  // 57 bytes make one full line, so this is exactly 200 lines. The first two bytes are replaced
  // below to make the data binary; the "x" bytes alone would pass for text.
  std::string data(57 * 200, 'x');
  data[0] = 0x00;
  data[1] = 0x1F;
  write("big.bin", data);
  // 200 lines: 30 in the first file and 28 in each further one take 8 files.
  EXPECT_EQ(run({"big.bin"}, "u_limit=1 uue_line=30"), 0);
  for (char c : std::string("01234567")) EXPECT_TRUE(fs::exists(dir / (std::string("big.bin.uu") + c))) << c;
  EXPECT_FALSE(fs::exists(dir / "big.bin.uu8"));
  std::string first = read("big.bin.uu0");
  EXPECT_NE(first.find("uuencoded filebig.bin, section 1.\r\ntable\r\n"), std::string::npos);
  std::string second = read("big.bin.uu1");
  std::string heading = "\r\nuuencoded filebig.bin, section 2:\r\n\r\n";
  ASSERT_EQ(second.substr(0, heading.size()), heading);
  // A full line begins with "Y", the character for 32 + 57, right after a line end. Shorter lines
  // and headings are not counted, so this suits sections that hold only full lines.
  auto count_lines = [](const std::string& s) {
    std::size_t n = 0;
    for (std::size_t p = 0; (p = s.find("\r\nY", p)) != std::string::npos; ++p) ++n;
    return n;
  };
  EXPECT_EQ(count_lines(first), 30u);
  EXPECT_EQ(count_lines(second), 28u);
  // A section that is not the last ends its last line and then adds one empty line.
  EXPECT_EQ(second.substr(second.size() - 4), "\r\n\r\n");
  // When the names run out (after "g"), nothing of the set is written, and
  // an older set stays as it was.
  for (char c : std::string("01234567")) fs::rename(dir / (std::string("big.bin.uu") + c), dir / (std::string("old.uu") + c));
  // Has the first name of the coming set, so a run that wrote sections before knowing that all of
  // them fit would overwrite it.
  write("big.bin.uu0", "older");
  // 10 lines in the first file and 8 in each further one would take 25 files for 200 lines, more
  // than there are names; the message gives the name where the set stopped.
  EXPECT_EQ(run({"big.bin"}, "u_limit=1 uue_line=10"), 1);
  EXPECT_EQ(after_banner(), "Unable to create next uuencoded file: " + (dir / "big.bin.uug").string() + ".\n");
  EXPECT_EQ(read("big.bin.uu0"), "older");
  // Looks at everything in the folder, so a section or a temporary file left behind under any
  // other name fails the test.
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name == "big.bin" || name == "big.bin.uu0" || name.rfind("old.uu", 0) == 0) << name;
  }
}

}  // namespace
}  // namespace yot

namespace yot {
namespace {

// A read that fails while the input is classified fails the run, even when
// a later read would succeed: nothing is written.
TEST(DriverMemory, ReadErrorWhileClassifyingFailsTheRun) {
  MemoryFileSystem fs;
  fs.files["b.bin"] = std::string(5000, 'a');
  // The error comes within the first bytes of 5000, so it strikes while the kind of the input is
  // still being decided.
  fs.read_error_at["b.bin"] = 10;
  fs.read_error_opens["b.bin"] = 1;
  std::ostringstream msg;
  Program program(msg, fs);
  EXPECT_EQ(program.main({"b.bin"}, nullptr), 1);
  EXPECT_NE(msg.str().find("Fail to read file: b.bin.\n"), std::string::npos) << msg.str();
  // The input is the only file left: no output was made from a guess based on the part that could
  // be read.
  EXPECT_EQ(fs.files.size(), 1u);
}

TEST(DriverMemory, ReadErrorIsNotEndOfInput) {
  MemoryFileSystem fs;
  fs.files["notes.txt"] = std::string(5000, 'a');
  // Byte 3000 of 5000: a reader that took the error for the end would convert the first 3000 bytes
  // and report success.
  fs.read_error_at["notes.txt"] = 3000;
  std::ostringstream msg;
  Program program(msg, fs);
  EXPECT_EQ(program.main({"notes.txt", "out.hz"}, nullptr), 1);
  EXPECT_NE(msg.str().find("Fail to read file: notes.txt.\n"), std::string::npos);
}

}  // namespace
}  // namespace yot
