#include <cstring>

#include "common/codes.h"
#include "output/writers.h"

namespace yot {

void Writers::write_buf() {
  out_file.write(buf, line_count);
  line_count = 0;
}

void Writers::out_line(int flag) {
  while (line_count > 0 && buf[line_count - 1] == ' ') --line_count;
  if (settings_.old != 0 && flag != 0) append('~');
  append(0x0D);
  append(0x0A);
  write_buf();
}

void Writers::out_one_hz(std::uint8_t c) {
  const std::size_t line_size = settings_.line_size;
  if (c == '~' && state != OUT_HZ_GB) {
    // A literal tilde of ASCII text is "~~", the two on one line.
    if (line_count + 2 > line_size) out_line(1);
    append('~');
    append('~');
    return;
  }
  if (line_count + 1 > line_size) out_line(1);
  append(c);
}

void Writers::out_hz_slow(std::uint8_t a, std::uint8_t b) {
  const std::size_t line_size = settings_.line_size;
  const std::size_t old = settings_.old;
  if (state == OUT_HZ_GB) {
    if (line_count + old + 4 >= line_size) {
      append('~');
      append('}');
      out_line(1);
      append('~');
      append('{');
    }
  } else {
    state = OUT_HZ_GB;
    if (line_count + old + 6 >= line_size) out_line(1);
    append('~');
    append('{');
  }
  append(a & settings_.hz_mask);
  append(b & settings_.hz_mask);
}

void Writers::out_string(const std::uint8_t* s, std::size_t len) {
  const std::size_t line_size = settings_.line_size;
  if (state == OUT_HZ_GB) {
    append('~');
    append('}');
    state = OUT_HZ_ASCII;
  }
  if (len < line_size) {
    if (line_count + len > line_size) out_line(1);
    if (line_count + len <= sizeof buf) {
      std::memcpy(buf + line_count, s, len);
      line_count += len;
      return;
    }
    for (std::size_t i = 0; i < len; ++i) append(s[i]);
    return;
  }
  for (;;) {
    if (line_count + len > line_size) {
      std::size_t k = line_size > line_count ? line_size - line_count : 0;
      for (std::size_t i = 0; i < k; ++i) append(s[i]);
      out_line(1);
      s += k;
      len -= k;
    } else {
      for (std::size_t i = 0; i < len; ++i) append(s[i]);
      return;
    }
  }
}

}  // namespace yot
