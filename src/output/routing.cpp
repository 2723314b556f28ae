#include "common/bytes.h"
#include "output/writers.h"

namespace yot {

void Writers::out_gb(std::uint8_t a, std::uint8_t b) {
  if (uue_mode()) {
    out_uue(a);
    out_uue(b);
  } else {
    out_one(a);
    out_one(b);
  }
}

void Writers::out_as(std::uint8_t a) {
  if (uue_mode()) {
    out_uue(a);
  } else {
    out_one(a);
  }
}

void Writers::gb_hz(std::uint8_t a, std::uint8_t b) {
  if (state == OUT_HZ_GB) {
    out_hz(a, b);
  } else {
    out_gb(a, b);
  }
}

void Writers::map_number(std::uint8_t c, std::uint8_t flag) {
  if (state == OUT_HZ_GB) {
    out_hz(0xA3, c | 0x80);
  } else if (flag != 0) {
    out_gb(0xA3, c | 0x80);
  } else {
    out_as(c);
  }
}

void Writers::call_one(std::uint8_t b) {
  char temp_one[8] = "(?? 00)";
  temp_one[4] = hex_digit(b >> 4);
  temp_one[5] = hex_digit(b & 0x0F);
  if (state > OUT_GB_FULL) {
    out_string(temp_one, 4);
    out_string(temp_one + 4, 3);
  } else {
    for (int i = 0; i < 7; ++i) out_as(static_cast<std::uint8_t>(temp_one[i]));
  }
}

void Writers::call_two(std::uint8_t b, std::uint8_t a) {
  char temp_two[11] = "(?? 00 00)";
  temp_two[4] = hex_digit(b >> 4);
  temp_two[5] = hex_digit(b & 0x0F);
  temp_two[7] = hex_digit(a >> 4);
  temp_two[8] = hex_digit(a & 0x0F);
  if (state > OUT_GB_FULL) {
    out_string(temp_two, 4);
    out_string(temp_two + 4, 3);
    out_string(temp_two + 7, 3);
  } else {
    for (int i = 0; i < 10; ++i) out_as(static_cast<std::uint8_t>(temp_two[i]));
  }
}

}  // namespace yot
