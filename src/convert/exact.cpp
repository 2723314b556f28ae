#include "convert/exact.h"

#include "charset/gb2312.h"
#include "charset/utf8.h"

namespace yot {

void ExactConverter::ascii(const std::uint8_t* p, std::size_t n) {
  if (out_.mode.writer == WriterKind::kHzLine) {
    hz_.encode(p, n, buf_);
  } else {
    buf_.append(reinterpret_cast<const char*>(p), n);
  }
}

void ExactConverter::pair(std::uint8_t a, std::uint8_t b) {
  if (!gb_assigned(a, b)) {
    drop_pair(a, b);
    return;
  }
  switch (out_.mode.writer) {
    case WriterKind::kHzLine:
      hz_.pair(a, b, buf_);
      return;
    case WriterKind::kUtf8: {
      std::uint8_t q[4];
      buf_.append(reinterpret_cast<const char*>(q),
                  static_cast<std::size_t>(utf8_encode(gb_to_unicode(a, b), q)));
      return;
    }
    default:
      buf_ += static_cast<char>(a);
      buf_ += static_cast<char>(b);
      return;
  }
}

// What is no character is written as its marker with error_out, else dropped and counted.
void ExactConverter::drop_byte(std::uint8_t b) {
  if (markers_) {
    refuse(byte_marker(b));
  } else {
    ++invalid;
  }
}

void ExactConverter::drop_pair(std::uint8_t a, std::uint8_t b) {
  if (markers_) {
    refuse(pair_marker(a, b));
  } else {
    ++invalid;
  }
}

void ExactConverter::refuse(const std::string& marker) {
  ascii(reinterpret_cast<const std::uint8_t*>(marker.data()), marker.size());
}

void ExactConverter::flush() {
  if (out_.mode.writer == WriterKind::kUue) {
    out_.uue.out_uue_block(reinterpret_cast<const std::uint8_t*>(buf_.data()), buf_.size());
  } else {
    out_.out_file.write(buf_);
  }
  buf_.clear();
}

bool ExactConverter::one_unit() {
  const int c = src_.get_one();
  if (c < 0) return false;
  if (c == 0x80) {
    // A character the input form could not give as GB2312, or a byte that is none.
    const std::uint32_t code = src_.last_wide();
    if (code == 0 || (code & Ring::kInvalidByte) != 0) {
      drop_byte(static_cast<std::uint8_t>(code == 0 ? 0x80 : code));
    } else {
      refuse(code_marker(code));
    }
    return true;
  }
  if (c > 0x80) {
    const int d = src_.get_one();
    // 0x80 with a code beside it stands for a character of its own.
    if (d > 0x80 || (d == 0x80 && src_.last_wide() == 0)) {
      pair(static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(d));
      return true;
    }
    if (d >= 0) src_.seek_back(1);  // the byte after a lone lead is read as itself
    drop_byte(static_cast<std::uint8_t>(c));
    return true;
  }
  const auto b = static_cast<std::uint8_t>(c);
  if (b == 0x00) {
    drop_byte(0x00);
    return true;
  }
  ascii(&b, 1);
  return true;
}

void ExactConverter::convert_all() {
  for (;;) {
    std::size_t n = 0;
    const std::uint8_t* p = src_.peek(n);
    std::size_t i = 0;
    while (i < n) {
      const std::uint8_t b = p[i];
      if (b != 0x00 && b < 0x80) {
        std::size_t j = i + 1;
        while (j < n && p[j] != 0x00 && p[j] < 0x80) ++j;
        ascii(p + i, j - i);
        i = j;
        continue;
      }
      // A pair whole in the buffer; anything else goes one unit at a time.
      if (b <= 0x80 || i + 1 >= n || p[i + 1] <= 0x80) break;
      pair(b, p[i + 1]);
      i += 2;
    }
    src_.skip(i);
    if (buf_.size() >= 1 << 16) flush();
    if (i == 0 && !one_unit()) break;
  }
  if (out_.mode.writer == WriterKind::kHzLine) hz_.close(buf_);
  flush();
}

}  // namespace yot
