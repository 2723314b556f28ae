#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "driver/program.h"

int main(int argc, char** argv) {
  // A closed pipe is a write error that the run reports, not a signal that ends it.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  yot::Program program(std::cout, std::cerr);
  return program.main(args, std::getenv("YOT_SETTINGS"));
}
