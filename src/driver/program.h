// The program driver: command line, banner and usage, output naming, and the
// conversion run. One Program object holds every piece of state of a process
// with its start-up values, so each test starts clean.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "classify/classifier.h"
#include "common/settings.h"
#include "convert/converter.h"
#include "output/writers.h"
#include "platform/file_system.h"
#include "source/char_source.h"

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
  void treat_all(const std::string& a, const std::string& b);
  void write_header();
  void find_first_data_line();
  void write_preamble();
  void run_loop();
  void write_trailer();
  std::uint8_t next_section();

  std::ostream& msg_;
  FileSystem& fs_;
  Settings settings_;
  CharSource src_{settings_};
  Writers out_{settings_, fs_};
  Classifier cls_{src_.uue_base, out_.state, fs_};

  std::string in_name;
  std::string out_name;
  std::string true_name;
  std::string current_input_;  // the section file being decoded
  std::string begin_name_;     // the name on the begin line, which section headings repeat
  std::vector<std::string> sections_read_;  // later section files read by this run
  int status_ = 0;
};

}  // namespace yot
