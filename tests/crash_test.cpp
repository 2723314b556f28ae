// Runs ended at random points by SIGKILL and SIGTERM leave every output old
// or complete, and no temporary file (the runs are in crash_consistency.py).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(Interrupted, RunsLeaveOldOrCompleteOutputsAndNoTemporary) {
  if (std::system("command -v python3 >/dev/null") != 0) GTEST_SKIP() << "python3 is needed";
  const std::string command = "python3 '" + std::string(YOT_SOURCE_DIR) + "/tests/crash_consistency.py' '" +
                              YOT_BINARY + "' --runs 120";
  EXPECT_EQ(std::system(command.c_str()), 0);
}
