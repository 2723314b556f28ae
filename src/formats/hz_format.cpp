/*
 * Turns GB2312 text that arrives in pieces into HZ or UTF-8, appending to the caller's string.
 * Both encoders let walk() split the input into ASCII runs and byte pairs, and count what they
 * drop. The HZ one also remembers between calls whether a span is open, so its text is complete
 * only after close().
 */
#include "formats/hz_format.h"

#include <cstring>

#include "charset/gb2312.h"
#include "charset/utf8.h"

namespace yot {

void PlainHz::ascii(std::uint8_t c, std::string& out) {
  if (span_) {
    out += "~}";
    span_ = false;
  }
  if (c == '~') out += '~';
  out += static_cast<char>(c);
}

void PlainHz::encode(const std::uint8_t* p, std::size_t n, std::string& out) {
  walk(
      p, n,
      [&](const std::uint8_t* s, std::size_t k) {
        // The runs below are appended without going through ascii(), so the span must be closed
        // here first.
        if (span_) {
          out += "~}";
          span_ = false;
        }
        // A run of ASCII but "~" goes out at once.
        for (const std::uint8_t* const end = s + k; s < end;) {
          const auto* t =
              static_cast<const std::uint8_t*>(std::memchr(s, '~', static_cast<std::size_t>(end - s)));
          if (t == nullptr) t = end;
          out.append(reinterpret_cast<const char*>(s), static_cast<std::size_t>(t - s));
          // A tilde goes through ascii() to be doubled: "a~b" comes out as "a", "~~", "b".
          if (t < end) ascii(*t++, out);
          s = t;
        }
      },
      [&](std::uint8_t a, std::uint8_t b) { pair(a, b, out); });
}

void PlainHz::pair(std::uint8_t a, std::uint8_t b, std::string& out) {
  // Tested before "~{" is written, so a dropped pair neither opens nor closes a span.
  if (!gb_assigned(a, b)) {
    drop_pair();
    return;
  }
  if (!span_) out += "~{";
  span_ = true;
  // HZ carries the pair with the high bits cleared: B0 A1 becomes 30 21, so alone it reads
  // "~{0!~}" once closed.
  out += static_cast<char>(a & 0x7F);
  out += static_cast<char>(b & 0x7F);
}

void PlainHz::close(std::string& out) {
  drop_waiting_lead();
  close_span(out);
}

void PlainHz::close_span(std::string& out) {
  if (span_) out += "~}";
  span_ = false;
}

void PlainUtf8::encode(const std::uint8_t* p, std::size_t n, std::string& out) {
  walk(
      p, n, [&](const std::uint8_t* s, std::size_t k) { out.append(reinterpret_cast<const char*>(s), k); },
      [&](std::uint8_t a, std::uint8_t b) {
        std::uint8_t q[4];
        // A code point of 0 marks a pair without a character, which is counted as dropped.
        if (const std::uint16_t cp = gb_to_unicode(a, b); cp != 0) {
          out.append(reinterpret_cast<const char*>(q), static_cast<std::size_t>(utf8_encode(cp, q)));
        } else {
          drop_pair();
        }
      });
}

}  // namespace yot
