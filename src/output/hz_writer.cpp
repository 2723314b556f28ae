/*
 * Fills one line buffer with HZ text, ending a line through out_line, which sends it out and sets
 * line_count back to 0. The slow functions take the cases the inline ones decline: tildes, span
 * openings and full lines.
 */
#include "output/hz_writer.h"

#include <cstring>

namespace yot {

void HzWriter::out_line(int flag) {
  while (line_count > 0 && buf[line_count - 1] == ' ') --line_count;
  // The mark comes after the trimming, as a '~' at the end would shield the spaces.
  if (settings_.old != 0 && flag != 0) append('~');
  append(0x0D);
  append(0x0A);
  write_buf();
}

void HzWriter::out_one_hz_slow(std::uint8_t c) {
  const std::size_t line_size = settings_.line_size;
  if (c == '~' && !span_) {
    // A literal tilde of ASCII text is "~~", the two on one line.
    if (line_count + 2 > line_size) out_line(1);
    append('~');
    append('~');
    return;
  }
  if (line_count + 1 > line_size) out_line(1);
  append(c);
}

void HzWriter::out_hz_slow(std::uint8_t a, std::uint8_t b) {
  const std::size_t line_size = settings_.line_size;
  const std::size_t old = settings_.old;
  if (span_) {
    // The 4 are the pair and "~}": with line_size 72 and old 0, a pair at 67 closes at 71, one at
    // 68 breaks first.
    if (line_count + old + 4 >= line_size) break_in_span();
  } else {
    span_ = true;
    if (line_count + old + 6 >= line_size) out_line(1);
    append('~');
    append('{');
  }
  append(a & settings_.hz_mask);
  append(b & settings_.hz_mask);
}

void HzWriter::out_string(const std::uint8_t* s, std::size_t len) {
  const std::size_t line_size = settings_.line_size;
  if (span_) close_span();
  if (len < line_size) {
    if (line_count + len > line_size) out_line(1);
    std::memcpy(buf + line_count, s, len);
    line_count += len;
    return;
  }
  for (;;) {
    if (line_count + len > line_size) {
      // A span closed on a full line leaves line_count past line_size, where the subtraction would
      // wrap. With line_size 72, line_count 70 and len 100, the pieces are 2, 72 and 26.
      std::size_t k = line_size > line_count ? line_size - line_count : 0;
      std::memcpy(buf + line_count, s, k);
      line_count += k;
      out_line(1);
      s += k;
      len -= k;
    } else {
      std::memcpy(buf + line_count, s, len);
      line_count += len;
      return;
    }
  }
}

void HzWriter::out_spaces(std::size_t width) {
  const std::size_t line_size = settings_.line_size;
  while (line_count + width > line_size) {
    const std::size_t room = line_size > line_count ? line_size - line_count : 0;
    std::memset(buf + line_count, ' ', room);
    line_count += room;
    width -= room;
    // The blanks just set are trimmed here; only the remaining width moves to the next line.
    out_line(1);
  }
  std::memset(buf + line_count, ' ', width);
  line_count += width;
}

void HzWriter::finish() {
  if (span_) close_span();
  write_buf();
}

}  // namespace yot
