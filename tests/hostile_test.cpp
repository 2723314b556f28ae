// Hostile and faulty environments: unreadable, missing and vanishing inputs,
// outputs that cannot be written, begin lines that name paths, huge lines,
// section names taken by directories, symbolic links at output names, and
// input that ends in the middle of every look-ahead. Whatever happens, no
// file other than the output changes, and a failed run leaves an existing
// output as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../fuzz/one_run.h"
#include "driver/program.h"
#include "platform/file_system.h"

namespace fs = std::filesystem;

namespace yot {
namespace {

std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& p, const std::string& content) {
  std::ofstream out(p, std::ios::binary);
  out << content;
}

// GNU-style uuencoded file with the begin line `begin_line`.
std::string uuencoded(const std::string& data, const std::string& begin_line) {
  std::string text = yot::fuzz::detail::uuencode(data, "x");
  return begin_line + "\n" + text.substr(text.find('\n') + 1);
}

// Content that the classification takes for binary: bytes of 00-06 and 0E-1F.
std::string binary_content(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>((i * 7 + i / 256) & 0xFF);
  return s;
}

// Every regular file and link below `dir`, with its content (a link: its target).
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(e.path(), dir).string();
    if (e.is_symlink()) {
      files[name] = "-> " + fs::read_symlink(e.path()).string();
    } else if (e.is_regular_file()) {
      files[name] = read_file(e.path());
    } else if (e.is_directory()) {
      files[name] = "(directory)";
    }
  }
  return files;
}

class Hostile : public ::testing::Test {
 protected:
  struct Result {
    int status = -1;
    std::string message;  // standard output after the banner
    std::string reasons;  // standard error
  };

  void SetUp() override {
    // In /tmp, which every user may reach: some runs are made as another user.
    const fs::path base = fs::is_directory("/tmp") ? fs::path("/tmp") : fs::temp_directory_path();
    std::string tmpl = (base / "yot-hostile-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }

  void TearDown() override {
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(dir_, ec)) {
      if (e.is_directory() && !e.is_symlink())
        fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(dir_, ec);
  }

  // Runs the built program in the test's directory. `prefix` is shell code
  // run first (limits, signal dispositions).
  Result yot(const std::vector<std::string>& args, const std::string& settings = "",
             const std::string& prefix = "") {
    const std::string err = (dir_.parent_path() / (dir_.filename().string() + ".err")).string();
    std::string cmd = "cd " + quote(dir_.string()) + " && " + prefix + " YOT_SETTINGS=" + quote(settings) +
                      " exec " + runner_ + quote(YOT_BINARY);
    for (const auto& a : args) cmd += " " + quote(a);
    cmd += " 2>" + quote(err);
    Result r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) return r;
    std::string out;
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, p)) > 0;) out.append(chunk, n);
    const int status = ::pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::size_t pos = 0;
    for (int line = 0; line < 3 && pos != std::string::npos; ++line) {
      pos = out.find('\n', pos);
      if (pos != std::string::npos) ++pos;
    }
    r.message = pos == std::string::npos ? std::string() : out.substr(pos);
    r.reasons = read_file(err);
    fs::remove(err);
    return r;
  }

  fs::path path(const std::string& name) const { return dir_ / name; }
  void put(const std::string& name, const std::string& content) const { write_file(path(name), content); }
  std::string get(const std::string& name) const { return read_file(path(name)); }

  // Nothing but the `changed` names differs between the two snapshots.
  static void expect_only_changed(const std::map<std::string, std::string>& before,
                                  const std::map<std::string, std::string>& after,
                                  const std::vector<std::string>& changed) {
    auto allowed = [&](const std::string& name) {
      return std::find(changed.begin(), changed.end(), name) != changed.end();
    };
    for (const auto& [name, content] : before) {
      if (allowed(name)) continue;
      auto it = after.find(name);
      EXPECT_TRUE(it != after.end() && it->second == content) << name << " changed or vanished";
    }
    for (const auto& [name, content] : after) {
      EXPECT_TRUE(before.count(name) != 0 || allowed(name)) << name << " appeared";
    }
  }

  // Permissions do not stop root: as root, the program is run as "nobody"
  // (false when that cannot be done).
  bool run_unprivileged() {
    if (::geteuid() != 0) return true;
    if (!fs::exists("/usr/bin/setpriv")) return false;
    fs::permissions(dir_, fs::perms::all);
    runner_ = "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups ";
    return true;
  }

  fs::path dir_;
  std::string runner_;
};

TEST_F(Hostile, InputThatCannotBeRead) {
  fs::create_directory(path("adir"));
  put("in.txt", "text\n");
  struct Case {
    std::vector<std::string> args;
    std::string message;
    std::string reason;
  };
  // Read twice from its start, the input must be a regular file, or a pipe
  // read once into a copy: a device might never end.
  const Case cases[] = {
      {{"adir"}, "Fail to open file: adir.\n", "yot: adir: Is a directory\n"},
      {{"adir", "out.hz"}, "Fail to open original file: adir.\n", "yot: adir: Is a directory\n"},
      {{"missing.txt"}, "Fail to open file: missing.txt.\n", "yot: missing.txt: No such file or directory\n"},
      {{"missing.txt", "out.hz"},
       "Fail to open original file: missing.txt.\n",
       "yot: missing.txt: No such file or directory\n"},
      {{"/dev/zero"}, "Fail to open file: /dev/zero.\n", "yot: /dev/zero: Not a regular file\n"},
      {{"/dev/zero", "out.hz"},
       "Fail to open original file: /dev/zero.\n",
       "yot: /dev/zero: Not a regular file\n"},
  };
  for (const auto& c : cases) {
    const auto before = snapshot(dir_);
    const Result r = yot(c.args);
    EXPECT_EQ(r.status, 1) << c.args[0];
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.reasons, c.reason);
    expect_only_changed(before, snapshot(dir_), {});
  }
}

TEST_F(Hostile, UnreadableInput) {
  if (!run_unprivileged()) GTEST_SKIP() << "reads succeed for root";
  put("secret.txt", "text\n");
  fs::permissions(path("secret.txt"), fs::perms::none);
  const auto before = snapshot(dir_);
  Result r = yot({"secret.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.message, "Fail to open file: secret.txt.\n");
  EXPECT_EQ(r.reasons, "yot: secret.txt: Permission denied\n");
  r = yot({"secret.txt", "out.hz"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.message, "Fail to open original file: secret.txt.\n");
  expect_only_changed(before, snapshot(dir_), {});
}

// The input is there for classification and gone when the run opens it.
class VanishingFileSystem : public FileSystem {
 public:
  bool open_in(const std::string& path, bool text, InStream& in, std::size_t buffer) override {
    if (classified_) fs::remove(path);  // classification opens the input once, the run after it
    classified_ = true;
    return FileSystem::open_in(path, text, in, buffer);
  }

 private:
  bool classified_ = false;
};

TEST_F(Hostile, InputVanishesBetweenClassificationAndRun) {
  put("in.txt", "some text\n");
  put("out.hz", "precious");
  VanishingFileSystem vfs;
  std::ostringstream msg;
  Program program(msg, vfs);
  const std::string in = path("in.txt").string(), out = path("out.hz").string();
  EXPECT_EQ(program.main({in, out}, nullptr), 1);
  EXPECT_NE(msg.str().find("Fail to open original file: " + in + ".\n"), std::string::npos) << msg.str();
  EXPECT_EQ(get("out.hz"), "precious");
}

TEST_F(Hostile, OutputThatCannotBeWritten) {
  put("in.txt", "some text\n");
  put("prog.bin", binary_content(5000));
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"in.txt", "nodir/out.hz"}, "Fail to create output file: nodir/out.hz.\n"},
      {{"in.txt", "/dev/full"}, "Fail to write output file: /dev/full.\n"},
      {{"prog.bin", "/dev/full"}, "Fail to write output file: /dev/full.\n"},
  };
  for (const auto& c : cases) {
    const auto before = snapshot(dir_);
    const Result r = yot(c.args);
    EXPECT_EQ(r.status, 1) << c.args[1];
    EXPECT_EQ(r.message, c.message);
    expect_only_changed(before, snapshot(dir_), {});
  }
}

TEST_F(Hostile, OutputIntoReadOnlyDirectory) {
  if (!run_unprivileged()) GTEST_SKIP() << "writes succeed for root";
  fs::create_directory(path("ro"));
  put("ro/in.txt", "some text\n");
  fs::permissions(path("ro"), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                  fs::perms::others_exec);
  Result r = yot({"ro/in.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.message, "Fail to create output file: ro/in.hz.\n");
  r = yot({"ro/in.txt", "ro/out.hz"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.message, "Fail to create output file: ro/out.hz.\n");
  fs::permissions(path("ro"), fs::perms::owner_all);
  EXPECT_EQ(snapshot(path("ro")).size(), 1u);
}

TEST_F(Hostile, BeginLineNames) {
  const std::string data = binary_content(600);
  const std::string long_name(255, 'n');  // begin lines are read whole; the longest legal name
  struct Case {
    std::string begin_line;
    std::string output;  // in the test directory
  };
  // A name that names no file in this directory gives the input's base name and ".dec".
  const Case cases[] = {
      {"begin 644 ..", "in.dec"},
      {"begin 644 .", "in.dec"},
      {"begin 644 /etc/passwd", "passwd"},
      {"begin 644 ../../up.bin", "up.bin"},
      {"begin 644 C:\\x", "x"},
      {"begin 644 dir\\sub\\y.bin", "y.bin"},
      {"begin 644 ", "in.dec"},
      {"begin 644", "in.dec"},
      {"begin 644 two\x01bytes", "in.dec"},
      {"begin 644 my picture.png  ", "my picture.png"},
      {"begin 644 " + long_name, long_name},
  };
  const std::string passwd_before = read_file("/etc/passwd");
  for (const auto& c : cases) {
    put("in.uue", uuencoded(data, c.begin_line));
    const auto before = snapshot(dir_);
    const Result r = yot({"in.uue"});
    EXPECT_EQ(r.status, 0) << c.begin_line << ": " << r.message;
    EXPECT_EQ(get(c.output), data) << c.begin_line;
    expect_only_changed(before, snapshot(dir_), {c.output});
    fs::remove(path(c.output));
  }
  EXPECT_EQ(read_file("/etc/passwd"), passwd_before);
  EXPECT_FALSE(fs::exists(dir_.parent_path() / "up.bin"));
}

TEST_F(Hostile, BeginLineLongerThanAFileName) {
  // Read whole, a name longer than the file system takes cannot be created.
  put("in.uue", uuencoded(binary_content(600), "begin 644 " + std::string(300, 'm')));
  const auto before = snapshot(dir_);
  const Result r = yot({"in.uue"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.message, "Fail to create output file: " + std::string(300, 'm') + ".\n");
  expect_only_changed(before, snapshot(dir_), {});
}

TEST_F(Hostile, BeginLineNamesTheInput) {
  const std::string input = uuencoded(binary_content(600), "begin 644 in.uue");
  put("in.uue", input);
  const Result r = yot({"in.uue"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.message, "Output file is the input file: in.uue.\n");
  EXPECT_EQ(get("in.uue"), input);
}

TEST_F(Hostile, SymbolicLinksAtOutputNames) {
  fs::create_directory(path("elsewhere"));
  put("elsewhere/victim", "keep");
  put("in.txt", "some text\n");
  // A typed name is followed: the link stays, its target is replaced.
  fs::create_symlink("elsewhere/victim", path("out.hz"));
  Result r = yot({"in.txt", "out.hz"});
  EXPECT_EQ(r.status, 0) << r.message;
  EXPECT_TRUE(fs::is_symlink(path("out.hz")));
  EXPECT_NE(get("elsewhere/victim").find("Some text"), std::string::npos);
  EXPECT_TRUE(snapshot(path("elsewhere")).size() == 1) << "a temporary file is left";
  // A typed link to nothing is no output.
  fs::create_symlink("elsewhere/none/x", path("dangling"));
  r = yot({"in.txt", "dangling"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.message, "Fail to create output file: dangling.\n");
  EXPECT_EQ(r.reasons, "yot: dangling: No such file or directory\n");
  EXPECT_TRUE(fs::is_symlink(path("dangling")));

  // A name the program derives is replaced, never followed: a begin line
  // cannot make the decoder write through a link.
  put("elsewhere/victim", "keep");
  const std::string data = binary_content(300);
  put("photo.uue", uuencoded(data, "begin 644 photo.bin"));
  fs::create_symlink("elsewhere/victim", path("photo.bin"));
  r = yot({"photo.uue"});
  EXPECT_EQ(r.status, 0) << r.message;
  EXPECT_FALSE(fs::is_symlink(path("photo.bin")));
  EXPECT_EQ(get("photo.bin"), data);
  EXPECT_EQ(get("elsewhere/victim"), "keep");
}

TEST_F(Hostile, FailedRunLeavesExistingOutput) {
  // Sections of a binary, made by the program itself, for the case of the
  // missing second section.
  put("photo.bin", binary_content(3000));
  ASSERT_EQ(yot({"photo.bin"}, "u_limit=1 uue_line=5").status, 0);
  fs::create_directory(path("split"));
  fs::rename(path("photo.bin.uu0"), path("split/photo.bin.uu0"));
  put("split/photo.bin", "precious");
  put("big.bin", binary_content(200000));
  put("out.uu0", "precious");
  put("mem.hz", "precious");
  struct Case {
    std::string what;
    std::vector<std::string> args;
    std::string prefix;
    std::string message;
    std::string kept;
  };
  const Case cases[] = {
      {"read error", {"/proc/self/mem", "mem.hz"}, "", "Fail to read file: /proc/self/mem.\n", "mem.hz"},
      {"write error (file size limit)",
       {"big.bin", "out.uu0"},
       "trap '' XFSZ; ulimit -f 16;",
       "Fail to write output file: out.uu0.\n",
       "out.uu0"},
      {"missing next section",
       {"split/photo.bin.uu0"},
       "",
       "Missing next section of uuencoded file: split/photo.bin.uu1.\n",
       "split/photo.bin"},
  };
  for (const auto& c : cases) {
    if (c.args[0] == "/proc/self/mem" && !fs::exists("/proc/self/mem")) continue;
    const auto before = snapshot(dir_);
    const Result r = yot(c.args, "", c.prefix);
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.message, c.message) << c.what;
    const std::string kept = get(c.kept);
    EXPECT_TRUE(kept == "precious") << c.what << ": " << c.kept << " now holds " << kept.size() << " bytes";
    // No temporary file is left behind either.
    expect_only_changed(before, snapshot(dir_), {});
  }
}

TEST_F(Hostile, UuencodedDataWithoutEndLine) {
  // Data that stop without an end line may go on in the next section file:
  // its name steps the input name's last character. When there is none (or
  // the name cannot be stepped), the decoded part is kept and the missing end
  // reported.
  const std::string data = binary_content(600);
  std::string input = uuencoded(data, "begin 644 photo.bin");
  input.resize(input.size() - 6);  // without "`" and "end"
  const std::pair<std::string, std::string> cases[] = {
      {"photo.txt", "Missing end of uuencoded file: photo.txt.\n"},
      {"photo.uue", "Missing end of uuencoded file: photo.uue.\n"},
  };
  for (const auto& [name, message] : cases) {
    put(name, input);
    const Result r = yot({name});
    EXPECT_EQ(r.status, 1) << name << ": " << r.message;
    EXPECT_EQ(r.message, message) << name;
    EXPECT_TRUE(get("photo.bin") == data) << name;
    fs::remove(path("photo.bin"));
    fs::remove(path(name));
  }
}

TEST_F(Hostile, SectionNameTakenByDirectory) {
  put("photo.bin", binary_content(3000));
  fs::create_directory(path("photo.bin.uu1"));
  const auto before = snapshot(dir_);
  const Result r = yot({"photo.bin"}, "u_limit=1 uue_line=3");
  // A set goes into place whole or not at all, and no temporary file is left.
  expect_only_changed(before, snapshot(dir_), {});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.message, "Unable to create next uuencoded file: photo.bin.uu1.\n");
  EXPECT_TRUE(fs::is_directory(path("photo.bin.uu1")));
  EXPECT_TRUE(fs::is_empty(path("photo.bin.uu1")));
}

// Every legal name works, however long: a temporary file never adds to it.
TEST_F(Hostile, NamesOfEveryLegalLength) {
  put("in.txt", "some text\n");
  put("prog.bin", binary_content(3000));
  for (const std::size_t length : {244, 250, 255}) {
    const std::string name(length - 4, 'o');
    put(name + ".hz", "old");
    Result r = yot({"in.txt", name + ".hz"});
    EXPECT_EQ(r.status, 0) << length << ": " << r.message << r.reasons;
    EXPECT_NE(get(name + ".hz"), "old") << length;
    // A split set whose names are that long.
    r = yot({"prog.bin", name + ".uu0"}, "u_limit=1 uue_line=20");
    EXPECT_EQ(r.status, 0) << length << ": " << r.message << r.reasons;
    EXPECT_TRUE(fs::exists(path(name + ".uu1"))) << length;
    r = yot({name + ".uu0", "back.bin"});
    EXPECT_EQ(r.status, 0) << length << ": " << r.message;
    EXPECT_TRUE(get("back.bin") == binary_content(3000)) << length;
    for (const auto& e : fs::directory_iterator(dir_)) {
      if (e.path().filename().string().starts_with("ooo")) fs::remove(e.path());
    }
  }
  const Result r = yot({"in.txt", std::string(256, 'o')});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.message, "Fail to create output file: " + std::string(256, 'o') + ".\n");
  EXPECT_EQ(r.reasons, "yot: " + std::string(256, 'o') + ": File name too long\n");
}

// A replaced output keeps its permission bits, owner and group; one that the
// user may not write is refused, as opening it for writing would be.
TEST_F(Hostile, ExistingOutputsKeepTheirRights) {
  put("in.txt", "some text\n");
  put("mine.hz", "old");
  fs::permissions(path("mine.hz"), fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(yot({"in.txt", "mine.hz"}).status, 0);
  struct stat st {};
  ASSERT_EQ(::stat(path("mine.hz").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_NE(get("mine.hz"), "old");
  if (::geteuid() == 0) {
    // Root gives the new file back to the old one's owner and group.
    put("theirs.hz", "old");
    ASSERT_EQ(::chown(path("theirs.hz").c_str(), 65534, 65534), 0);
    ASSERT_EQ(yot({"in.txt", "theirs.hz"}).status, 0);
    ASSERT_EQ(::stat(path("theirs.hz").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }
  if (!run_unprivileged()) GTEST_SKIP() << "no way to run as another user";
  put("locked.hz", "old");
  fs::permissions(path("locked.hz"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const auto before = snapshot(dir_);
  const Result r = yot({"in.txt", "locked.hz"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.message, "Fail to create output file: locked.hz.\n");
  EXPECT_EQ(r.reasons, "yot: locked.hz: Permission denied\n");
  expect_only_changed(before, snapshot(dir_), {});
}

// Messages that cannot be written fail the run; its output stands.
TEST_F(Hostile, MessagesThatCannotBeWritten) {
  put("in.txt", "some text\n");
  const Result r = yot({"in.txt"}, "", "exec >/dev/full;");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(get("in.hz").find("Some text"), std::string::npos);
}

// A name or item shows its control bytes and backslashes escaped, never raw.
TEST_F(Hostile, ControlBytesInNamesAreShownEscaped) {
  Result r = yot({"a\x1b[31mb\\c\nd\te\x7f.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.message, "Fail to open file: a\\x1b[31mb\\\\c\\nd\\te\\x7f.txt.\n");
  EXPECT_EQ(r.reasons, "yot: a\\x1b[31mb\\\\c\\nd\\te\\x7f.txt: No such file or directory\n");
  r = yot({"in.txt"}, "fix=1,\x1b]0;x\x07=1");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.message, "Bad setting in YOT_SETTINGS: \\x1b]0;x\\x07=1.\n");
  r = yot({"-s", "line_size=\r", "in.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.message, "Bad setting: line_size=\\r.\n");
}

TEST_F(Hostile, LinesOfMegabytesWithoutLineEnd) {
  const std::size_t mb4 = std::size_t{4} << 20;
  std::string hanzi;
  for (std::size_t i = 0; i < mb4 / 2; ++i) hanzi += "\xD6\xD0";
  const std::string data = binary_content(90);
  struct Case {
    std::string what;
    std::string input;
  };
  const Case cases[] = {
      {"one word", std::string(mb4, 'a')},
      {"hanzi", hanzi},
      {"spaces between two letters", "x" + std::string(mb4, ' ') + "y"},
      {"a full-width comma looking past spaces for GB", "\xA3\xAC" + std::string(mb4, ' ') + "\xB0\xA1"},
      {"uuencoded, a data line of megabytes", "begin 644 out.bin\n" +
                                                  yot::fuzz::detail::uuencode(data, "x").substr(12, 124) +
                                                  std::string(mb4, 'M') + "\n`\nend\n"},
  };
  for (const auto& c : cases) {
    put("in.txt", c.input);
    const Result r = yot({"in.txt"});
    // A line that is no data line ends the data without their end.
    const bool uuencoded = c.what.starts_with("uuencoded");
    EXPECT_EQ(r.status, uuencoded ? 1 : 0) << c.what << ": " << r.message;
    if (uuencoded) {
      EXPECT_EQ(r.message, "Missing end of uuencoded file: in.txt.\n");
    }
    if (fs::exists(path("in.hz"))) {
      const std::string hz = get("in.hz");
      const std::string body = hz.substr(hz.find("\r\n\r\n") + 4);
      EXPECT_EQ(yot::fuzz::check_hz_body(body, 78, false), "") << c.what;
      if (c.what == "one word") {
        EXPECT_EQ(std::count(body.begin(), body.end(), 'a'), static_cast<long>(mb4 - 1));
      }
      fs::remove(path("in.hz"));
    } else {
      EXPECT_TRUE(fs::exists(path("out.bin"))) << c.what;
      EXPECT_EQ(get("out.bin").substr(0, 90), data);
      fs::remove(path("out.bin"));
    }
  }
}

// Input that ends in the middle of a look-ahead: every recogniser, the HZ
// escapes and line ends, wrap_it's look at the next line, a uuencoded line.
TEST(TruncatedInput, EndsInTheMiddleOfEveryLookAhead) {
  struct Case {
    std::string what;
    std::string settings;
    std::string input;
    std::optional<std::string> body;  // the output after its header line
  };
  const std::string zhong = "\xD6\xD0";  // a hanzi, "VP" in a span
  const std::string text =
      "The quick brown fox jumps over the lazy dog. The quick brown fox jumps over it.\n";
  const std::string uu = yot::fuzz::detail::uuencode(text, "x");  // begin, two data lines, "`", end
  const std::size_t line2 = uu.find('\n', 12) + 1, data_end = uu.find('\n', line2) + 1;
  const Case cases[] = {
      {"e-mail without its dot", "", "mail li@host", "Mail li@host"},
      {"e-mail ending in its dot", "", "mail li@host.", "Mail li@host."},
      {"e-mail ending after @", "", "mail li@", "Mail li@"},
      {"e-mail ending in a lone A3", "", "mail li@host\xA3", "Mail li@host"},
      {"dotted number ending in its third dot", "", "at 10.0.0.", "At 10.0.0."},
      {"dotted number complete at the end", "", "at 10.0.0.1", "At 10.0.0.1"},
      {"dotted number cut short", "", "at 10.0", "At 10.0"},
      {"two full stops", "", "wait..", "Wait.."},
      {"three full stops in a span", "", zhong + "...", "~{VP#.#.#.~}"},
      {"four full stops in a span: an ellipsis", "", zhong + "....", "~{VP!-~}"},
      {"'(' and digits at the end", "", zhong + "(12", std::nullopt},
      {"'(' at the end", "", zhong + "(", std::nullopt},
      {"full-width comma at a line start, then the end", "", "\xA3\xAC", ","},
      {"full-width comma, spaces, the end", "", "\xA3\xAC   ", ","},
      {"numbered form at a line start, a space and a lone A1", "", "\xA2\xB1 \xA1", "1. "},
      {"a lead byte at the end", "", "abc\xB0", "Abc"},
      {"a lead byte at the end, marked", "error_out=1", "abc\xB0", "Abc(?? B0)"},
      {"a space run ending in a lone A1", "", zhong + "  \xA1", std::nullopt},
      {"a full-width run ending in a lone A3", "", zhong + "\xA3\xC1\xA3", std::nullopt},
      {"CR at the end", "", "abc\r", "Abc\r\n"},
      {"HZ: '~' at the end", "in_over=1 in_state=IN_HZ", "abc~", "Abc"},
      {"HZ: '~{' at the end", "in_over=1 in_state=IN_HZ", "abc~{", "Abc"},
      {"HZ: half a pair at the end", "in_over=1 in_state=IN_HZ", "abc~{0", "Abc"},
      {"HZ: CR at the end", "in_over=1 in_state=IN_HZ", "abc\r", "Abc"},
      {"HZ: '~' CR at the end", "in_over=1 in_state=IN_HZ", "abc~\r", "Abc"},
      {"HZ: LF at the end", "in_over=1 in_state=IN_HZ", "abc\n", "Abc\r\n"},
      {"wrap_it: the end after the line end", "in_over=1 in_state=IN_HZ wrap_up=1", "~{0!~}\n", "~{0!~}\r\n"},
      {"wrap_it: two spaces, the end", "in_over=1 in_state=IN_HZ wrap_up=1", "~{0!~}\n  ", "~{0!~}"},
      {"wrap_it: '~', the end", "in_over=1 in_state=IN_HZ wrap_up=1", "~{0!~}\n~", "~{0!~}\r\n"},
      {"wrap_it: '~{', the end", "in_over=1 in_state=IN_HZ wrap_up=1", "~{0!~}\n~{", "~{0!~}\r\n"},
      {"wrap_it: three of four A1, the end", "in_over=1 in_state=IN_HZ wrap_up=1", "~{0!~}\n~{!!!",
       "~{0!!!~}"},
      {"wrap_it: CR at the end", "in_over=1 in_state=IN_HZ wrap_up=1", "~{0!~}\r", "~{0!~}"},
      {"uuencoded text: a data line cut short", "in_over=1 in_state=IN_UUE", uu.substr(0, line2 + 20),
       std::nullopt},
      {"uuencoded text: the begin line only", "in_over=1 in_state=IN_UUE", "begin 644 x\n", ""},
  };
  auto body_of = [](const yot::fuzz::Outcome& o) {
    auto it = o.files.find("in.hz");
    return it == o.files.end() ? std::string("(none)") : it->second.substr(it->second.find("\r\n\r\n") + 4);
  };
  for (const auto& c : cases) {
    for (std::size_t buffer : {std::size_t{0}, std::size_t{1}}) {
      const auto o = yot::fuzz::run({{"in.txt", c.input}}, {"in.txt"}, c.settings, buffer);
      // Uuencoded data cut short miss their end.
      const bool cut_short = c.what == "uuencoded text: a data line cut short";
      EXPECT_EQ(o.status, cut_short ? 1 : 0) << c.what << ": " << o.messages;
      const std::string body = body_of(o);
      EXPECT_EQ(yot::fuzz::check_hz_body(body, 78, false), "") << c.what;
      if (c.body) {
        EXPECT_EQ(body, *c.body) << c.what;
      }
    }
  }
  // Uuencoded text whose data simply stop (no terminator line, no end line)
  // converts like the complete file, and the missing end is reported.
  const auto cut =
      yot::fuzz::run({{"in.txt", uu.substr(0, data_end)}}, {"in.txt"}, "in_over=1 in_state=IN_UUE", 0);
  const auto whole = yot::fuzz::run({{"in.txt", uu}}, {"in.txt"}, "in_over=1 in_state=IN_UUE", 0);
  EXPECT_EQ(whole.status, 0);
  EXPECT_EQ(cut.status, 1) << cut.messages;
  EXPECT_NE(cut.messages.find("Missing end of uuencoded file: in.txt.\n"), std::string::npos);
  EXPECT_EQ(body_of(cut), body_of(whole));
}

}  // namespace
}  // namespace yot
