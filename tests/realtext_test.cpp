// Real mixed Chinese/ASCII text against the peers: Python's hz and gb2312
// codecs and GNU uuencode/uudecode (the checks are in realtext_check.py).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Runs tests/SCRIPT on the sample tests/data/SAMPLE in a work folder of its own.
void check_with(const std::string& script, const std::string& sample, const std::string& work_name) {
  std::string dir = std::string(YOT_SOURCE_DIR) + "/tests";
  std::string work = ::testing::TempDir() + work_name;
  std::string command = "python3 '" + dir + "/" + script + "' '" + YOT_BINARY + "' '" + dir + "/data/" +
                        sample + "' '" + work + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::system(("rm -rf '" + work + "'").c_str());
}

}  // namespace

TEST(RealText, PeersAgree) {
  if (std::system("command -v python3 >/dev/null && command -v uudecode >/dev/null") != 0) {
    GTEST_SKIP() << "python3 and sharutils are needed";
  }
  check_with("realtext_check.py", "sample_gb.txt", "yot_realtext");
}

// UTF-8 input and output and the exact mode against Python's codecs, on real
// text from the zh_CN message catalogs (the checks are in unicode_check.py).
TEST(RealText, Utf8AndExactModeAgreeWithPythonsCodecs) {
  if (std::system("command -v python3 >/dev/null") != 0) GTEST_SKIP() << "python3 is needed";
  check_with("unicode_check.py", "zh_sample.utf8", "yot_unicode");
}
