// Command lines as a user types them in a shell: the options, "--", the
// standard streams in pipelines, FIFOs, names of standard output, a closed
// pipe. Each case runs in a fresh folder holding notes.txt (the shipped
// example), ref.hz (its conversion by `yot notes.txt ref.hz`), prog.bin (a
// binary), ref.uu0 (its conversion) and prog.uue (prog.bin uuencoded, its
// begin line naming decoded.bin); `yot` is the program under test.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../fuzz/one_run.h"

namespace fs = std::filesystem;

namespace {

// The two stream fields are substrings to look for, so "" accepts whatever the stream holds. A row
// that needs a stream to be empty says so in check, as Quiet does with [ ! -s .out ].
struct CliCase {
  // Names both the gtest instance and the case's folder, so it must be unique in the table and
  // made of letters, digits and underscores.
  const char* name;
  const char* command;  // sh, in the case's folder
  // A pipeline reports the status of its last command, so ClosedPipe saves the status of yot in st
  // and ends with exit $(cat st); otherwise the status of head would be compared.
  int status;
  const char* out_has;  // in standard output
  const char* err_has;  // in standard error
  const char* check;    // sh that must succeed afterwards (.out and .err hold the streams)
};
// gtest finds this by argument-dependent lookup, so it must stay in the namespace of CliCase;
// without it a failing case would be printed as raw bytes.
void PrintTo(const CliCase& c, std::ostream* os) { *os << c.command; }

// Rows that compare with ref.hz or ref.uu0 prove that another way of calling yot gives the same
// bytes as the plain calls in SetUp, not that the conversion itself is right. PipelineBinary first
// rewrites the begin line, which carries "-" for standard input, to prog.bin. SetAfterEnvironment
// wants a longest line of 24 to 43 characters after the third line, so that the 40 of -s and not
// the 20 of YOT_SETTINGS must have set the width.
const CliCase kCases[] = {
    // -V, -h
    {"VersionShort", "yot -V", 0, "yot 1.0\n", "", "[ \"$(cat .out)\" = 'yot 1.0' ] && [ ! -s .err ]"},
    {"VersionLongWithNames", "yot --version notes.txt x", 0, "yot 1.0\n", "", "[ ! -e notes.hz ]"},
    {"HelpLong", "yot --help", 0, "Thank you for yotting.", "",
     "grep -q -- '-o, --output=NAME' .out && grep -q 'line_size=78' .out && [ ! -s .err ]"},
    {"HelpQuiet", "yot -qh", 0, "Usage of YOT program", "", "! grep -q yotting .out"},
    // -o before and after the input; an older output never turns the names round
    {"OutputBeforeInput", "cp notes.txt mydoc.txt && echo older > mydoc.hz && yot -o mydoc.hz mydoc.txt", 0,
     "", "", "cmp mydoc.hz ref.hz && cmp mydoc.txt notes.txt"},
    {"OutputAfterInput", "yot notes.txt -o out.hz", 0, "", "", "cmp out.hz ref.hz && [ ! -e notes.hz ]"},
    {"OutputAttachedAndLong",
     "yot -qoa.hz notes.txt && yot --output=b.hz notes.txt && yot --output c.hz notes.txt", 0, "", "",
     "cmp a.hz ref.hz && cmp b.hz ref.hz && cmp c.hz ref.hz"},
    {"OutputAndSecondName", "yot -o a.hz notes.txt b.hz", 1,
     "Output name given twice: b.hz.\n\n    Usage of YOT", "", "[ ! -e a.hz ] && [ ! -e b.hz ]"},
    {"OutputWithoutValue", "yot notes.txt -o", 1, "Option needs a value: -o.\n", "", "[ ! -e notes.hz ]"},
    // names that begin with "-"
    {"DashDashThenDashName", "cp notes.txt ./-dash.txt && yot -- -dash.txt", 0, "", "",
     "cmp ./-dash.hz ref.hz"},
    {"DashNameIsAnOption", "cp notes.txt ./-dash.txt && yot -dash.txt", 1, "Unknown option: -dash.txt.\n", "",
     "[ ! -e ./-dash.hz ]"},
    {"FileNamedDash", "cp notes.txt ./- && yot ./- out.hz", 0, "", "", "cmp out.hz ref.hz"},
    {"UnknownOption", "yot -z notes.txt", 1, "Unknown option: -z.\n\n    Usage of YOT", "",
     "[ ! -e notes.hz ]"},
    {"UnknownLongOption", "yot notes.txt --frobnicate", 1, "Unknown option: --frobnicate.\n", "",
     "[ ! -e notes.hz ]"},
    // -q, -t, -s
    {"Quiet", "yot -q notes.txt", 0, "", "", "[ ! -s .out ] && [ ! -s .err ] && cmp notes.hz ref.hz"},
    {"ToGb", "yot -t gb notes.txt", 0, "", "", "grep -q 'Here is a GB file' notes.gb"},
    {"ToUuencodedGb", "yot --to=uue-gb notes.txt", 0, "", "", "grep -q '^begin 644 notes.txt' notes.ug0"},
    {"ToUnknownMode", "yot -t utf9 notes.txt", 1, "Unknown output mode: utf9.\nOutput modes: uue-gb, gb,", "",
     "[ ! -e notes.hz ]"},
    {"ToHzOnBinaryStillUuencodes", "yot -t hz prog.bin", 0, "",
     "yot: prog.bin: a binary file is uuencoded, whatever -t says\n", "cmp prog.bin.uu0 ref.uu0"},
    {"ToUudecodeOnText", "yot -t uudecode notes.txt", 1, "Not a uuencoded file: notes.txt.\n", "",
     "[ ! -e notes.dec ]"},
    {"ToUudecodeOnUuencoded", "yot -t uudecode prog.uue out.bin", 0, "", "", "cmp out.bin prog.bin"},
    {"LastOfToAndSetWins",
     "yot -t gb -s state=OUT_HZ_ASCII notes.txt && yot -s state=OUT_HZ_ASCII -s out_over=1 -t uue-gb "
     "notes.txt",
     0, "", "", "cmp notes.hz ref.hz && [ -e notes.ug0 ] && [ ! -e notes.gb ]"},
    {"SetAfterEnvironment", "YOT_SETTINGS=line_size=20 yot -s line_size=40 notes.txt out.hz", 0, "", "",
     "awk 'NR > 3 { if (length($0) > m) m = length($0) } END { exit !(m > 23 && m <= 43) }' out.hz"},
    {"BadSetting", "yot -s line_size=7 notes.txt", 1, "Bad setting: line_size=7.\n", "", "[ ! -e notes.hz ]"},
    {"SetTakesOneItem", "yot -s old=1,fix=1 notes.txt", 1, "Bad setting: old=1,fix=1.\n", "",
     "[ ! -e notes.hz ]"},
    {"EnvironmentCheckedFirst", "YOT_SETTINGS=bogus yot -s worse notes.txt", 1,
     "Bad setting in YOT_SETTINGS: bogus.\n", "", "[ ! -e notes.hz ]"},
    // standard input and output
    {"PipelineText", "cat notes.txt | yot - - > p.hz", 0, "", "Thank you for yotting.", "cmp p.hz ref.hz"},
    {"PipelineBinary", "cat prog.bin | yot -q - - > p.uu0", 0, "", "",
     "sed 's/^begin 644 -\r$/begin 644 prog.bin\r/' p.uu0 | cmp - ref.uu0 && grep -q '^begin 644 -' p.uu0"},
    {"PipelineUuencodedBinary", "cat prog.uue | yot - - > p.bin", 0, "", "", "cmp p.bin prog.bin"},
    {"StdinOneNameToStdout", "yot - < prog.uue > p.bin", 0, "", "",
     "cmp p.bin prog.bin && [ ! -e decoded.bin ]"},
    {"StdinToNamedOutput", "yot -q -o p.hz - < notes.txt", 0, "", "", "cmp p.hz ref.hz"},
    {"DevStdinPipe", "cat notes.txt | yot -q /dev/stdin p.hz", 0, "", "", "cmp p.hz ref.hz"},
    // A name of standard input is standard input: nothing is derived from it (no /dev/decoded.bin).
    {"DevStdinOneNameToStdout", "cat prog.uue | yot -q /dev/stdin > p.bin", 0, "", "",
     "cmp p.bin prog.bin && [ ! -e /dev/decoded.bin ]"},
    {"Fifo", "mkfifo f && { cat notes.txt > f & } && yot -q f p.hz", 0, "", "", "cmp p.hz ref.hz"},
    {"StdoutIsTheInput", "cp notes.txt n.txt && yot n.txt - >> n.txt", 1, "",
     "Output file is the input file: -.\n", "cmp n.txt notes.txt"},
    {"StdoutIsStdin", "cp notes.txt n.txt && yot - - < n.txt >> n.txt", 1, "",
     "Output file is the input file: -.\n", "cmp n.txt notes.txt"},
    {"DevStdoutIsDescriptorOne", "yot notes.txt /dev/stdout > so.txt", 0, "", "Thank you for yotting.",
     "cmp so.txt ref.hz && [ -L /dev/stdout ]"},
    {"ProcSelfFdOne", "yot -q notes.txt /proc/self/fd/1 > so.txt", 0, "", "", "cmp so.txt ref.hz"},
    {"ClosedPipe",
     "for i in $(seq 3000); do cat notes.txt; done > big.txt && (yot big.txt -; echo $? > st) | head -c 10 "
     ">/dev/null;"
     " exit $(cat st)",
     1, "", "Fail to write output file: -.\nyot: -: Broken pipe\n", "true"},
    {"SplitSetToStdout", "yot -s u_limit=1 -s uue_line=10 prog.bin -", 1, "",
     "Unable to create next uuencoded file: -.\n", "[ ! -s .out ]"},
    {"SplitSetToDevice", "yot -s u_limit=1 -s uue_line=10 prog.bin /dev/null", 1,
     "Unable to create next uuencoded file: /dev/null.\n", "", "true"},
    {"OneNameOnOutputExtension", "cp ref.hz story.hz && yot story.hz", 1,
     "Output file is the input file: story.hz.\n", "yot: give an output name: yot story.hz OUT\n",
     "cmp story.hz ref.hz"},
};

// Binary mode keeps CR and NUL bytes as they are. A file that cannot be opened gives an empty
// string, so a missing output shows up as a failed comparison and not as an exception.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class CommandLines : public ::testing::TestWithParam<CliCase> {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) / (std::string("yot_cli_") + GetParam().name);
    // A run that was killed did not reach TearDown, and copy_file throws when its target exists,
    // so leftovers go first.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::copy_file(fs::path(YOT_SOURCE_DIR) / "examples" / "notes.txt", dir_ / "notes.txt");
    std::string bin;
    // As 7 is odd, i * 7 takes each byte value once in 256 steps, NUL and control codes included;
    // i / 256 shifts each block, so byte 0 is 00 and byte 256 is 01.
    for (int i = 0; i < 5000; ++i) bin += static_cast<char>((i * 7 + i / 256) & 0xFF);
    // The streams here are temporaries, closed at the end of their statements, so the files are
    // complete before yot reads them.
    std::ofstream(dir_ / "prog.bin", std::ios::binary) << bin;
    // The begin line names decoded.bin and not prog.bin, so a row can tell whether an output name
    // was taken from it.
    std::ofstream(dir_ / "prog.uue", std::ios::binary) << yot::fuzz::detail::uuencode(bin, "decoded.bin");
    // A fatal failure in SetUp skips the test body, which would otherwise compare with references
    // that do not exist.
    ASSERT_EQ(sh("yot -q notes.txt ref.hz && yot -q prog.bin ref.uu0"), 0);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs `command` with yot on the PATH, standard output in `out` and standard error in `err`.
  int sh(const std::string& command, const std::string& out = ".out", const std::string& err = ".err") {
    // Going through a script file spares the command a second round of shell quoting. The unset
    // keeps the caller's own YOT_SETTINGS out; a row that wants the variable sets it on its
    // command.
    std::ofstream(dir_ / ".cmd") << "unset YOT_SETTINGS\n" << command << "\n";
    const std::string bin = fs::path(YOT_BINARY).parent_path().string();
    // The redirections are opened after the cd, so out and err are names in the case's folder. The
    // folder of the tested binary comes first on the PATH, ahead of an installed yot. A command
    // that hangs, say on a FIFO, is ended after 60 seconds with status 124, which no row expects.
    const std::string line = "cd '" + dir_.string() + "' && PATH='" + bin +
                             "':\"$PATH\" timeout 60 sh .cmd > " + out + " 2> " + err;
    // std::system returns a wait status, not an exit code: on Linux exit 1 comes back as 256. The
    // -1 for a shell that did not exit normally matches no row.
    const int raw = std::system(line.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  fs::path dir_;
};

TEST_P(CommandLines, StatusOutputAndFiles) {
  const CliCase& c = GetParam();
  EXPECT_EQ(sh(c.command), c.status);
  const std::string out = slurp(dir_ / ".out"), err = slurp(dir_ / ".err");
  EXPECT_NE(out.find(c.out_has), std::string::npos) << "standard output:\n" << out;
  EXPECT_NE(err.find(c.err_has), std::string::npos) << "standard error:\n" << err;
  const std::string check = c.check;
  // The check writes to .check, because opening .out and .err again would empty them before its
  // own grep or [ ! -s .err ] could look at them.
  EXPECT_EQ(sh(check, ".check", ".check"), 0) << check << "\n" << slurp(dir_ / ".check");
}

INSTANTIATE_TEST_SUITE_P(Shell, CommandLines, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
