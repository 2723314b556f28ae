// The uuencoded-file format, in one place: the character code, data lines
// and their rule, the begin line, the "table" block, the section heading and
// section names, and the search for the first data line. Classification,
// the decoder, the writer and the run all use it.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "kernels/uu_chars.h"
#include "platform/in_stream.h"

namespace yot {

// One line as read_line hands it over: at most 99 characters and a terminator.
using Line = std::array<std::uint8_t, 100>;

// The four characters of the group of 3 bytes at p, into c.
void out_four(const std::uint8_t* p, std::uint8_t* c);

// The data-line rule for a line of `len` characters (its line end counted).
inline bool uue_valid(const std::uint8_t* line, std::size_t len) {
  if (len < 2) return false;
  const std::size_t count = DEC(line[0]);
  const std::size_t chars = len - 2;
  // Groups packed 4 characters for 3 bytes, a remainder dropped; or complete
  // groups with the last one filled out, as encoders write short last lines.
  return count == 3 * chars / 4 || chars == 4 * ((count + 2) / 3);
}
// The same rule for a line that ends in CR LF (read in binary mode), the CR
// counted as a character or not.
inline bool data_line(const std::uint8_t* line, std::size_t len) {
  return uue_valid(line, len) ||
         (len >= 2 && line[len - 2] == 0x0D && line[len - 1] == 0x0A && uue_valid(line, len - 1));
}
// A line that holds nothing but its line end (LF, CR LF, or a CR standing for it).
constexpr bool is_empty_line(const std::uint8_t* line, std::size_t len) {
  return (len == 1 && (line[0] == 0x0A || line[0] == 0x0D)) ||
         (len == 2 && line[0] == 0x0D && line[1] == 0x0A);
}
// The characters of a line before its line end are all ones that uuencoders
// write (0x20 to 0x60): no letter of a word, no byte of a hanzi.
bool uu_chars(const std::uint8_t* line, std::size_t len);
// "begin " opens a begin line; its mode and name follow.
[[gnu::always_inline]] inline bool is_begin(const std::uint8_t* line, std::size_t len) {
  return len >= 6 && line[0] == 'b' && std::memcmp(line, "begin ", 6) == 0;
}
// "-- " alone: the signature of a mail or a news post follows.
constexpr bool is_signature(const std::uint8_t* line, std::size_t len) {
  return len >= 3 && line[0] == '-' && line[1] == '-' && line[2] == ' ' &&
         (len == 3 || is_empty_line(line + 3, len - 3));
}
// A line that begins with "end" closes the data.
constexpr bool is_end_line(const std::uint8_t* line, std::size_t len) {
  return len >= 3 && line[0] == 'e' && line[1] == 'n' && line[2] == 'd';
}

// Where the data go on after a data line, one line at a time. An empty line
// is passed over when the next line that is not empty is a data line; a
// zero-count line is a terminator, after which only empty lines may come
// before what ends the data. Any other line ends the data, and so does the
// end of the file: properly at a line "end" (or a section heading, which
// the reader judges: it alone has the whole line), improperly otherwise.
class DataLines {
 public:
  enum Verdict { kData, kWait, kEnd };
  Verdict line(const std::uint8_t* p, std::size_t len) {
    if (is_empty_line(p, len)) {
      if (state_ == State::kIn) state_ = State::kAfterEmpty;
      ++empties_;
      return kWait;
    }
    if (state_ != State::kAfterZero && data_line(p, len)) {
      if (DEC(p[0]) == 0) {
        state_ = State::kAfterZero;
        return kWait;
      }
      state_ = State::kIn;
      empties_ = 0;
      return kData;
    }
    end_line_ = is_end_line(p, len);
    return kEnd;
  }
  // The data go on with a data line: a new section's, or the first of all.
  void restart() { *this = DataLines(); }
  // The last line was a data line: the next one may be one too.
  bool in_data() const { return state_ == State::kIn && empties_ == 0; }
  // What stood between the last data line and the line that ended the data
  // (or the end of the file).
  bool after_zero() const { return state_ == State::kAfterZero; }
  bool after_empty() const { return empties_ > 0; }
  unsigned empties() const { return empties_; }
  // The line that ended the data was "end".
  bool end_line() const { return end_line_; }

 private:
  enum class State { kIn, kAfterEmpty, kAfterZero };
  State state_ = State::kIn;
  unsigned empties_ = 0;
  bool end_line_ = false;
};

// The opening of a later section, before its first data line: empty lines,
// one block of header lines (mail or news headers, "Name: value" up to an
// empty line, or uuenview's "_=_ " lines), and the heading of a section of
// ours ("uuencoded file..., section N:") with its empty lines.
class SectionOpening {
 public:
  enum Result { kPass, kHeading, kData, kOther };
  // `whole` is the whole line when it is longer than `line` (a heading).
  Result line(const std::uint8_t* p, std::size_t len, const std::string* whole = nullptr);
  bool heading_seen() const { return heading_; }
  // The name that the heading gives.
  const std::string& heading_name() const { return heading_name_; }

 private:
  enum class Block { kNone, kMail, kUuenview };
  std::string heading_name_;
  Block in_block_ = Block::kNone;
  bool mail_ = false, uuenview_ = false, heading_ = false;
  bool first_ = true;
};
// base64 blocks, as GNU uuencode -m writes them: a line "begin-base64 MODE
// NAME", lines of the RFC 4648 alphabet ("=" pads the end of the data), and
// the line "====".
inline constexpr std::array<std::uint8_t, 256> kBase64 = [] {
  std::array<std::uint8_t, 256> t{};
  for (auto& v : t) v = 0xFF;
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int i = 0; i < 64; ++i) t[static_cast<std::uint8_t>(alphabet[i])] = static_cast<std::uint8_t>(i);
  return t;
}();
bool is_begin_base64(const std::uint8_t* line, std::size_t len);
// A line of base64 characters, "=" only at its end.
bool base64_line(const std::uint8_t* line, std::size_t len);
bool is_base64_end(const std::uint8_t* line, std::size_t len);
// Reads lines up to the first begin-base64 line that a base64 line follows;
// true when found, the stream then standing at that line and `begin_line`
// holding the begin line.
bool find_base64(InStream& a, std::string* begin_line);

// Lines read whole, whatever their length (their first 99 characters are the
// line that the tests see): begin lines and section headings.
bool read_whole(const std::uint8_t* line, std::size_t len);
// The rest of a line of which `line` holds the first 99 characters, appended
// to `whole` (up to kWholeLine characters are kept).
void read_rest_of_line(InStream& a, std::string& whole);
inline constexpr std::size_t kWholeLine = 4096;

// The name field of a begin line: what follows "begin", the mode and the
// blanks and tabs after each, without the line end.
std::string begin_field(const std::string& line);
// The mode of a begin line when it is octal digits.
std::optional<unsigned> begin_mode(const std::string& line);
// The file that a begin line's name field names: without trailing blanks and
// directory parts; nothing for ".", "..", "-" (standard output to others),
// an empty name or one that holds a control byte.
std::optional<std::string> begin_file_name(const std::string& field);

// The "table" block of a uuencoded file and the two alphabet lines: 0x60 and 0x21-0x3F, then 0x40-0x5F.
inline constexpr const char* table_uu = "table";
inline constexpr const char* uu_tab1 = "`!\"#$%&'()*+,-./0123456789:;<=>?";
inline constexpr const char* uu_tab2 = "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_";
// What follows the last data line: a zero-count line and "end".
inline constexpr std::uint8_t kClosing[8] = {0x60, 0x0D, 0x0A, 'e', 'n', 'd', 0x0D, 0x0A};

// The heading of section `number` of the file `name`: "uuencoded file" and
// the name, ", section " and one character ("0" plus the number), then `end`
// ("." on the first section, ":" on the later ones).
std::string section_heading(const std::string& name, unsigned number, char end);

// A section heading line ("uuencoded file", a name, ", section ", one
// character, ":" or "."), and what it holds.
struct Heading {
  std::string name;
  unsigned number = 0;
  char end = ':';  // "." on a first section, ":" on a later one
};
std::optional<Heading> parse_heading(const std::string& line);
// A file that begins as a later section of a set of ours: an empty line and
// its heading (its first kWholeLine + 32 bytes are enough to tell).
bool holds_old_section(const std::string& head);

// Steps the last character of a section name ('9' to 'a', others to the
// next code); false when that character is not a digit or hexadecimal letter.
bool step_section_name(std::string& name);
// Steps a decimal part number at the end of a name as other tools number
// their parts ("r.009" to "r.010"), its width kept; false when the name does
// not end in a digit or the number would outgrow its width.
bool step_part_number(std::string& name);

// The search for the data: the first begin line that a data line follows.
// A line after a begin line that is not a data line is examined again, as a
// begin line like any other.
class BeginSearch {
 public:
  enum Result { kOther, kBegin, kData };
  // What the line is to the search: the data line it looks for, a begin line
  // (the next line may be the data), or any other line.
  [[gnu::always_inline]] Result line(const std::uint8_t* p, std::size_t len) {
    if (after_begin_) {
      after_begin_ = false;
      if (uue_valid(p, len)) return kData;
    }
    after_begin_ = is_begin(p, len);
    return after_begin_ ? kBegin : kOther;
  }
  // True when a line that is no begin line is only another line to the search.
  bool waiting() const { return !after_begin_; }

 private:
  bool after_begin_ = false;
};

// A line of text before the data, handed over as read (its line feed last
// when it has one).
using TextLine = std::function<void(const std::uint8_t*, std::size_t)>;

// Reads lines into `c` up to the first data line after a begin line; its
// length when found (0 when not), `c` then holding it and `begin_line` the
// begin line. With `text`, every other line goes there, but for a "table"
// block with its two alphabet lines, which is dropped.
std::size_t find_first_data_line(InStream& a, std::uint8_t* c, std::string* begin_line, const TextLine* text);

// Reads lines into `c` up to the line that mode `b` looks for (3: the data
// line after a begin line; 4: the first data line); true when found.
bool mov_uue(std::uint8_t* c, int b, InStream& a, std::string* begin_line = nullptr);

}  // namespace yot
