// The uuencoded input form: data lines decoded into the ring, a line at a
// time, up to the end of the data; a set split into section files is read
// on from one file to the next. Empty lines between data lines are passed
// over. The data end properly at a line "end", directly or after a
// zero-count line; a section heading goes on with the data (sections put
// into one file). Data that end at the end of the file, or at any other
// line, are reported unless the next section goes on with them.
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
  // through `fs` and missing ones reported on `msg`. `uue_size` is the count
  // of our own full lines (a later section of another tool's may have it).
  UueDecoder(InStream& in, Ring& ring, FileSystem& fs, std::ostream& msg, const std::string& name,
             std::uint8_t uue_size = 57)
      : current_input(name), in_(in), ring_(ring), fs_(fs), msg_(msg), uue_size_(uue_size) {}

  bool decode() override;
  std::size_t decode_block(std::uint8_t* out, std::size_t room) override;

  // Positions the input on its first data line (after a begin line) and
  // decodes that line into the ring; every line before it that is text goes
  // to `text` when given. False when there is no data.
  bool find_data(const TextLine* text);
  // The input is a later section read from its start: its opening (empty
  // lines, header lines and its heading) is passed over, and the heading
  // says which sections follow it.
  void start_at_section() { at_start_ = true; }

  // Reads the next line; the byte count of a data line, or 0 when the data has ended.
  std::uint8_t short_file();
  // Decodes one group and puts its first `len` bytes (at most 3) into the ring.
  void out_three(const std::uint8_t* p, std::uint8_t len);
  // Decodes the line in uue_base, of count n, into the ring.
  void decode_line(std::uint8_t n);

  // The line buffer: the last line read.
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
  // The data ended without their end, and no next section went on with them.
  bool missing_end = false;
  // What is said then, when not "Missing end of uuencoded file" (the data of a
  // set joined by part numbers end where a part is missing).
  std::string cut_message;
  // The data ended at their line "end": the input stands after it.
  bool ended_at_end_line() const { return at_end_line_; }

 private:
  std::uint8_t first_data_line();
  // The data ended at the line in uue_base: at "end", at a section heading
  // (the next section put into the same file goes on with them: `go_on`), or
  // at any other line.
  std::uint8_t data_end(std::size_t len, bool& go_on);
  // Data that end improperly: the next section may go on with them (after
  // the end of the file or an empty line), else the end is reported missing.
  std::uint8_t improper_end(bool may_continue);
  void proper_end();
  // The data of a section fell short of what the writer puts there.
  void falls_short();
  // Continues the data with the next section file; the count of its first
  // data line (in uue_base), or 0 when there is none.
  std::uint8_t next_section();
  enum class Next { kNone, kData, kEnd };
  Next check_in(const std::string& c, const std::string& heading);
  // The heading that the next section of a set of ours carries.
  std::string next_heading() const;
  bool known_split() const { return heading_seen_ || !sections_read.empty(); }
  // A section of our own set that another section follows ends with the two
  // empty lines the writer puts after it, and holds as many data lines as
  // the writer puts in it; the last one, at most one more than the others.
  bool section_whole(bool last);
  // The data line in uue_base (of `len` characters) starts the data.
  std::uint8_t first_line(std::size_t len);
  // Leaves uue_base as read_line leaves it after this line.
  void keep_line(const std::uint8_t* line, std::size_t len);

  InStream& in_;
  Ring& ring_;
  FileSystem& fs_;
  std::ostream& msg_;
  std::uint8_t uue_size_;
  DataLines data_;
  bool uue_ended_ = false;
  bool at_end_line_ = false;
  bool at_start_ = false;      // a later section not yet positioned on its data
  bool heading_seen_ = false;  // the data are known to be one section of a set of ours
  bool all_ours_ = true;       // every section read so far carried our heading
  bool from_first_ = false;    // the first section of the set was read first
  unsigned section_ = 1;       // the number of the section being read
  unsigned full_count_ = 0;    // the count of the first data line: the data's full lines
  unsigned lines_ = 0;         // the data lines of the section being read
  std::size_t first_len_ = 0;  // the length of the first data line of a next section
  unsigned text_lines_ = 0;    // the lines of text that the first section holds before its heading
  std::vector<unsigned> section_lines_;  // the data lines of each section read before this one
};

}  // namespace yot
