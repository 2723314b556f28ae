// End-to-end cases: each folder of tests/cases holds in/ (the files the run
// starts with), args (the command line), optionally settings (YOT_SETTINGS),
// status (the exit status, default 0), stdout (exact), and expected/ (files
// that must exist afterwards, byte for byte). No other file may appear.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sys/wait.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Strips every trailing CR and LF, not just one. A line end left in args would end the shell
// command before its output redirection.
std::string trim_line(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

std::set<std::string> files_in(const fs::path& dir) {
  std::set<std::string> names;
  // A folder that is not there counts as empty, so a case without expected/ allows no new file.
  if (!fs::exists(dir)) return names;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    // Directories themselves are not listed. Names are relative to `dir`, so the sets taken from
    // the work folder and from expected/ can be compared directly.
    if (!e.is_directory()) names.insert(fs::relative(e.path(), dir).generic_string());
  }
  return names;
}

std::vector<std::string> case_names() {
  std::vector<std::string> names;
  fs::path root = fs::path(YOT_SOURCE_DIR) / "tests" / "cases";
  for (const auto& e : fs::directory_iterator(root)) {
    if (e.is_directory()) names.push_back(e.path().filename().string());
  }
  // Directory iteration has no defined order; sorting keeps the test order stable.
  std::sort(names.begin(), names.end());
  return names;
}

class EndToEnd : public ::testing::TestWithParam<std::string> {};

TEST_P(EndToEnd, Case) {
  fs::path dir = fs::path(YOT_SOURCE_DIR) / "tests" / "cases" / GetParam();
  fs::path work = fs::path(::testing::TempDir()) / ("yot_case_" + GetParam());
  // A case that stopped early leaves its folder behind, and its files would otherwise pass as
  // inputs.
  fs::remove_all(work);
  fs::create_directories(work);
  if (fs::exists(dir / "in")) fs::copy(dir / "in", work, fs::copy_options::recursive);
  std::set<std::string> before = files_in(work);

  std::string args = trim_line(slurp(dir / "args"));
  std::string command = "cd '" + work.string() + "' && ";
  if (fs::exists(dir / "settings")) {
    command += "YOT_SETTINGS='" + trim_line(slurp(dir / "settings")) + "' ";
  } else {
    // Drops a YOT_SETTINGS inherited from the caller's environment, which would change the result.
    command += "env -u YOT_SETTINGS ";
  }
  // The arguments stay unquoted so that the shell splits them and honours quotes written in args.
  // Standard output goes beside the work folder, not into it, where it would count as an
  // unexpected file.
  command += std::string("'") + YOT_BINARY + "' " + args + " > ../yot_stdout_" + GetParam();
  int raw = std::system(command.c_str());
  // -1 lies outside the exit statuses 0 to 255, so an abnormal end matches none of them.
  int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::string out = slurp(work.parent_path() / ("yot_stdout_" + GetParam()));

  int expected_status = fs::exists(dir / "status") ? std::stoi(slurp(dir / "status")) : 0;
  EXPECT_EQ(status, expected_status);
  if (fs::exists(dir / "stdout")) {
    EXPECT_EQ(out, slurp(dir / "stdout"));
  }

  std::set<std::string> expected = files_in(dir / "expected");
  for (const auto& name : expected) {
    ASSERT_TRUE(fs::exists(work / name)) << "missing output " << name;
    EXPECT_EQ(slurp(work / name), slurp(dir / "expected" / name)) << "output " << name;
  }
  std::set<std::string> after = files_in(work);
  for (const auto& name : after) {
    EXPECT_TRUE(before.count(name) || expected.count(name)) << "unexpected file " << name;
  }
  for (const auto& name : before) {
    // Inputs also listed in expected/ were compared above; the others must still equal their
    // originals.
    if (!expected.count(name)) {
      EXPECT_EQ(slurp(work / name), slurp(dir / "in" / name)) << "changed " << name;
    }
  }
  fs::remove_all(work);
}

INSTANTIATE_TEST_SUITE_P(Cases, EndToEnd, ::testing::ValuesIn(case_names()),
                         [](const auto& info) {
                           std::string n = info.param;
                           // GoogleTest takes only letters, digits and underscores here, and names
                           // must stay distinct: "a-b.c" becomes "a_b_c".
                           for (char& c : n) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return n;
                         });

}  // namespace
