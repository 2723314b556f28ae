// Real mixed Chinese/ASCII text against the peers: Python's hz and gb2312
// codecs and GNU uuencode/uudecode (the checks are in realtext_check.py).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(RealText, PeersAgree) {
  if (std::system("command -v python3 >/dev/null && command -v uudecode >/dev/null") != 0) {
    GTEST_SKIP() << "python3 and sharutils are needed";
  }
  std::string dir = std::string(YOT_SOURCE_DIR) + "/tests";
  std::string work = ::testing::TempDir() + "yot_realtext";
  std::string command = "python3 '" + dir + "/realtext_check.py' '" + YOT_BINARY + "' '" + dir +
                        "/data/sample_gb.txt' '" + work + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::system(("rm -rf '" + work + "'").c_str());
}
