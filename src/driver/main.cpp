#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "driver/program.h"
#include "platform/temp_files.h"

int main(int argc, char** argv) {
  // A closed pipe or a file-size limit is a write error that the run
  // reports, not a signal that ends it; other signals remove the temporaries first.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  yot::remove_temporaries_on_signals();
  std::vector<std::string> args(argv + 1, argv + argc);
  yot::Program program(std::cout, std::cerr);
  return program.main(args, std::getenv("YOT_SETTINGS"));
}
