// The progress line of a batch under a pseudo-terminal: drawn after a second and
// cleared; never on a pipe unless asked (the checks are in progress_pty.py).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

TEST(Progress, DrawnAndClearedOnATerminalOnly) {
  if (std::system("command -v python3 >/dev/null") != 0) GTEST_SKIP() << "python3 is needed";
  const std::string command =
      "python3 '" + std::string(YOT_SOURCE_DIR) + "/tests/progress_pty.py' '" + std::string(YOT_BINARY) + "'";
  const int status = std::system(command.c_str());
  if (WIFEXITED(status) && WEXITSTATUS(status) == 3) GTEST_SKIP() << "no pseudo-terminal here";
  EXPECT_EQ(status, 0);
}
