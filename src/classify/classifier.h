// Input classification: what kind of file is this? Also the data-line rule
// of uuencoded input and the positioning of a stream on its data lines.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "common/codes.h"
#include "platform/file_system.h"
#include "platform/in_stream.h"
#include "source/char_source.h"

namespace yot {

class Classifier {
 public:
  // `uue_base` is the shared uuencoded line buffer, `state` the output mode
  // that a uuencoded binary switches to OUT_UUDECODE.
  Classifier(CharSource::Line& uue_base, std::uint8_t& state, FileSystem& fs = FileSystem::real())
      : uue_base_(uue_base), state_(state), fs_(fs) {}

  // The input kind of file `c`, from one read of it: the binary test
  // (check_bin), the line test (uue_state) with, for a begin line, the test of
  // the decoded data (check_uubin, which leaves its last line in uue_base),
  // then the HZ scan.
  std::uint8_t check_file(const std::string& c);

  // The data-line rule for a line of `len` characters (its line end counted).
  static bool uue_valid(const std::uint8_t* line, std::size_t len);
  static bool is_begin(const std::uint8_t* line, std::size_t len);
  // Reads lines into `c` up to the line that mode `b` looks for (3: the data
  // line after a begin line; 4: the first data line); true when found.
  static bool mov_uue(std::uint8_t* c, int b, InStream& a, std::string* begin_line = nullptr);
  // The file name on the begin line of `in_name` (its last component only).
  std::optional<std::string> get_name(const std::string& in_name, std::string* message);
  // Opens the later section `c` as the input of `src`, positioned after its
  // first data line (in uue_base); returns that line's count, 0 when `c` is
  // not a later section. `heading` is the section heading that our own
  // writer puts on it, accepted when the data-line test cannot tell.
  std::uint8_t check_in(const std::string& c, CharSource& src, const std::string& heading = {});

 private:
  CharSource::Line& uue_base_;
  std::uint8_t& state_;
  FileSystem& fs_;
};

// The third word of a begin line ("begin", the mode, the name), or "".
std::string begin_word(const std::uint8_t* line, std::size_t len);

// Splits a name into its directory part (with the separator) and its last
// component; both "/" and "\\" separate directories.
std::size_t name_position(const std::string& path);

}  // namespace yot
