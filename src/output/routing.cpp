/*
 * Turns refused input into readable ASCII markers and sends them to the writer of the current
 * mode. Each marker is reported to the loss policy before its first byte goes out. call_refused
 * chooses between a byte and a code marker, and both end in call_text; call_two fills a fixed
 * buffer and writes it itself.
 */
#include "output/routing.h"

#include "common/bytes.h"
#include "source/ring.h"

namespace yot {

std::string byte_marker(std::uint8_t b) {
  return {'(', '?', '?', ' ', hex_digit(b >> 4), hex_digit(b & 0x0F), ')'};
}

std::string pair_marker(std::uint8_t a, std::uint8_t b) {
  std::string m = byte_marker(a);
  m.insert(6, {' ', hex_digit(b >> 4), hex_digit(b & 0x0F)});
  return m;
}

std::string code_marker(std::uint32_t cp) {
  std::string digits;
  // Digits come lowest first, so each goes in front; the size test pads 0xB7 to "00B7", while
  // 0x1F600 keeps its five.
  for (; cp != 0 || digits.size() < 4; cp >>= 4)
    digits.insert(digits.begin(), hex_digit(static_cast<int>(cp & 0x0F)));
  return "(?? U+" + digits + ")";
}

void Routing::call_one(std::uint8_t b) { call_text(byte_marker(b)); }

void Routing::call_two(std::uint8_t b, std::uint8_t a) {
  losses_.mark();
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

void Routing::call_refused(std::uint8_t b, std::uint32_t wide) {
  // With wide zero, 0x80 is itself the refused byte.
  if (b != 0x80 || wide == 0) {
    call_one(b);
  } else if ((wide & Ring::kInvalidByte) != 0) {
    // The cast keeps the low byte of wide, shown instead of the 0x80.
    call_one(static_cast<std::uint8_t>(wide));
  } else {
    call_text(code_marker(wide));
  }
}

// In HZ output the marker goes out in pieces through out_string, which
// closes an open span first: it always stands outside a span.
void Routing::call_text(const std::string& marker) {
  losses_.mark();
  if (mode_.loop == Loop::kHz) {
    hz_.out_string(marker.data(), 4);
    hz_.out_string(marker.data() + 4, marker.size() - 4);
  } else {
    for (char c : marker) out_as(static_cast<std::uint8_t>(c));
  }
}

}  // namespace yot
