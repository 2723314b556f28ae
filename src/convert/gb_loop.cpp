// The GB conversion loop: 8-bit text to plain or uuencoded GB2312, with
// ASCII kept or turned into full-width forms.
#include "common/bytes.h"
#include "convert/converter.h"

namespace yot {

void Converter::map_gb() {
  const bool keeps = mode_.writer == WriterKind::kUtf8 || mode_.writer == WriterKind::kGb18030;
  while ((cur_c = get_one()) != -1) {
    if (refused_lead(cur_c)) {
      // A character that GB2312 lacks, in an output that holds it: as a GB pair would go.
      const std::uint32_t code = keeps ? src_.last_wide() : 0;
      if (code != 0 && (code & Ring::kInvalidByte) == 0) {
        route_.out_code(code);
        last = LAST_GB;
      } else {
        refuse(cur_c);
      }
    } else if (is_lead(cur_c)) {
      if (take_pair()) gb_pair();
    } else if (refused_control(cur_c)) {
      refuse(cur_c);
    } else if (cur_c == 0x0D || cur_c == 0x0A) {
      // CR LF, a lone CR and a lone LF each end one line.
      if (cur_c == 0x0D) take_lf();
      route_.out_gb(0x0D, 0x0A);
      last = LAST_SPACE;
    } else if (!mode_.full) {
      route_.out_as(static_cast<std::uint8_t>(cur_c));
    } else {
      gb_ascii();
    }
  }
}

void Converter::gb_pair() {
  if (cur_c == 0xA1 && next_c == 0xA1) {
    treat_space(2);
    return;
  }
  route_.out_gb(static_cast<std::uint8_t>(cur_c), static_cast<std::uint8_t>(next_c));
  last = LAST_GB;
}

// The full-width modes keep addresses and dotted numbers as they are.
void Converter::gb_ascii() {
  const auto c = static_cast<std::uint8_t>(cur_c);
  if (is_digit(cur_c)) {
    if (!ip_number(c)) point_num();
    last = LAST_DIGIT;
  } else if (is_letter(cur_c)) {
    if (!web_address(c) && !email(c)) ascii_2string();
    last = LAST_LETTER;
  } else {
    ascii_punch();
  }
}

}  // namespace yot
