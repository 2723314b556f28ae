#include "output/routing.h"

#include "common/bytes.h"

namespace yot {

// In HZ output the marker goes out in pieces through out_string, which
// closes an open span first: it always stands outside a span.
void Routing::call_one(std::uint8_t b) {
  char temp_one[8] = "(?? 00)";
  temp_one[4] = hex_digit(b >> 4);
  temp_one[5] = hex_digit(b & 0x0F);
  if (mode_.loop == Loop::kHz) {
    hz_.out_string(temp_one, 4);
    hz_.out_string(temp_one + 4, 3);
  } else {
    for (int i = 0; i < 7; ++i) out_as(static_cast<std::uint8_t>(temp_one[i]));
  }
}

void Routing::call_two(std::uint8_t b, std::uint8_t a) {
  char temp_two[11] = "(?? 00 00)";
  temp_two[4] = hex_digit(b >> 4);
  temp_two[5] = hex_digit(b & 0x0F);
  temp_two[7] = hex_digit(a >> 4);
  temp_two[8] = hex_digit(a & 0x0F);
  if (mode_.loop == Loop::kHz) {
    hz_.out_string(temp_two, 4);
    hz_.out_string(temp_two + 4, 3);
    hz_.out_string(temp_two + 7, 3);
  } else {
    for (int i = 0; i < 10; ++i) out_as(static_cast<std::uint8_t>(temp_two[i]));
  }
}

}  // namespace yot
