// The uuencoded input form: data lines decoded into the ring, a line at a
// time, up to the end of the data; a set split into section files is read
// on from one file to the next.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "formats/uue_format.h"
#include "platform/file_system.h"
#include "platform/in_stream.h"
#include "source/input_form.h"
#include "source/ring.h"

namespace yot {

class UueDecoder final : public InputForm {
 public:
  // `in` is the run's input, the file `name`; further sections are opened
  // through `fs` and missing ones reported on `msg`.
  UueDecoder(InStream& in, Ring& ring, FileSystem& fs, std::ostream& msg, const std::string& name)
      : current_input(name), in_(in), ring_(ring), fs_(fs), msg_(msg) {}

  bool decode() override;
  std::size_t decode_block(std::uint8_t* out, std::size_t room) override;

  // Positions the input on its first data line (after a begin line) and
  // decodes that line into the ring; every line before it that is text goes
  // to `text` when given. False when there is no data.
  bool find_data(const TextLine* text);

  // Reads the next line; the byte count of a data line, or 0 when the data has ended.
  std::uint8_t short_file();
  // Decodes one group and puts its first `len` bytes (at most 3) into the ring.
  void out_three(const std::uint8_t* p, std::uint8_t len);
  // Decodes the line in uue_base, of count n, into the ring.
  void decode_line(std::uint8_t n);

  // The line buffer: the last line read, the rest of longer lines behind it.
  Line uue_base{};
  // The section file being read, the name on the begin line (which the
  // headings of our own sections repeat), and the later sections read.
  std::string current_input;
  std::string begin_name;
  std::vector<std::string> sections_read;
  // The permission bits that the begin line asks for, when they are octal.
  std::optional<unsigned> file_mode;
  // A next section was due and could not be read.
  bool missing_section = false;
  // The decoder met the "end" line and closed the input.
  bool input_closed = false;

 private:
  // A terminator was met: skips to the "end" line and closes the input there.
  void skip_to_end();
  std::uint8_t end_of_data(bool may_continue);
  // Continues the data with the next section file; the count of its first
  // data line (in uue_base), or 0 when there is none.
  std::uint8_t next_section();
  std::uint8_t check_in(const std::string& c, const std::string& heading);
  // Leaves uue_base as read_line leaves it after this line.
  void keep_line(const std::uint8_t* line, std::size_t len);

  InStream& in_;
  Ring& ring_;
  FileSystem& fs_;
  std::ostream& msg_;
  bool uue_ended_ = false;
  bool last_line_end_ = false;  // the last line read began with "end"
};

}  // namespace yot
