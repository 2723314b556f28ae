#include "formats/hz_format.h"

#include "charset/gb2312.h"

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
  std::size_t i = 0;
  if (lead_ >= 0 && n > 0) {
    // The pair that the last call left open.
    const std::uint8_t two[2] = {static_cast<std::uint8_t>(lead_), p[0]};
    lead_ = -1;
    if (p[0] >= 0x80) {
      pair(two[0], two[1], out);
      i = 1;
    }
  }
  while (i < n) {
    const std::uint8_t c = p[i];
    if (c < 0x80) {
      // A run of ASCII but "~" goes out at once.
      std::size_t j = i;
      while (j < n && p[j] < 0x80 && p[j] != '~') ++j;
      if (j > i) {
        if (span_) {
          out += "~}";
          span_ = false;
        }
        out.append(reinterpret_cast<const char*>(p + i), j - i);
        i = j;
        continue;
      }
      ascii(c, out);
      ++i;
      continue;
    }
    if (c == 0x80) {
      ++i;
      continue;
    }
    if (i + 1 == n) {
      lead_ = c;  // the second byte comes with the next call
      return;
    }
    if (p[i + 1] < 0x80) {
      ++i;  // the lead alone is dropped; the byte is read as itself
      continue;
    }
    pair(c, p[i + 1], out);
    i += 2;
  }
}

void PlainHz::pair(std::uint8_t a, std::uint8_t b, std::string& out) {
  if (!gb_assigned(a, b)) return;
  if (!span_) out += "~{";
  span_ = true;
  out += static_cast<char>(a & 0x7F);
  out += static_cast<char>(b & 0x7F);
}

void PlainHz::close(std::string& out) {
  lead_ = -1;
  if (span_) out += "~}";
  span_ = false;
}

}  // namespace yot
