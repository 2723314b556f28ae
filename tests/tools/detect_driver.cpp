// What `yot --detect [--json] NAME...` prints, for trying the detection
// unit (and tests/detect_matrix.py) before the option is wired into yot:
// one line per input on standard output, the settings from YOT_SETTINGS.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/settings.h"
#include "driver/detect.h"
#include "platform/file_system.h"

int main(int argc, char** argv) {
  bool json = false;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--detect") continue;
    if (arg == "--json") {
      json = true;
    } else {
      names.push_back(arg);
    }
  }
  yot::Settings settings;
  if (const char* text = std::getenv("YOT_SETTINGS")) {
    if (auto bad = yot::parse_settings(text, settings)) {
      std::cerr << "Bad setting in YOT_SETTINGS: " << yot::shown(*bad) << ".\n";
      return 1;
    }
  }
  for (const std::string& name : names) {
    const yot::Detection d = yot::detect(yot::FileSystem::real(), name, settings);
    std::cout << (json ? yot::detection_json(name, d) : yot::detection_line(name, d));
  }
  return std::cout.flush() ? 0 : 1;
}
