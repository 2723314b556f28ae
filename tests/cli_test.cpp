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

// The catalog texts in every Chinese encoding, and iconv's conversions of them.
#define ENCODINGS "'" YOT_SOURCE_DIR "/tests/data/encodings'"

namespace {

// Drives the program through a real shell, one table row at a time, and judges it by its exit
// status, its two output streams and the files it leaves. A row becomes the parameter of a fixture
// whose setup fills a folder and makes the reference conversions; the test body then runs the
// row's command, reads the captured streams, and runs the row's check in the same folder. Both
// scripts go through one runner, which depends on the folder path set during setup. The row's
// pointers refer to string literals, so rows can be copied freely, but none may be null, since
// they are turned into strings or searched for.
struct CliCase {
  // Serves as both the test's name and the end of its folder's name, so it must be unique and hold
  // only letters and digits, as googletest asks of parameter names.
  const char* name;
  // Backslashes are read twice, first by C++ and then by the shell tools: "\\326" here reaches
  // printf as \326 and becomes one byte. Steps that prepare files are joined with && so that a
  // failed preparation shows up as a wrong status. A for loop gives only the status of its last
  // round, hence the "|| exit 1" inside the loops.
  const char* command;  // sh, in the case's folder
  // The status of the whole script, not necessarily that of yot. A pipeline reports its last
  // member, so ClosedPipe, where that member is head, saves yot's own status in the file st and
  // exits with it; death by a signal would then show as a number above 128 instead of the expected
  // 1.
  int status;
  // Matched as a substring anywhere in the stream. An empty string is found at position 0 of any
  // text, so "" means "not looked at", not "must be empty"; a row that wants silence says so in
  // its check with [ ! -s .out ].
  const char* out_has;  // in standard output
  // Follows the same substring rule as out_has. When the converted data goes to standard output,
  // the messages are expected here instead, as in PipelineText, where the thanks must not end up
  // in p.hz.
  const char* err_has;  // in standard error
  // Write "true" when there is nothing more to test. Example: SetAfterEnvironment gives line_size
  // 20 in the environment and 40 by -s, then measures the longest line after the third. The check
  // allows 3 characters above the setting, so a result up to 23 would mean that the environment
  // won, and one from 24 to 43 shows that -s did.
  const char* check;    // sh that must succeed afterwards (.out and .err hold the streams)
};
// googletest finds this by argument-dependent lookup, so it must stay in the same namespace as
// CliCase. Without it a failing case would be described by the raw bytes of its pointers instead
// of the command that was run.
void PrintTo(const CliCase& c, std::ostream* os) { *os << c.command; }

// Rows don't depend on their order, because no files pass from one to the next. Many checks also
// test for absence, such as [ ! -e notes.hz ] after an error, so that a refused command is shown
// to have left nothing behind. Counts in a check follow from the command and change with it:
// GbkCountedInEveryTextMode loops over 6 modes and then runs yot twice more with -x, so its
// message must appear 8 times, each time counting the 44 characters made by range(44).
const CliCase kCases[] = {
    // -V, -h
    {"VersionShort", "yot -V", 0, "yot 1.0\n", "", "[ \"$(cat .out)\" = 'yot 1.0' ] && [ ! -s .err ]"},
    {"VersionLongWithNames", "yot --version notes.txt x", 0, "yot 1.0\n", "", "[ ! -e notes.hz ]"},
    {"HelpLong", "yot --help", 0, "Thank you for yotting.", "",
     "grep -q -- '-o, --output=NAME' .out && grep -q 'line_size=78 .*width of HZ lines' .out && [ ! -s .err "
     "]"},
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
    {"DashDashThenDashName", "cp notes.txt ./-mash.txt && yot -- -mash.txt", 0, "", "",
     "cmp ./-mash.hz ref.hz"},
    {"DashNameIsAnOption", "cp notes.txt ./-mash.txt && yot -mash.txt", 1, "Unknown option: -mash.txt.\n", "",
     "[ ! -e ./-mash.hz ]"},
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
    // What is dropped is counted, by kind, in every mode (GBK read as GB2312 here).
    {"GbkCountedInEveryTextMode",
     "python3 -c \"import sys; sys.stdout.buffer.write(('\\u4e2d\\u6587' + ''.join(bytes([0x81, 0xa1 + i])"
     ".decode('gbk') for i in range(44)) + '\\n').encode('gbk'))\" > g.txt && export YOT_SETTINGS=gbk=0 &&"
     " for m in hz gb gb-full utf8 uue-gb uue-gb-full; do yot -q -t $m g.txt o.$m || exit 1; done &&"
     " yot -q -x g.txt o.x && yot -q -x -t utf8 g.txt o.xu",
     0, "Dropped 44 characters that are not valid GB2312: g.txt.\n", "",
     "[ \"$(grep -c '^Dropped 44 characters that are not valid GB2312: g.txt.$' .out)\" = 8 ]"},
    {"OneCharacterDropped", "printf '\\326\\354\\206\\264\\273\\371\\n' > r.gbk && yot -q -s gbk=0 r.gbk -", 0, "",
     "Dropped 1 character that is not valid GB2312: r.gbk.\n", "true"},
    {"ControlCharactersCounted", "printf 'ok\\a\\a bell\\n' > b.txt && yot -q b.txt", 0,
     "Dropped 2 control characters: b.txt.\n", "", "true"},
    {"CleanTextSaysNothing", "yot -q notes.txt n.hz", 0, "", "", "[ ! -s .out ] && cmp n.hz ref.hz"},
    {"TextBeforeUuencodedDataCounted",
     "printf 'ab\\ncd\\n' | yot -q -t uuencode - - | sed -n 's/^begin 644 -/begin 644 t.txt/; /^begin/,$p' > "
     "t.uue &&"
     " { printf 'bad \\377\\376 byte\\n'; cat t.uue; } > m.txt && yot -q m.txt m.hz",
     0, "Dropped 1 character that is not valid GB2312: m.txt.\n", "", "grep -q '^bad  byte' m.hz"},
    {"TableAloneIsText",
     "printf 'Dinner:\\ntable\\nchairs\\n' > t.txt && { cat t.txt; yot -q -t uuencode t.txt - | sed -n "
     "'/^begin/,$p'; }"
     " > d.txt && yot -q -s in_over=1 -s in_state=IN_UUE d.txt d.hz",
     0, "", "", "grep -q '^table' d.hz && grep -q '^Dinner:' d.hz"},
    // The strict mode stops at the first loss and writes nothing.
    {"StrictStopsAtItsLine",
     "printf 'one\\ntwo\\nthree \\326\\354\\206\\264\\n' > s.gbk && echo OLD > s.hz && yot -q -e s.gbk", 1,
     "Stopped at a character that cannot be converted: s.gbk, line 3.\n", "", "[ \"$(cat s.hz)\" = OLD ]"},
    {"StrictToStandardOutputWritesNothing",
     "printf 'one\\n\\377\\n' > s.gbk && yot -q --strict -t utf8 s.gbk -", 1, "",
     "Stopped at a character that cannot be converted: s.gbk, line 2.\n", "[ ! -s .out ]"},
    {"StrictWithMarkersStops", "printf 'one\\a\\n' > s.txt && yot -q -e -s error_out=1 s.txt", 1,
     "Stopped at a character that cannot be converted: s.txt, line 1.\n", "", "[ ! -e s.hz ]"},
    {"StrictInTheDecodedText",
     "printf 'a\\nb\\nc\\n\\377\\376\\n' | yot -q -t uuencode - - | sed 's/^begin 644 -/begin 644 t.txt/' > "
     "t.uue &&"
     " printf 'note\\n' | cat - t.uue > m.uue && yot -q -e m.uue",
     1, "Stopped at a character that cannot be converted: m.uue, line 4.\n", "", "[ ! -e m.hz ]"},
    {"StrictInTheTextBeforeTheData",
     "printf 'ab\\ncd\\n' | yot -q -t uuencode - - | sed -n 's/^begin 644 -/begin 644 t.txt/; /^begin/,$p' > "
     "t.uue &&"
     " { printf 'good\\nbad \\377\\376 byte\\n'; cat t.uue; } > m.txt && yot -q -e m.txt m.hz",
     1, "Stopped at a character that cannot be converted: m.txt, line 2.\n", "", "[ ! -e m.hz ]"},
    {"StrictOnCleanTextAsWithout", "yot -q -e notes.txt a.hz && yot -q -e -t utf8 notes.txt - > a.utf8", 0,
     "", "", "cmp a.hz ref.hz && yot -q -t utf8 notes.txt b.utf8 && cmp a.utf8 b.utf8"},
    // Uuencoding keeps the file's mode; a begin line's mode is given back.
    {"BeginLineKeepsTheMode",
     "cp prog.bin p2.bin && chmod 755 p2.bin && yot -q p2.bin && rm p2.bin && yot -q p2.bin.uu0", 0, "", "",
     "grep -q '^begin 755 p2.bin' p2.bin.uu0 && [ -x p2.bin ] && cmp p2.bin prog.bin"},
    // A name that yot derives is a new regular file.
    {"DerivedNameLinkToAFifoIsReplaced", "mkfifo pipe && ln -s pipe decoded.bin && yot -q prog.uue", 0, "",
     "", "[ -f decoded.bin ] && [ ! -L decoded.bin ] && [ -p pipe ] && cmp decoded.bin prog.bin"},
    {"DerivedNameLinkToADeviceIsReplaced", "ln -s /dev/null decoded.bin && yot -q prog.uue", 0, "", "",
     "[ -f decoded.bin ] && [ ! -L decoded.bin ] && cmp decoded.bin prog.bin"},
    {"DerivedNameThatIsAFifoIsRefused", "mkfifo notes.hz && yot -q notes.txt", 1,
     "Fail to create output file: notes.hz.\n", "yot: notes.hz: Not a regular file\n", "[ -p notes.hz ]"},
    {"BeginLineNamingDash",
     "sed 's/^begin 644 decoded.bin/begin 644 -/' prog.uue > dash.uue && yot -q dash.uue > cap.txt", 0, "",
     "", "[ ! -s cap.txt ] && cmp dash.dec prog.bin"},
    // Closed standard streams: nothing of yot's takes their place.
    {"ClosedStandardInput", "yot - out.hz <&-", 1, "Fail to open file: -.\n", "yot: -: Bad file descriptor\n",
     "[ ! -e out.hz ]"},
    {"ClosedStandardOutput", "yot notes.txt c.hz >&-", 1, "", "", "cmp c.hz ref.hz"},
    // Sets are put in place whole, alone.
    {"OlderLongerSetRemoved",
     "yot -q -s u_limit=1 -s uue_line=10 prog.bin set.uu0 && echo mine > set.uub && head -c 1200 prog.bin > "
     "short.bin &&"
     " yot -q -s u_limit=1 -s uue_line=10 short.bin set.uu0",
     0, "Removed 8 sections of an older set: set.uu0.\n", "",
     "[ -e set.uu2 ] && [ ! -e set.uu3 ] && [ ! -e set.uua ] && [ \"$(cat set.uub)\" = mine ] &&"
     " yot -q set.uu0 out.bin && cmp out.bin short.bin"},
    {"SetTooLongForItsNames", "yot -q -s u_limit=1 -s uue_line=4 prog.bin", 1,
     "Unable to create next uuencoded file: prog.bin.uug.\n",
     "yot: prog.bin.uug: a split set holds at most 17 files; this one needs 43: raise uue_line\n",
     "[ ! -e prog.bin.uu0 ]"},
    // Chinese encodings: the catalog texts of tests/data/encodings (E), read and written as iconv does.
    {"CatalogsConvertAsIconvDoes",
     "E=" ENCODINGS " && for f in gb2312 gbk gb18030 big5; do"
     " yot -q -x -t utf8 \"$E/catalog_$f.txt\" o.$f && cmp o.$f \"$E/catalog_$f.utf8\" || exit 1; done &&"
     " yot -q -x -t gb18030 \"$E/catalog.utf8\" o.g && cmp o.g \"$E/catalog_utf8.gb18030\"",
     0, "", "", "[ ! -s .out ]"},
    {"CatalogKindsInTheHeader",
     "E=" ENCODINGS " && for f in gb2312 gbk gb18030 big5; do yot -q \"$E/catalog_$f.txt\" $f.hz || exit 1; done &&"
     " yot -q -s gbk=0 -s big5=0 \"$E/catalog_big5.txt\" off.hz",
     0, "Simplified ", "",
     "for k in 'gb2312 GB' 'gbk GBK' 'gb18030 GB18030' 'big5 Big5' 'off GB'; do set -- $k;"
     " [ \"$(sed -n 2p $1.hz)\" = \"Here is a 7-bit HZ file converted from $2 file.$(printf '\\r')\" ] || exit 1;"
     " python3 -c \"open('$1.hz','rb').read().decode('hz')\" || exit 1; done"},
    {"TraditionalSimplifiedEvenWhenStrict",
     "printf '\\244\\244\\244\\345\\264\\372\\270\\325\\n' > t.txt &&"
     " yot -q -e -s in_over=1 -s in_state=IN_BIG5 t.txt t.hz",
     0, "Simplified 2 characters: t.txt.\n", "",
     "python3 -c \"import sys; t = open('t.hz','rb').read().decode('hz'); sys.exit(t.split()[-1] != '中文测试')\" &&"
     " yot -q -s simplify=0 -s in_over=1 -s in_state=IN_BIG5 t.txt s.hz > s.out &&"
     " grep -qx 'Dropped 2 characters without a GB2312 form: t.txt.' s.out"},
    // t2s gives 干燥剂; only 劑, which GB2312 lacks, takes its simplified form.
    {"OnlyCharactersGb2312LacksAreSimplified", "printf '乾燥劑\\n' > k.txt && yot -q k.txt k.hz", 0,
     "Simplified 1 character: k.txt.\n", "",
     "python3 -c \"import sys; sys.exit('乾燥剂' not in open('k.hz','rb').read().decode('hz'))\""},
    {"StrictStopsWhereNothingSimplifies", "printf '中文\\360\\237\\230\\200\\n' > u.txt && yot -q -e u.txt", 1,
     "Stopped at a character that cannot be converted: u.txt, line 1.\n", "", "[ ! -e u.hz ]"},
    {"UnicodeOutputsKeepEveryCharacter",
     "printf '中\\360\\237\\230\\200\\343\\203\\273\\302\\267\\342\\200\\225\\342\\200\\224\\n' > u.txt &&"
     " yot -q -x -t utf8 u.txt u.utf8 && yot -q -x -t gb18030 u.txt u.gb18030 && yot -q -t utf8 u.txt v.utf8",
     0, "", "",
     "[ ! -s .out ] && cmp u.txt u.utf8 && iconv -f UTF-8 -t GB18030 u.txt | cmp - u.gb18030 &&"
     " tail -n 1 v.utf8 | tr -d '\\r' | cmp - u.txt"},
    {"MiddleDotAsTheInputReadsIt",
     "printf '\\241\\244\\n' > g.txt && printf '\\351\\106\\241\\244\\n' > k.txt &&"
     " yot -q -x -t utf8 g.txt g.utf8 && yot -q -x -t utf8 k.txt k.utf8",
     0, "", "", "printf '\\343\\203\\273\\n' | cmp - g.utf8 && iconv -f GB18030 -t UTF-8 k.txt | cmp - k.utf8"},
    {"UuencodedTextByItsEncoding",
     "E=" ENCODINGS " && cp \"$E/catalog_big5.txt\" b5.txt && cp \"$E/catalog.utf8\" u8.txt &&"
     " { echo Before; uuencode b5.txt b5.txt; } > b.txt && uuencode u8.txt u8.txt > u.uue &&"
     " yot -q b.txt && yot -q -x -t utf8 b.txt b.utf8 && yot -q -t utf8 u.uue && yot -q -x -t utf8 u.uue u.out",
     0, "Simplified ", "",
     "sed -n 2p b.hz | grep -q 'converted from uuencoded Big5 file' && python3 -c \"open('b.hz','rb').read().decode('hz')\""
     " && { printf 'Before\\r\\n'; iconv -f CP950 -t UTF-8 b5.txt; } | cmp - b.utf8 &&"
     " sed -n 2p u.utf8 | grep -q 'converted from uuencoded UTF-8 file' && cmp u.out u8.txt"},
    {"BadSettingGivesItsRange", "yot -s line_size=7 notes.txt", 1, "Bad setting: line_size=7.\n",
     "yot: line_size: 8 to 95\n", "[ ! -e notes.hz ]"},
    {"BadSettingName", "YOT_SETTINGS=fan=1 yot notes.txt", 1, "Bad setting in YOT_SETTINGS: fan=1.\n",
     "yot: fan: no such setting", "[ ! -e notes.hz ]"},
};

// Returns the file's bytes unchanged, so that carriage returns and bytes outside ASCII reach the
// comparison. A file that can't be opened gives an empty string, not an error; a missing capture
// therefore fails only where some text is expected in it.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  // Stream buffer iterators take every byte, whereas istream_iterator would skip white space. The
  // {} is the end-of-stream iterator.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// googletest builds a new object for each row, so the folder path is never carried over from
// another case.
class CommandLines : public ::testing::TestWithParam<CliCase> {
 protected:
  // The order matters: the folder must exist before files are written, and the inputs must be
  // complete before yot makes the references from them. Exceptions from the filesystem calls, for
  // example when the example file is missing, are reported by googletest as a failure of the case.
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) / (std::string("yot_cli_") + GetParam().name);
    // A run that was killed never reached TearDown and may have left files here. They would upset
    // the checks for absent files and make mkfifo or ln fail on an existing name.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::copy_file(fs::path(YOT_SOURCE_DIR) / "examples" / "notes.txt", dir_ / "notes.txt");
    std::string bin;
    // Makes the same 5000 bytes on every run. As 7 is odd, each full block of 256 holds every byte
    // value once, zero and the control characters included. The i / 256 term shifts each block by
    // one so that the blocks differ: byte 0 is 0, while byte 256 is (1792 + 1) & 0xFF = 1. A lost
    // or swapped block would therefore show in cmp.
    for (int i = 0; i < 5000; ++i) bin += static_cast<char>((i * 7 + i / 256) & 0xFF);
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // yot reads it. Its permissions come from the umask and go into the begin line of ref.uu0; 022
    // gives the 644 that PipelineBinary compares with.
    std::ofstream(dir_ / "prog.bin", std::ios::binary) << bin;
    // Encoded by the helper from the fuzzing header instead of the yot program, so the decoding
    // cases don't rest on yot's own encoder.
    std::ofstream(dir_ / "prog.uue", std::ios::binary) << yot::fuzz::detail::uuencode(bin, "decoded.bin");
    // The references come from the program under test. A cmp with ref.hz or ref.uu0 thus shows
    // that two ways of calling yot agree, not that the conversion is right; comparisons with
    // prog.bin or with iconv's output test that. ASSERT stops a case whose references failed
    // before its body runs, though TearDown still follows.
    ASSERT_EQ(sh("yot -q notes.txt ref.hz && yot -q prog.bin ref.uu0"), 0);
  }
  // Runs after failed cases too, so their files are gone afterwards. That is why the test body
  // puts the captured streams into its failure messages.
  void TearDown() override { fs::remove_all(dir_); }

  // Runs `command` with yot on the PATH, standard output in `out` and standard error in `err`.
  int sh(const std::string& command, const std::string& out = ".out", const std::string& err = ".err") {
    // Going through a file spares the command another layer of quoting, as many rows mix both
    // kinds of quotes with $. The unset keeps a YOT_SETTINGS from the developer's own shell out of
    // the results; a row that needs the variable sets it later in the same script. Each call
    // overwrites .cmd.
    std::ofstream(dir_ / ".cmd") << "unset YOT_SETTINGS\n" << command << "\n";
    // The commands call plain yot, so the built program must have that file name, and its folder
    // is all that is needed here.
    const std::string bin = fs::path(YOT_BINARY).parent_path().string();
    // The folder comes first in PATH, so the built yot is found ahead of an installed one; the old
    // PATH stays for tools such as cmp, awk and python3. The cd comes before the redirections, so
    // the relative names in out and err land in the case's folder. A command that hangs, for
    // instance on a FIFO without a partner, is ended after 60 seconds, and timeout then returns
    // 124, which no row expects.
    const std::string line = "cd '" + dir_.string() + "' && PATH='" + bin +
                             "':\"$PATH\" timeout 60 sh .cmd > " + out + " 2> " + err;
    // Gives a wait status, not an exit code: on Linux an exit with 1 arrives as 256, so it has to
    // be unpacked before it can be compared.
    const int raw = std::system(line.c_str());
    // -1 stands for a shell that could not be started or was ended by a signal. It can't equal an
    // expected status, since exit codes run from 0 to 255.
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  // Empty until SetUp fills it, and sh builds its paths from it, so sh must not be called earlier.
  fs::path dir_;
};

// The expectations are EXPECT, not ASSERT, so a wrong status doesn't hide the streams or the
// check, and one run reports all that differs.
TEST_P(CommandLines, StatusOutputAndFiles) {
  const CliCase& c = GetParam();
  // Uses the default capture names, replacing what the setup run left in .out and .err. The
  // streams read below are therefore those of the row's command alone.
  EXPECT_EQ(sh(c.command), c.status);
  // Must come after the command has run, since both files are read whole into memory here.
  const std::string out = slurp(dir_ / ".out"), err = slurp(dir_ / ".err");
  EXPECT_NE(out.find(c.out_has), std::string::npos) << "standard output:\n" << out;
  EXPECT_NE(err.find(c.err_has), std::string::npos) << "standard error:\n" << err;
  const std::string check = c.check;
  // The check gets its own capture file because the shell empties a redirection's target before
  // the script starts. With the default names, a check such as grep on .out would find an empty
  // file instead of the command's output.
  EXPECT_EQ(sh(check, ".check", ".check"), 0) << check << "\n" << slurp(dir_ / ".check");
}

// The lambda names each test after its row instead of its index, so a single case can be picked
// with a filter such as Shell/CommandLines.StatusOutputAndFiles/Fifo, and adding a row doesn't
// rename the others.
INSTANTIATE_TEST_SUITE_P(Shell, CommandLines, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
