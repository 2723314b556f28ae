#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "driver/program.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  yot::Program program(std::cout);
  return program.main(args, std::getenv("YOT_SETTINGS"));
}
