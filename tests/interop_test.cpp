// Interoperability with real peers, against the built `yot` binary: our .uu0
// decodes with GNU uudecode and Python's binascii.a2b_uu; GNU uuencode's
// output decodes through yot; our own .uu0 round-trips through yot.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Every size from 2 to 200, and some up to 1 MB.
std::vector<std::size_t> sizes() {
  std::vector<std::size_t> s;
  for (std::size_t n = 2; n <= 200; ++n) s.push_back(n);
  for (std::size_t n : {1000u, 4096u, 45u * 1000u + 1u, 57u * 1000u, 65537u, 100000u, 1u << 20})
    s.push_back(n);
  return s;
}

// Deterministic content that the binary test recognises: pseudo-random bytes
// (every value, CR, LF and 0x1A included) with a low control byte at the end
// and a middle control byte a third of the way in.
std::string content(std::size_t n) {
  std::string s(n, '\0');
  std::uint32_t x = 0x9E3779B9u ^ static_cast<std::uint32_t>(n);
  for (auto& c : s) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  s[n / 3] = '\x1E';
  s[n - 1] = '\x05';
  return s;
}

std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

bool on_path(const char* tool) {
  return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

const std::string kYot = quote(YOT_BINARY);

const char* kBinascii = R"PY(
import binascii, sys
checked = 0
for entry in open(sys.argv[1], encoding="utf-8").read().splitlines():
    encoded, original = entry.split("\t")
    lines = open(encoded, "rb").read().split(b"\n")
    try:
        start = next(i for i, l in enumerate(lines) if l.startswith(b"begin "))
        out = bytearray()
        for line in lines[start + 1:]:
            if line.rstrip(b"\r") == b"end":
                break
            out += binascii.a2b_uu(line + b"\n")
        else:
            print("NO END", encoded)
            continue
    except Exception as e:
        print("ERROR", encoded, e)
        continue
    if bytes(out) != open(original, "rb").read():
        print("MISMATCH", encoded, len(out))
        continue
    checked += 1
print("OK", checked)
)PY";

class Interop : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::path(::testing::TempDir()) /
          ("yot_interop_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
           "_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir);
  }

  std::string path(const std::string& name) const { return (dir / name).string(); }
  void write(const std::string& name, const std::string& data) {
    fs::create_directories((dir / name).parent_path());
    std::ofstream(dir / name, std::ios::binary) << data;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(dir / name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Runs a shell command in the temp dir; its exit status, or -1.
  int sh(const std::string& cmd) const {
    int r = std::system(("cd " + quote(dir.string()) + " && { " + cmd + "\n}").c_str());
    return WIFEXITED(r) ? WEXITSTATUS(r) : -1;
  }

  // The originals s<N>.bin in orig/.
  void make_originals() {
    for (std::size_t n : sizes()) write("orig/s" + std::to_string(n) + ".bin", content(n));
  }
  // yot (default settings) on every file named in `files`, one process each,
  // from the temp dir; the names of the runs that failed are in `failures`.
  void run_yot_on(const std::string& files, const std::string& settings = "") {
    std::string env = settings.empty() ? "env -u YOT_SETTINGS" : "env YOT_SETTINGS=" + quote(settings);
    ASSERT_EQ(sh(": > failures; for f in " + files + "; do " + env + " " + kYot +
                 " \"$f\" > \"$f.log\" 2>&1 || echo \"$f $?\" >> failures; done"),
              0);
  }
  // Our own .uu0 of every original, in enc/ (the originals stay in orig/).
  void encode_with_yot() {
    make_originals();
    ASSERT_EQ(sh("mkdir -p enc && cp orig/*.bin enc/"), 0);
    run_yot_on("enc/*.bin");
    EXPECT_EQ(read("failures"), "");
    ASSERT_EQ(sh("rm enc/*.bin enc/*.log"), 0);
    for (std::size_t n : sizes()) {
      std::string uu = read("enc/s" + std::to_string(n) + ".bin.uu0");
      ASSERT_NE(uu.find("\r\nbegin 644 s" + std::to_string(n) + ".bin\r\n"), std::string::npos) << n;
      ASSERT_EQ(uu.substr(uu.size() - 8), "`\r\nend\r\n") << n;
    }
  }
  // Every <prefix><N>.bin in `where` equals its original.
  void expect_originals_in(const std::string& where, const std::string& prefix = "s",
                           const std::vector<std::size_t>& which = sizes()) {
    for (std::size_t n : which) {
      std::string name = where + "/" + prefix + std::to_string(n) + ".bin";
      ASSERT_TRUE(fs::exists(dir / name)) << name;
      EXPECT_TRUE(read(name) == content(n)) << name << " differs from the original";
    }
  }

  fs::path dir;
};

TEST_F(Interop, GnuUudecodeReadsOurUu0) {
  if (!on_path("uudecode")) GTEST_SKIP() << "GNU uudecode (sharutils) is not on PATH";
  encode_with_yot();
  ASSERT_EQ(sh("mkdir gnu && cd gnu && uudecode ../enc/*.uu0 2> ../uudecode.err"), 0) << read("uudecode.err");
  EXPECT_EQ(read("uudecode.err"), "");
  expect_originals_in("gnu");
}

TEST_F(Interop, BinasciiReadsOurUu0LineByLine) {
  if (!on_path("python3")) GTEST_SKIP() << "python3 is not on PATH";
  encode_with_yot();
  std::string list;
  for (std::size_t n : sizes()) {
    std::string s = std::to_string(n);
    list += path("enc/s" + s + ".bin.uu0") + "\t" + path("orig/s" + s + ".bin") + "\n";
  }
  write("list", list);
  write("check.py", kBinascii);
  ASSERT_EQ(sh("python3 check.py list > python.out 2>&1"), 0) << read("python.out");
  EXPECT_EQ(read("python.out"), "OK " + std::to_string(sizes().size()) + "\n");
}

TEST_F(Interop, OurUu0RoundTripsThroughYot) {
  encode_with_yot();
  // The originals are elsewhere: each .uu0 is decoded into its own directory
  // under the name on its begin line.
  run_yot_on("enc/*.uu0");
  EXPECT_EQ(read("failures"), "");
  expect_originals_in("enc");
  EXPECT_EQ(sh("ls enc | grep -v -e '\\.uu0$' -e '\\.bin$' -e '\\.log$'"), 1) << "unexpected files";
}

TEST_F(Interop, YotReadsGnuUuencode) {
  if (!on_path("uuencode")) GTEST_SKIP() << "GNU uuencode (sharutils) is not on PATH";
  make_originals();
  // The begin line names g<N>.bin, which is not the input's name (no same-file refusal).
  ASSERT_EQ(
      sh("mkdir gnu && for f in orig/s*.bin; do b=${f##*/s}; uuencode \"$f\" \"g$b\" > \"gnu/g${b%.bin}.uue\""
         " || exit 1; done"),
      0);
  std::string small = read("gnu/g2.uue");
  ASSERT_EQ(small.substr(0, 16), "begin 644 g2.bin");
  std::string large = read("gnu/g1000.uue");
  ASSERT_NE(large.find("\nM"), std::string::npos);  // 45-byte lines
  // Run from the temp dir: the output lands in the input's directory.
  run_yot_on("gnu/*.uue");
  EXPECT_EQ(read("failures"), "");
  expect_originals_in("gnu", "g");
  EXPECT_EQ(sh("ls gnu | grep -v -e '\\.uue$' -e '\\.bin$' -e '\\.log$'"), 1) << "unexpected files";
  EXPECT_EQ(sh("ls | grep '\\.bin$'"), 1) << "decoded into the current directory";
}

// What GNU uuencode writes, plain and with -m (base64), of files of 0 to 200
// bytes and of real programs: decoded byte for byte, with the mode of the begin line.
TEST_F(Interop, YotReadsGnuUuencodeAndBase64OfEverySize) {
  if (!on_path("uuencode")) GTEST_SKIP() << "GNU uuencode (sharutils) is not on PATH";
  // Binary content of every size (the empty file and a lone NUL as well).
  for (std::size_t n = 0; n <= 200; ++n) write("peer/r" + std::to_string(n), n < 2 ? std::string(n, '\0') : content(n));
  std::string script = "mkdir -p out";
  for (const char* prog : {"/bin/ls", "/bin/cat"}) {
    if (fs::exists(prog)) script += std::string(" && cp ") + prog + " peer/";
  }
  ASSERT_EQ(sh(script), 0);
  ASSERT_EQ(sh("chmod 751 peer/*; cd peer && for f in *; do uuencode \"$f\" \"$f\" > ../out/$f.uue &&"
               " uuencode -m \"$f\" \"$f\" > ../out/$f.b64 || exit 1; done"),
            0);
  const mode_t mask = ::umask(022);
  for (const char* form : {"uue", "b64"}) {
    ASSERT_EQ(sh("rm -rf dec && mkdir dec && cp out/*." + std::string(form) + " dec/"), 0);
    run_yot_on("dec/*." + std::string(form));
    EXPECT_EQ(read("failures"), "") << form;
    for (const auto& e : fs::directory_iterator(dir / "peer")) {
      const std::string name = e.path().filename().string();
      EXPECT_TRUE(read("dec/" + name) == read("peer/" + name)) << form << " " << name;
      struct stat st {};
      ASSERT_EQ(::stat((dir / "dec" / name).c_str(), &st), 0) << form << " " << name;
      EXPECT_EQ(st.st_mode & 0777, 0751u & ~022u) << form << " " << name;
    }
  }
  ::umask(mask);
}

// A base64 block that ends before "====", or holds a line that is not base64:
// the data are reported missing their end, and replace no existing file.
TEST_F(Interop, TruncatedBase64IsReported) {
  const std::string data = content(300);
  write("d.bin", data);
  if (!on_path("uuencode")) GTEST_SKIP() << "GNU uuencode (sharutils) is not on PATH";
  ASSERT_EQ(sh("uuencode -m d.bin x.bin > whole.b64 && rm d.bin"), 0);
  const std::string whole = read("whole.b64");
  const std::string cut = whole.substr(0, whole.find("\n====")) + "\n";
  std::string bad = whole;  // a line further on that is not base64
  bad[bad.find('\n', bad.find('\n', bad.find('\n') + 1) + 1) + 10] = '*';
  for (const auto& [name, text] : {std::pair{"cut.b64", cut}, std::pair{"bad.b64", bad}}) {
    write(name, text);
    ASSERT_EQ(sh("env -u YOT_SETTINGS " + kYot + " " + name + " > out.txt"), 1) << name;
    EXPECT_NE(read("out.txt").find(std::string("Missing end of uuencoded file: ") + name + ".\n"),
              std::string::npos)
        << name;
    write("x.bin", "keep");
    ASSERT_EQ(sh("env -u YOT_SETTINGS " + kYot + " " + name + " > out.txt"), 1) << name;
    EXPECT_EQ(read("x.bin"), "keep") << name;
    fs::remove(dir / "x.bin");
  }
}

TEST_F(Interop, YotReadsGnuUuencodeInMail) {
  if (!on_path("uuencode")) GTEST_SKIP() << "GNU uuencode (sharutils) is not on PATH";
  make_originals();
  const std::string before =
      "From sender@example.org Mon Jan  1 00:00:00 2024\n"
      "From: Sender <sender@example.org>\nTo: you@example.org\nSubject: the file you asked for\n"
      "MIME-Version: 1.0\n\nHi,\n\nlet us begin the meeting at noon.\nbegin the meeting at noon\n\n"
      "table of contents follows\n\nThe file is below.\n\n";
  const std::string after = "\n-- \nSender\n";
  write("before", before);
  write("after", after);
  // Plain mail (LF) for every size, and the same mail with CR LF line ends
  // for some of them.
  ASSERT_EQ(sh("mkdir lf crlf && for f in orig/s*.bin; do b=${f##*/s};"
               " { cat before; uuencode \"$f\" \"m$b\"; cat after; } > lf/m${b%.bin}.txt || exit 1; done"),
            0);
  std::vector<std::size_t> some;
  for (std::size_t n : sizes()) {
    if (n % 9 != 2 && n < 1000) continue;
    some.push_back(n);
    std::string mail = read("lf/m" + std::to_string(n) + ".txt"), crlf;
    for (char c : mail) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    write("crlf/m" + std::to_string(n) + ".txt", crlf);
  }
  ASSERT_NE(read("crlf/m2.txt").find("\r\n\r\nbegin 644 m2.bin\r\n"), std::string::npos);
  run_yot_on("lf/*.txt crlf/*.txt");
  EXPECT_EQ(read("failures"), "");
  expect_originals_in("lf", "m");
  expect_originals_in("crlf", "m", some);
  EXPECT_EQ(sh("ls lf crlf | grep '\\.hz$'"), 1) << "converted as text";
}

// uuenview's parts, with their part headers, 8 and 12 of them: each later
// part alone is refused as a later section; the first decodes them all by
// their names (".009" goes on in ".010"); put into one file, in order or
// shuffled, or given with --parts in any order, they are joined by their
// part numbers; a missing one is named.
TEST_F(Interop, UuenviewParts) {
  if (!on_path("uuenview")) GTEST_SKIP() << "uuenview (uudeview) is not on PATH";
  for (const auto& [size, last] : {std::pair{100000, "008"}, std::pair{150000, "012"}}) {
    SCOPED_TRACE(last);
    ASSERT_EQ(sh("rm -rf p && mkdir p"), 0);
    write("p/r.bin", content(size));
    ASSERT_EQ(sh("cd p && cp r.bin orig.bin && uuenview -u -300 -o r.bin >/dev/null 2>&1 && rm r.bin && ls r." +
                 std::string(last)),
              0);
    EXPECT_EQ(sh("cd p && " + kYot + " -q r.002 > out.txt; test $? = 1 && grep -q 'Not the first section' out.txt"), 0);
    EXPECT_EQ(sh("cd p && " + kYot + " -q r.001 && cmp r.bin orig.bin && rm r.bin"), 0);
    EXPECT_EQ(sh("cd p && cat r.0?? > all.txt && " + kYot + " -q all.txt && cmp r.bin orig.bin && rm r.bin"), 0);
    EXPECT_EQ(sh("cd p && cat $(ls r.0?? | sort -r) > back.txt && " + kYot + " -q back.txt && cmp r.bin orig.bin && rm r.bin"), 0);
    EXPECT_EQ(sh("cd p && " + kYot + " -q --parts $(ls r.0?? | sort -r) && cmp r.bin orig.bin && rm r.bin"), 0);
    // What comes before the missing part is kept, as cut data are, where no file had the name.
    EXPECT_EQ(sh("cd p && " + kYot + " -q --parts $(ls r.0?? | grep -v r.005) > out.txt; test $? = 1 && "
                 "cmp r.bin orig.bin 2>&1 | grep -q 'EOF on r.bin after byte 54000,'"), 0);
    EXPECT_EQ(read("p/out.txt"), "Missing part 5 of " + std::to_string(std::stoi(last)) + " of r.bin.\n");
    // From the first part, the others found by their names: the missing one named by its number.
    EXPECT_EQ(sh("cd p && rm r.bin && mv r.005 gone && " + kYot + " -q r.001 > out.txt; test $? = 1"), 0);
    EXPECT_EQ(read("p/out.txt"), "Missing part 5 of " + std::to_string(std::stoi(last)) + " of r.bin.\n");
  }
}

TEST_F(Interop, BeginLineNamingTheInputIsRefused) {
  if (!on_path("uuencode")) GTEST_SKIP() << "GNU uuencode (sharutils) is not on PATH";
  write("data.bin", content(100));
  ASSERT_EQ(sh("uuencode data.bin self.uue > self.uue.tmp && mv self.uue.tmp self.uue"), 0);
  std::string before = read("self.uue");
  for (std::string name : {"self.uue", "./self.uue"}) {
    EXPECT_EQ(sh("env -u YOT_SETTINGS " + kYot + " " + name + " > out.txt"), 1) << name;
    std::string out = read("out.txt");
    EXPECT_NE(out.find("Output file is the input file: " + name + ".\n"), std::string::npos) << out;
    EXPECT_EQ(read("self.uue"), before);
  }
}

TEST_F(Interop, WholeNameOnTheBeginLine) {
  write("archive.tar.gz", content(300));
  ASSERT_EQ(sh("env -u YOT_SETTINGS " + kYot + " archive.tar.gz > out.txt"), 0);
  std::string uu = read("archive.tar.gz.uu0");
  ASSERT_NE(uu.find("\r\nbegin 644 archive.tar.gz\r\n"), std::string::npos);
  ASSERT_EQ(sh("mkdir rt && mv archive.tar.gz.uu0 rt/ && env -u YOT_SETTINGS " + kYot +
               " rt/archive.tar.gz.uu0 > out.txt"),
            0);
  EXPECT_TRUE(read("rt/archive.tar.gz") == content(300));
  if (on_path("uudecode")) {
    ASSERT_EQ(sh("mkdir gnu && cd gnu && uudecode ../rt/archive.tar.gz.uu0"), 0);
    EXPECT_TRUE(read("gnu/archive.tar.gz") == content(300));
  }
}

TEST_F(Interop, EmptyInput) {
  write("empty.bin", "");
  write("empty.orig", "");
  ASSERT_EQ(sh("env YOT_SETTINGS='in_over=1 in_state=IN_BINARY' " + kYot + " empty.bin > out.txt"), 0)
      << read("out.txt");
  std::string uu = read("empty.bin.uu0");
  // An empty input: one zero-count line, then "end".
  const std::string tail = "\r\nbegin 644 empty.bin\r\n`\r\nend\r\n";
  ASSERT_GE(uu.size(), tail.size());
  EXPECT_EQ(uu.substr(uu.size() - tail.size()), tail);
  ASSERT_EQ(sh("mkdir rt && mv empty.bin.uu0 rt/ && rm empty.bin"), 0);
  if (on_path("uudecode")) {
    ASSERT_EQ(sh("mkdir gnu && cd gnu && uudecode ../rt/empty.bin.uu0 2> ../err"), 0) << read("err");
    EXPECT_TRUE(fs::exists(dir / "gnu/empty.bin"));
    EXPECT_EQ(fs::file_size(dir / "gnu/empty.bin"), 0u);
  }
  if (on_path("python3")) {
    write("list", path("rt/empty.bin.uu0") + "\t" + path("empty.orig") + "\n");
    write("check.py", kBinascii);
    ASSERT_EQ(sh("python3 check.py list > python.out 2>&1"), 0) << read("python.out");
    EXPECT_EQ(read("python.out"), "OK 1\n");
  }
  // One data line after the begin line does not make a uuencoded file, so
  // decoding back needs the presets; the zero-count first line then ends the data.
  ASSERT_EQ(sh("env YOT_SETTINGS='in_over=1 in_state=IN_UUE out_over=1 state=OUT_UUDECODE' " + kYot +
               " rt/empty.bin.uu0 > out.txt"),
            0)
      << read("out.txt");
  ASSERT_TRUE(fs::exists(dir / "rt/empty.bin"));
  EXPECT_EQ(read("rt/empty.bin"), "");
  if (on_path("uuencode")) {
    ASSERT_EQ(
        sh("mkdir g && uuencode empty.orig e.bin > g/e.uue && env YOT_SETTINGS='in_over=1 in_state=IN_UUE "
           "out_over=1 state=OUT_UUDECODE' " +
           kYot + " g/e.uue > out.txt"),
        0)
        << read("out.txt");
    ASSERT_TRUE(fs::exists(dir / "g/e.bin"));
    EXPECT_EQ(read("g/e.bin"), "");
  }
}

}  // namespace
