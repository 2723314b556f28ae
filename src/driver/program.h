// The program driver: command line, banner and usage, classification and
// output naming; the conversion run itself is driver/run.h. One Program
// object holds every piece of state of a process with its start-up values,
// so each test starts clean.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "classify/classifier.h"
#include "common/codes.h"
#include "common/settings.h"
#include "platform/file_system.h"
#include "platform/in_stream.h"

namespace yot {

class Program {
 public:
  explicit Program(std::ostream& msg, FileSystem& fs = FileSystem::real()) : msg_(msg), fs_(fs) {}

  // The whole program: `args` are the arguments after the program name,
  // `settings_text` the value of YOT_SETTINGS (null when unset). Returns the
  // exit status.
  int main(const std::vector<std::string>& args, const char* settings_text);

  // Fills `true_name` (the 8.3 form) from the last component of `c`; when
  // `b` is set, also ends `c` where that component's extension begins.
  static void true_it(std::string& c, int b, std::string& true_name);
  void help_out();

  // Tests may set stream buffer sizes (tiny ones exercise every refill).
  std::size_t in_buffer = InStream::kDefaultBuffer;

 private:
  int run_main(const std::vector<std::string>& args, const char* settings_text);
  void banner();
  void classify();
  void derive_out_name();

  std::ostream& msg_;
  FileSystem& fs_;
  Settings settings_;
  std::uint8_t in_state = IN_GB;
  std::uint8_t state = OUT_HZ_ASCII;
  Classification found_;  // what classification found beyond the kind

  std::string in_name;
  std::string out_name;
  std::string true_name;
};

}  // namespace yot
