// Routing by output mode: a GB pair, one byte or the full-width form of an
// ASCII character goes to the writer of the run's mode (into an open HZ
// span first), and refused bytes are written as the markers "(?? 9F)" and
// "(?? B0 FF)", a character that GB2312 lacks as "(?? U+8AAA)".
#pragma once
#include <cstdint>
#include <string>

#include "charset/gb18030.h"
#include "common/losses.h"
#include "common/modes.h"
#include "output/hz_writer.h"
#include "output/plain_writer.h"
#include "output/utf8_writer.h"
#include "output/uue_writer.h"

namespace yot {

// The text of the markers: "(?? 9F)", "(?? B0 FF)", and "(?? U+8AAA)" with
// four to six upper-case hexadecimal digits.
std::string byte_marker(std::uint8_t b);
std::string pair_marker(std::uint8_t a, std::uint8_t b);
std::string code_marker(std::uint32_t cp);

class Routing {
 public:
  Routing(const OutputMode& mode, HzWriter& hz, PlainWriter& plain, Utf8Writer& utf8, UueWriter& uue,
          LossPolicy& losses)
      : mode_(mode), hz_(hz), plain_(plain), utf8_(utf8), uue_(uue), losses_(losses) {}

  void out_gb(std::uint8_t a, std::uint8_t b) {
    // A line end comes this way too: only a pair has a UTF-8 form of its own.
    if (mode_.writer == WriterKind::kUtf8 && a >= 0x80) {
      utf8_.out_pair(a, b);
      return;
    }
    out_as(a);
    out_as(b);
  }
  void out_as(std::uint8_t a) {
    switch (mode_.writer) {
      case WriterKind::kUue:
        uue_.out_uue(a);
        return;
      case WriterKind::kHzLine:
        hz_.out_one_hz(a);
        return;
      default:
        plain_.out_one(a);
        return;
    }
  }
  // Into the open span, else as out_gb.
  void gb_hz(std::uint8_t a, std::uint8_t b) {
    if (hz_.span_open()) {
      hz_.out_hz(a, b);
    } else {
      out_gb(a, b);
    }
  }
  // The full-width form A3, c | 80 into the open span, or with `flag`;
  // else the character itself. DEL has no full-width form (A3 FF is no
  // character): it goes out as itself, outside a span.
  void map_number(std::uint8_t c, std::uint8_t flag) {
    if (c == 0x7F) {
      if (hz_.span_open()) {
        hz_.out_string(&c, 1);
      } else {
        out_as(c);
      }
      return;
    }
    if (hz_.span_open()) {
      hz_.out_hz(0xA3, c | 0x80);
    } else if (flag != 0) {
      out_gb(0xA3, c | 0x80);
    } else {
      out_as(c);
    }
  }
  // A character that GB2312 lacks, in an output that holds every character.
  void out_code(std::uint32_t cp) {
    if (mode_.writer == WriterKind::kUtf8) {
      utf8_.out_code(cp);
      return;
    }
    std::uint8_t q[4];
    const int n = unicode_to_gb18030(cp, q);
    for (int i = 0; i < n; ++i) plain_.out_one(q[i]);
  }
  void call_one(std::uint8_t b);
  void call_two(std::uint8_t b, std::uint8_t a);
  // The marker of the refused byte `b`; a 0x80 with the code `wide` beside it
  // (see Ring::put_wide) stands for that code.
  void call_refused(std::uint8_t b, std::uint32_t wide);

 private:
  const OutputMode& mode_;
  HzWriter& hz_;
  PlainWriter& plain_;
  Utf8Writer& utf8_;
  UueWriter& uue_;
  LossPolicy& losses_;

  void call_text(const std::string& marker);
};

}  // namespace yot
