// One conversion run: open, header, the text before uuencoded data, the
// preamble of uuencoded output, the loop that the output mode selects, the
// trailer, close. The input kind and the output mode are settled before;
// their table rows choose everything.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

#include "classify/classifier.h"
#include "common/modes.h"
#include "common/run_report.h"
#include "common/settings.h"
#include "platform/file_system.h"

namespace yot {

class UueDecoder;
class Writers;

// What the header of a run's output says after "Here is a ": "7-bit HZ file
// converted from GBK file"; "" when it has none (a decoded file, the exact conversion).
std::string header_phrase(const OutputMode& mode, const InputKind& kind, const Classification& found,
                          const Settings& settings);

class Run {
 public:
  Run(const Settings& settings, FileSystem& fs, std::ostream& msg, std::size_t in_buffer,
      RunReport* report = nullptr)
      : settings_(settings), fs_(fs), msg_(msg), in_buffer_(in_buffer), report_(report) {}

  // What data that end without their end say, when not "Missing end of uuencoded file".
  std::string cut_message;

  // Converts the file `a` into the file `b` (`how` says whether the name
  // was typed); `true_name` is what a begin line carries, `found` what
  // classification found. Returns the exit status; a failure that ends the
  // program is thrown.
  int treat_all(const std::string& a, const std::string& b, OutName how, std::uint8_t in_state,
                std::uint8_t state, const std::string& true_name, const Classification& found);

 private:
  int close_sections(Writers& out, const std::string& b, const UueDecoder* uue);
  unsigned long line_of_text(const std::string& a, std::uint8_t in_state, std::uint8_t state,
                             const Classification& found, std::uint64_t taken);
  unsigned long line_of_file(const std::string& a, std::int64_t at, bool ended);
  int put_in_place(Writers& out, const std::string& b, bool replaces, int status);
  void remove_older_sections(const std::string& last, const std::string& first);

  const Settings& settings_;
  FileSystem& fs_;
  std::ostream& msg_;
  std::size_t in_buffer_;
  RunReport* report_;
};

}  // namespace yot
