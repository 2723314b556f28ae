// The HZ writer: one output line at a time, GB characters in "~{" "~}"
// spans, lines broken before they pass `line_size`, trailing spaces
// trimmed, CR LF line ends. No span crosses a line end; after a soft break
// inside GB text the span is opened again on the next line. The writer owns
// its line buffer and its "span open" flag.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/settings.h"
#include "platform/out_stream.h"

namespace yot {

class HzWriter {
 public:
  HzWriter(OutStream& out, const Settings& settings) : out_file_(out), settings_(settings) {}

  // Ends the current line: `flag` 1 for a soft break, 0 for the input's own line end.
  void out_line(int flag);
  // One byte of ASCII text, breaking first if it would not fit; a literal
  // tilde outside a span is "~~".
  void out_one_hz(std::uint8_t c) {
    if (line_count < settings_.line_size && (c != '~' || span_)) {
      buf[line_count++] = c;
      return;
    }
    out_one_hz_slow(c);
  }
  // One GB character, opening (or, at a break, reopening) a span.
  void out_hz(std::uint8_t a, std::uint8_t b) {
    // Inside an open span with room to spare, the character just goes in.
    if (span_ && line_count + settings_.old + 4 < settings_.line_size) {
      buf[line_count] = a & settings_.hz_mask;
      buf[line_count + 1] = b & settings_.hz_mask;
      line_count += 2;
      return;
    }
    out_hz_slow(a, b);
  }
  // ASCII text, closing an open span first; a run shorter than the line
  // stays whole on one line.
  void out_string(const std::uint8_t* s, std::size_t len);
  void out_string(const char* s, std::size_t len) { out_string(reinterpret_cast<const std::uint8_t*>(s), len); }
  // A run of `width` blanks outside a span: a run past the margin ends the
  // line there, and the line end trims the spaces before it.
  void out_spaces(std::size_t width);
  // "~}": the span is closed, with no width test (the writer keeps room for it).
  void close_span() {
    append('~');
    append('}');
    span_ = false;
  }
  bool span_open() const { return span_; }
  // A soft break inside GB text: the span is closed, the line ended, and
  // the span opened again on the next line.
  void break_in_span() {
    close_span();
    out_line(1);
    span_ = true;
    append('~');
    append('{');
  }
  // "~{" when the span and a first character fit on the line as out_hz
  // would put them (no break); false, and nothing written, otherwise.
  bool open_span_in_line() {
    if (line_count + settings_.old + 6 >= settings_.line_size) return false;
    span_ = true;
    append('~');
    append('{');
    return true;
  }

  // For text written into the line in place: how much ASCII fits before a
  // break, how many pairs go into the open span before out_hz would break,
  // where the next byte goes (kSlack bytes may be written there while the
  // line is within line_size), and advance(n) takes n of them.
  std::size_t text_room() const { return settings_.line_size > line_count ? settings_.line_size - line_count : 0; }
  std::size_t pairs_before_break() const {
    const std::size_t limit = settings_.line_size;
    const std::size_t reserved = settings_.old + 4u;  // the pair, "~}" and the continuation mark
    if (limit <= reserved || line_count + reserved >= limit) return 0;
    return (limit - reserved - line_count + 1) / 2;
  }
  static constexpr std::size_t kSlack = 24;
  std::uint8_t* tail() { return buf + line_count; }
  void advance(std::size_t n) { line_count += n; }

  // The end of the output: an open span is closed and the last line written
  // as it is, without a line end.
  void finish();

 private:
  void out_hz_slow(std::uint8_t a, std::uint8_t b);
  void out_one_hz_slow(std::uint8_t c);
  void append(std::uint8_t c) { buf[line_count++] = c; }
  // The line goes out through the stream's buffer, which is flushed exactly
  // where a write of the line would flush it (a failed run leaves the same
  // bytes behind); copied whole where the buffer has room, taken to its length.
  void write_buf() {
    std::uint8_t* room = out_file_.room(line_count);
    if (room != nullptr && out_file_.spare() >= sizeof buf) {
      std::memcpy(room, buf, sizeof buf);
      out_file_.advance(line_count);
    } else {
      out_file_.write(buf, line_count);
    }
    line_count = 0;
  }

  OutStream& out_file_;
  const Settings& settings_;
  // A line is at most line_size + 5 bytes (a full line, "~}", the mark and
  // the line end), with room after it for blocks written in place.
  std::uint8_t buf[128] = {};
  std::size_t line_count = 0;
  bool span_ = false;

  static_assert(95 + 5 <= sizeof buf && 95 + kSlack <= sizeof buf, "the longest line and its slack fit");
};

}  // namespace yot
