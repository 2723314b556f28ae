#include "source/uue_decoder.h"

#include <algorithm>
#include <cstring>

#include "classify/classifier.h"
#include "common/failure.h"
#include "kernels/uu_groups.h"

namespace yot {
namespace {
constexpr int CR = 0x0D;
constexpr int LF = 0x0A;
}  // namespace

bool UueDecoder::find_data(const TextLine* text) {
  std::string begin_line, heading;
  // Our own first section carries its heading before the begin line.
  const TextLine note = [&](const std::uint8_t* line, std::size_t len) {
    if (len >= 14 && std::memcmp(line, "uuencoded file", 14) == 0) {
      heading.assign(reinterpret_cast<const char*>(line), len);
      read_rest_of_line(in_, heading);
    }
    if (text) (*text)(line, len);
  };
  if (!find_first_data_line(in_, uue_base.data(), &begin_line, &note)) {
    uue_ended_ = true;
    return false;
  }
  begin_name = begin_field(begin_line);
  file_mode = begin_mode(begin_line);
  const auto first = parse_heading(heading);
  heading_seen_ = first && first->name == begin_name && first->number == 1;
  std::uint8_t n = DEC(uue_base[0]);
  if (n == 0) {
    // A zero-count first data line ends the data like any terminator.
    after_terminator(false);
    return true;
  }
  decode_line(n);
  return true;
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

// A later section read from its start: empty lines and the heading that open
// it are passed over; the heading names the set and the number of this section.
std::uint8_t UueDecoder::first_data_line() {
  at_start_ = false;
  std::size_t len;
  while ((len = in_.read_line(uue_base.data())) > 0) {
    const std::uint8_t f = uue_base[0];
    if (f == LF || (f == CR && (len == 1 || uue_base[1] == LF))) continue;
    std::string line(reinterpret_cast<const char*>(uue_base.data()), len);
    if (read_whole(uue_base.data(), len)) read_rest_of_line(in_, line);
    if (const auto heading = parse_heading(line)) {
      begin_name = heading->name;
      section_ = heading->number;
      heading_seen_ = true;
      continue;
    }
    if (uue_valid(uue_base.data(), len)) {
      const std::uint8_t n = DEC(f);
      if (n == 0) return after_terminator(false);
      return n;
    }
  }
  return improper_end(true);
}

void UueDecoder::proper_end() {
  in_.close();
  input_closed = true;
  uue_ended_ = true;
}

std::uint8_t UueDecoder::improper_end(bool may_continue) {
  if (may_continue) {
    const std::uint8_t n = next_section();
    if (n != 0) return n;
  }
  if (!missing_section) {
    msg_ << format_message("Missing end of uuencoded file", current_input);
    missing_end = true;
  }
  uue_ended_ = true;
  return 0;
}

std::uint8_t UueDecoder::after_terminator(bool empty_line) {
  std::size_t len;
  while ((len = in_.read_line(uue_base.data())) > 0) {
    if (is_end_line(uue_base.data(), len)) {
      proper_end();
      return 0;
    }
    if (!read_whole(uue_base.data(), len)) continue;
    std::string line(reinterpret_cast<const char*>(uue_base.data()), len);
    read_rest_of_line(in_, line);
    if (!parse_heading(line)) continue;
    // The next section put into the same file goes on with the data.
    if (line != next_heading() + "\n" && line != next_heading() + "\r\n") return improper_end(false);
    ++section_;
    skip_blanks_ = true;
    return short_file();
  }
  return improper_end(empty_line);
}

std::uint8_t UueDecoder::short_file() {
  if (uue_ended_ || input_closed) return 0;
  for (;;) {
    const std::size_t len = in_.read_line(uue_base.data());
    if (len == 0) return improper_end(true);
    if (is_end_line(uue_base.data(), len)) {
      proper_end();
      return 0;
    }
    const std::uint8_t f = uue_base[0];
    const bool empty_line = f == LF || (f == CR && (len == 1 || uue_base[1] == LF));
    if (empty_line && skip_blanks_) continue;
    skip_blanks_ = false;
    if (empty_line || f == ' ' || f == 0x60) return after_terminator(empty_line);
    // In binary mode a line ends in CR LF.
    const bool valid = uue_valid(uue_base.data(), len) ||
                       (len >= 2 && uue_base[len - 2] == CR && uue_valid(uue_base.data(), len - 1));
    if (!valid) return improper_end(false);
    return DEC(f);
  }
}

// ---- whole lines -------------------------------------------------------

std::size_t UueDecoder::decode_block(std::uint8_t* out, std::size_t room) {
  if (uue_ended_ || input_closed || at_start_ || skip_blanks_) return 0;
  std::size_t avail = 0;
  const std::uint8_t* const start = in_.peek(avail);
  const std::uint8_t* const end = start + avail;
  const std::uint8_t* p = start;
  const bool text = in_.text_mode();
  std::uint8_t* q = out;
  std::uint8_t* const q_end = out + room;
  // The last line taken; uue_base gets it at the end, or as soon as a shorter
  // line follows, which leaves part of it in the buffer (a longer one covers it).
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
    if (kept != nullptr && len < kept_len) keep_line(kept, kept_len);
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
  // No next name (standard input has none, whatever it is called): the data miss their end.
  if (fs_.is_stdin(current_input) || !step_section_name(next)) return 0;
  const bool known = known_split();
  const std::uint8_t n = fs_.exists(next) ? check_in(next, next_heading()) : 0;
  if (n == 0) {
    // Only a set known to be split misses a section; other data miss their end.
    if (known) {
      msg_ << format_message("Missing next section of uuencoded file", next);
      missing_section = true;
    }
    return 0;
  }
  current_input = next;
  sections_read.push_back(next);
  ++section_;
  return n;
}

// Opens the later section `c` as the input, positioned after its first data
// line (in uue_base); returns that line's count, 0 when `c` is not the next
// section. A file that carries a section heading must carry `heading`, the
// one of our own next section; a file without one must pass the data-line
// test of a later section.
std::uint8_t UueDecoder::check_in(const std::string& c, const std::string& heading) {
  const Classification probe = Classifier(fs_).check_file(c, uue_base);
  if (probe.last_line) uue_base = *probe.last_line;
  if (probe.kind == IN_NONE || probe.kind == IN_BINARY) return 0;
  in_.close();
  if (!fs_.open_in(c, true, in_)) return 0;
  std::uint8_t* line = uue_base.data();
  std::size_t len;
  do {
    len = in_.read_line(line);
  } while (len == 1 && line[0] == LF);
  std::string first(reinterpret_cast<const char*>(line), len);
  if (len > 0 && read_whole(line, len)) read_rest_of_line(in_, first);
  if (parse_heading(first)) {
    if (heading.empty() || first != heading + "\n") return 0;
  } else {
    if (probe.kind != IN_UUE_NEXT || !in_.seek(0)) return 0;
  }
  if (!mov_uue(line, 4, in_)) return 0;
  return DEC(line[0]);
}

}  // namespace yot
