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
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t c = p[i];
    if (lead_ >= 0) {
      const auto a = static_cast<std::uint8_t>(lead_);
      lead_ = -1;
      if (c >= 0x80) {
        if (gb_assigned(a, c)) {
          if (!span_) out += "~{";
          span_ = true;
          out += static_cast<char>(a & 0x7F);
          out += static_cast<char>(c & 0x7F);
        }
        continue;
      }
      // The lead alone is dropped; the byte is read as itself.
    }
    if (c > 0x80) {
      lead_ = c;
    } else if (c < 0x80) {
      ascii(c, out);
    }
  }
}

void PlainHz::close(std::string& out) {
  lead_ = -1;
  if (span_) out += "~}";
  span_ = false;
}

}  // namespace yot
