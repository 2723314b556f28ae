#include "source/uue_decoder.h"

#include <algorithm>
#include <cstring>

#include "classify/classifier.h"
#include "common/failure.h"
#include "kernels/uu_groups.h"
#include "platform/os_error.h"

namespace yot {
namespace {
constexpr int CR = 0x0D;
constexpr int LF = 0x0A;
}  // namespace

bool UueDecoder::find_data(const TextLine* text) {
  std::string begin_line, heading;
  // Our own first section carries its heading before the begin line, after
  // the header and the lines of text copied into it.
  unsigned lines = 0;
  bool header = false;
  const TextLine note = [&](const std::uint8_t* line, std::size_t len) {
    if (heading.empty() && len >= 14 && std::memcmp(line, "uuencoded file", 14) == 0) {
      heading.assign(reinterpret_cast<const char*>(line), len);
      read_rest_of_line(in_, heading);
    } else if (heading.empty() && line[len - 1] == LF) {
      if (lines == 1) header = len >= 10 && std::memcmp(line, "Here is a ", 10) == 0;
      if (lines == 2) header &= is_empty_line(line, len);
      ++lines;
    }
    if (text) (*text)(line, len);
  };
  const std::size_t len = find_first_data_line(in_, uue_base.data(), &begin_line, &note);
  if (len == 0) {
    uue_ended_ = true;
    return false;
  }
  begin_name = begin_field(begin_line);
  file_mode = begin_mode(begin_line);
  const auto first = parse_heading(heading);
  heading_seen_ = from_first_ = first && first->name == begin_name && first->number == 1;
  text_lines_ = header ? lines - 3 : lines;
  const std::uint8_t n = first_line(len);
  if (n != 0) decode_line(n);
  return true;
}

std::uint8_t UueDecoder::first_line(std::size_t len) {
  data_.restart();
  full_count_ = DEC(uue_base[0]);
  // A zero-count first data line ends the data like any terminator.
  if (data_.line(uue_base.data(), len) != DataLines::kData) return 0;
  ++lines_;
  return DEC(uue_base[0]);
}

void UueDecoder::out_three(const std::uint8_t* p, std::uint8_t len) {
  std::uint8_t c[3];
  decode_group(p, c);  // all four characters are decoded, whatever len takes
  for (std::uint8_t i = 0; i < len && i < 3; ++i) ring_.put_in(c[i]);
}

void UueDecoder::decode_line(std::uint8_t n) {
  ring_.reserve_back(kMaxCount);
  const std::uint8_t* p = uue_base.data() + 1;
  if (std::uint8_t* q = ring_.room(n)) {
    // The line fits before the end of the ring: whole groups decode in place.
    int left = n;
    for (; left >= 3; left -= 3, p += 4, q += 3) decode_group(p, q);
    ring_.added(n - left);
    if (left > 0) out_three(p, static_cast<std::uint8_t>(left));
    return;
  }
  for (int left = n; left > 0; left -= 3, p += 4) {
    out_three(p, static_cast<std::uint8_t>(std::min(left, 3)));
  }
}

bool UueDecoder::decode() {
  std::uint8_t n = at_start_ ? first_data_line() : short_file();
  if (n == 0) return false;
  decode_line(n);
  return true;
}

// A later section read from its start: its opening (empty lines, header
// lines, the heading) is passed over; the heading names the set and the
// number of this section. The first line after the opening must be data.
std::uint8_t UueDecoder::first_data_line() {
  at_start_ = false;
  SectionOpening opening;
  std::size_t len;
  while ((len = in_.read_line(uue_base.data())) > 0) {
    std::string line(reinterpret_cast<const char*>(uue_base.data()), len);
    if (read_whole(uue_base.data(), len)) read_rest_of_line(in_, line);
    switch (opening.line(uue_base.data(), len, &line)) {
      case SectionOpening::kPass:
        continue;
      case SectionOpening::kHeading: {
        const auto heading = parse_heading(line);
        begin_name = heading->name;
        section_ = heading->number;
        heading_seen_ = true;
        continue;
      }
      case SectionOpening::kData: {
        const std::uint8_t n = first_line(len);
        return n != 0 ? n : short_file();
      }
      case SectionOpening::kOther:
        return improper_end(false);
    }
  }
  return improper_end(true);
}

void UueDecoder::proper_end() {
  uue_ended_ = true;
  at_end_line_ = true;
  if (!section_whole(true)) falls_short();
}

void UueDecoder::falls_short() {
  msg_ << (cut_message.empty() ? format_message("Missing end of uuencoded file", current_input) : cut_message);
  missing_end = true;
  uue_ended_ = true;
}

std::uint8_t UueDecoder::improper_end(bool may_continue) {
  if (may_continue) {
    const std::uint8_t n = next_section();
    if (n != 0 || uue_ended_) return n;
  }
  if (!missing_section) falls_short();
  uue_ended_ = true;
  return 0;
}

std::uint8_t UueDecoder::data_end(std::size_t len, bool& go_on) {
  go_on = false;
  if (data_.end_line()) {
    proper_end();
    return 0;
  }
  if (read_whole(uue_base.data(), len)) {
    std::string line(reinterpret_cast<const char*>(uue_base.data()), len);
    read_rest_of_line(in_, line);
    if (parse_heading(line)) {
      // The next section put into the same file goes on with the data.
      if (line != next_heading() + "\n" && line != next_heading() + "\r\n") return improper_end(false);
      if (!section_whole(false)) {
        falls_short();
        return 0;
      }
      section_lines_.push_back(lines_);
      lines_ = 0;
      ++section_;
      data_.restart();
      go_on = true;
      return 0;
    }
  }
  // A posted part ends with its signature, often after an empty line: the next part may go on.
  const bool part_end = is_signature(uue_base.data(), len) || data_.after_empty();
  return improper_end(part_end && !data_.after_zero());
}

std::uint8_t UueDecoder::short_file() {
  if (uue_ended_) return 0;
  for (;;) {
    const std::size_t len = in_.read_line(uue_base.data());
    if (len == 0) return improper_end(true);
    switch (data_.line(uue_base.data(), len)) {
      case DataLines::kData:
        ++lines_;
        return DEC(uue_base[0]);
      case DataLines::kWait:
        continue;
      case DataLines::kEnd: {
        bool go_on = false;
        const std::uint8_t n = data_end(len, go_on);
        if (!go_on) return n;
        continue;
      }
    }
  }
}

// ---- whole lines -------------------------------------------------------

std::size_t UueDecoder::decode_block(std::uint8_t* out, std::size_t room) {
  if (uue_ended_ || at_start_ || !data_.in_data()) return 0;
  std::size_t avail = 0;
  const std::uint8_t* const start = in_.peek(avail);
  const std::uint8_t* const end = start + avail;
  const std::uint8_t* p = start;
  const bool text = in_.text_mode();
  std::uint8_t* q = out;
  std::uint8_t* const q_end = out + room;
  // The last line taken; uue_base gets it at the end.
  const std::uint8_t* kept = nullptr;
  std::size_t kept_len = 0;
  for (;;) {
    const unsigned n = DEC(p < end ? p[0] : 0x60);
    if (n == 0 || n > kMaxCount) break;  // a terminator, or the end of the buffer
    if (end - p >= 3 && is_end_line(p, 3)) break;  // "end" is never data
    const std::size_t groups = (n + 2) / 3;
    const std::size_t len = 1 + 4 * groups + 1;  // with the line feed
    const auto left = static_cast<std::size_t>(end - p);
    if (left < len) break;
    std::size_t raw = len;  // the bytes of the line in the buffer
    if (p[len - 1] != LF) {
      // In text mode the reader drops the CR of a CR LF.
      if (!text || left < len + 1 || p[len - 1] != CR || p[len] != LF) break;
      raw = len + 1;
    }
    if (static_cast<std::size_t>(q_end - q) < 3 * groups + 1) break;
    if (!kernels::decode_groups(p + 1, groups, q)) break;
    q += n;
    ++lines_;
    kept = p;
    kept_len = len;
    p += raw;
  }
  if (kept == nullptr) return 0;
  keep_line(kept, kept_len);
  in_.skip(static_cast<std::size_t>(p - start));
  return static_cast<std::size_t>(q - out);
}

void UueDecoder::keep_line(const std::uint8_t* line, std::size_t len) {
  std::memcpy(uue_base.data(), line, len - 1);
  uue_base[len - 1] = LF;  // where a CR LF line has its CR
  uue_base[len] = 0;
}

// ---- sections ----------------------------------------------------------

std::string UueDecoder::next_heading() const {
  return begin_name.empty() ? std::string() : section_heading(begin_name, section_ + 1, ':');
}

std::uint8_t UueDecoder::next_section() {
  std::string next = current_input;
  // No next name (standard input has none, whatever it is called, nor an input made of
  // pieces of others): the data miss their end.
  if (fs_.is_stdin(current_input) || fs_.is_made(current_input) || !step_section_name(next)) return 0;
  const bool known = known_split();
  // After a zero-count line only the "end" can follow, in the next piece of a cut file.
  const bool after_zero = data_.after_zero();
  // Other tools number their parts in decimal: "r.009" goes on in "r.010", not "r.00a".
  if (std::string decimal = current_input; !fs_.exists(next) && step_part_number(decimal) && fs_.exists(decimal)) {
    next = decimal;
  }
  const Next found = fs_.exists(next) ? check_in(next, next_heading()) : Next::kNone;
  if (found == Next::kNone || (after_zero && found != Next::kEnd)) {
    // Only a set known to be split misses a section; other data miss their end.
    if (known) {
      msg_ << format_message("Missing next section of uuencoded file", next);
      missing_section = true;
    }
    return 0;
  }
  if (!section_whole(false)) {
    falls_short();
    return 0;
  }
  section_lines_.push_back(lines_);
  lines_ = 0;
  current_input = next;
  sections_read.push_back(next);
  ++section_;
  if (found == Next::kEnd) {
    proper_end();
    return 0;
  }
  data_.restart();
  if (data_.line(uue_base.data(), first_len_) != DataLines::kData) return short_file();
  ++lines_;
  return DEC(uue_base[0]);
}

// Opens the later section `c` as the input, positioned after its first data
// line (in uue_base), or after its "end" when it holds nothing else. A file
// that carries a section heading must carry `heading`, the one of our own
// next section; a file without one must pass the test of a later section
// that goes on with these data.
UueDecoder::Next UueDecoder::check_in(const std::string& c, const std::string& heading) {
  const Classification probe = Classifier(fs_, true, uue_size_).check_file(c, full_count_);
  if (probe.read_error != 0) throw Failure{format_message("Fail to read file", c), 1, reason_line(c, probe.read_error)};
  if (probe.kind != IN_UUE_NEXT) return Next::kNone;
  in_.close();
  if (!fs_.open_in(c, true, in_)) return Next::kNone;
  SectionOpening opening;
  bool has_heading = false;
  std::size_t len;
  while ((len = in_.read_line(uue_base.data())) > 0) {
    std::string line(reinterpret_cast<const char*>(uue_base.data()), len);
    if (read_whole(uue_base.data(), len)) read_rest_of_line(in_, line);
    switch (opening.line(uue_base.data(), len, &line)) {
      case SectionOpening::kPass:
        continue;
      case SectionOpening::kHeading:
        if (heading.empty() || line != heading + "\n") return Next::kNone;
        has_heading = true;
        continue;
      case SectionOpening::kData:
        all_ours_ &= has_heading;
        first_len_ = len;
        return Next::kData;
      case SectionOpening::kOther:
        all_ours_ &= has_heading;
        return is_end_line(uue_base.data(), len) ? Next::kEnd : Next::kNone;
    }
  }
  return Next::kNone;
}

bool UueDecoder::section_whole(bool last) {
  if (!heading_seen_ || !all_ours_) return true;
  // The first section read holds the count of the later ones only when it is not the set's first.
  const std::size_t first_middle = from_first_ ? 1 : 0;
  if (last) {
    if (section_lines_.empty()) return true;  // a set of one section
    unsigned middle;
    if (section_lines_.size() > first_middle) {
      middle = section_lines_[first_middle];
    } else if (section_lines_[0] > 2) {
      middle = section_lines_[0] + text_lines_ - 2;  // the first section held the section length less its text lines
    } else {
      return true;  // a section length of 2 or less gives the second section the rest
    }
    return lines_ >= 1 && lines_ <= middle + 1;
  }
  // The writer closes a section with two empty lines.
  if (data_.after_zero() || data_.empties() < 2) return false;
  if (section_lines_.size() < first_middle) return true;  // the first section: judged by the next
  if (section_lines_.size() == first_middle) {
    if (!from_first_) return true;
    // The first middle section gives the length: the first holds it plus 2, less its text lines, and at least 2.
    const long first = static_cast<long>(lines_) + 2 - static_cast<long>(text_lines_);
    return section_lines_[0] == static_cast<unsigned>(std::max(first, 2L));
  }
  return lines_ == section_lines_[first_middle];
}

}  // namespace yot
