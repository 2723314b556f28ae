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
  std::string begin_line;
  if (!find_first_data_line(in_, uue_base.data(), &begin_line, text)) {
    uue_ended_ = true;
    return false;
  }
  begin_name = begin_word(reinterpret_cast<const std::uint8_t*>(begin_line.data()), begin_line.size());
  std::uint8_t n = DEC(uue_base[0]);
  if (n == 0) {
    // A zero-count first data line ends the data like any terminator.
    skip_to_end();
    uue_ended_ = true;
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
  std::uint8_t n = short_file();
  if (n == 0) return false;
  decode_line(n);
  return true;
}

std::uint8_t UueDecoder::end_of_data(bool may_continue) {
  if (may_continue) {
    std::uint8_t n = next_section();
    if (n != 0) return n;
  }
  uue_ended_ = true;
  return 0;
}

void UueDecoder::skip_to_end() {
  std::size_t n;
  while ((n = in_.read_line(uue_base.data())) > 0) {
    if (is_end_line(uue_base.data(), n)) {
      in_.close();
      input_closed = true;
      break;
    }
  }
}

std::uint8_t UueDecoder::short_file() {
  if (uue_ended_ || input_closed) return 0;
  std::size_t len = in_.read_line(uue_base.data());
  if (len == 0) return end_of_data(!last_line_end_);
  last_line_end_ = is_end_line(uue_base.data(), len);
  std::uint8_t f = uue_base[0];
  bool empty_line = f == LF || f == CR;
  if (empty_line || f == ' ' || f == 0x60 || DEC(f) > kMaxCount) {
    skip_to_end();
    // An empty line without an "end" after it may be a section boundary.
    return end_of_data(empty_line && !input_closed);
  }
  return DEC(f);
}

// ---- whole lines -------------------------------------------------------

std::size_t UueDecoder::decode_block(std::uint8_t* out, std::size_t room) {
  if (uue_ended_ || input_closed) return 0;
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
  last_line_end_ = is_end_line(kept, kept_len);
  in_.skip(static_cast<std::size_t>(p - start));
  return static_cast<std::size_t>(q - out);
}

void UueDecoder::keep_line(const std::uint8_t* line, std::size_t len) {
  std::memcpy(uue_base.data(), line, len - 1);
  uue_base[len - 1] = LF;  // where a CR LF line has its CR
  uue_base[len] = 0;
}

// ---- sections ----------------------------------------------------------

std::uint8_t UueDecoder::next_section() {
  std::string next = current_input;
  // A name that cannot be stepped has no further sections: the data just
  // ends. Standard input has no name to step, whatever it is called.
  if (fs_.is_stdin(current_input) || !step_section_name(next)) return 0;
  // Our own writer heads each further section so, even one too short for the
  // data-line test. The first file is section 1; each one read since counts one more.
  std::string heading;
  if (!begin_name.empty()) heading = section_heading(begin_name, sections_read.size() + 2, ':');
  std::uint8_t n = fs_.exists(next) ? check_in(next, heading) : 0;
  if (n == 0) {
    msg_ << format_message("Missing next section of uuencoded file", next);
    missing_section = true;
    return 0;
  }
  current_input = next;
  sections_read.push_back(next);
  return n;
}

// Opens the later section `c` as the input, positioned after its first data
// line (in uue_base); returns that line's count, 0 when `c` is not a later
// section. `heading` is the section heading that our own writer puts on it,
// accepted when the data-line test cannot tell.
std::uint8_t UueDecoder::check_in(const std::string& c, const std::string& heading) {
  const Classification probe = Classifier(fs_).check_file(c);
  if (probe.last_line) uue_base = *probe.last_line;
  const std::uint8_t kind = probe.kind;
  bool by_heading = kind != IN_UUE_NEXT;
  if (by_heading && (heading.empty() || kind == IN_NONE || kind == IN_BINARY)) return 0;
  in_.close();
  if (!fs_.open_in(c, true, in_)) return 0;
  std::uint8_t* line = uue_base.data();
  if (by_heading) {
    // Our own section heading, as the first line that is not blank.
    std::size_t len;
    do {
      len = in_.read_line(line);
    } while (len == 1 && line[0] == LF);
    std::string first(reinterpret_cast<const char*>(line), len);
    if (len == 0 || first != heading + "\n") return 0;
  }
  if (!mov_uue(line, 4, in_)) return 0;
  return DEC(line[0]);
}

}  // namespace yot
