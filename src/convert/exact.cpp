#include "convert/exact.h"

#include "charset/gb2312.h"
#include "charset/utf8.h"
#include "common/bytes.h"

namespace yot {
namespace {

std::string hex2(std::uint8_t b) { return {hex_digit(b >> 4), hex_digit(b & 0x0F)}; }

std::string code_marker(std::uint32_t cp) {
  std::string digits;
  for (; cp != 0 || digits.size() < 4; cp >>= 4) digits.insert(digits.begin(), hex_digit(static_cast<int>(cp & 0x0F)));
  return "(?? U+" + digits + ")";
}

}  // namespace

void ExactConverter::ascii(const std::uint8_t* p, std::size_t n) {
  if (out_.mode.writer == WriterKind::kHzLine) {
    hz_.encode(p, n, buf_);
  } else {
    buf_.append(reinterpret_cast<const char*>(p), n);
  }
}

void ExactConverter::pair(std::uint8_t a, std::uint8_t b) {
  if (!gb_assigned(a, b)) {
    ++invalid;
    if (markers_) refuse("(?? " + hex2(a) + " " + hex2(b) + ")");
    return;
  }
  switch (out_.mode.writer) {
    case WriterKind::kHzLine:
      hz_.pair(a, b, buf_);
      return;
    case WriterKind::kUtf8: {
      std::uint8_t q[4];
      buf_.append(reinterpret_cast<const char*>(q), static_cast<std::size_t>(utf8_encode(gb_to_unicode(a, b), q)));
      return;
    }
    default:
      buf_ += static_cast<char>(a);
      buf_ += static_cast<char>(b);
      return;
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
      ++invalid;
      if (markers_) refuse("(?? " + hex2(static_cast<std::uint8_t>(code == 0 ? 0x80 : code)) + ")");
    } else {
      refuse(code_marker(code));
    }
    return true;
  }
  if (c > 0x80) {
    const int d = src_.get_one();
    if (d >= 0x80) {
      pair(static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(d));
      return true;
    }
    if (d >= 0) src_.seek_back(1);  // the byte after a lone lead is read as itself
    ++invalid;
    if (markers_) refuse("(?? " + hex2(static_cast<std::uint8_t>(c)) + ")");
    return true;
  }
  const auto b = static_cast<std::uint8_t>(c);
  if (b == 0x00) {
    ++invalid;
    if (markers_) refuse("(?? 00)");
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
      if (b <= 0x80 || i + 1 >= n || p[i + 1] < 0x80) break;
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
