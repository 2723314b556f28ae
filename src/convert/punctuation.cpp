// Space runs, ASCII punctuation and the numbered forms "(1)" to "(20)" and
// "1." to "20.".
#include "common/bytes.h"
#include "convert/byte_sets.h"
#include "convert/converter.h"

namespace yot {
namespace {

// The number 1 to 20 written in `len` decimal digits without a leading zero, or 0.
int small_number(const std::uint8_t* s, std::size_t len) {
  if (len == 1 && s[0] >= '1' && s[0] <= '9') return s[0] - '0';
  if (len == 2 && s[0] == '1' && is_digit(s[1])) return 10 + (s[1] - '0');
  if (len == 2 && s[0] == '2' && s[1] == '0') return 20;
  return 0;
}

}  // namespace

bool Converter::converting() const { return settings_.punch || hz_.span_open(); }

void Converter::treat_space(std::size_t space) {
  std::size_t width = space;
  // The usual single blank: a byte already buffered that neither goes on nor
  // ends the line decides the run without reading.
  std::size_t n = 0;
  const std::uint8_t* p = src_.peek(n);
  if (n > 0 && !kEndsOrGoesOn[p[0]]) {
    write_space_run(width);
    return;
  }
  int ender;
  for (;;) {
    const int c = get_one();
    if (c == 0x20) {
      width += 1;
    } else if (c == 0x09) {
      width += settings_.tab_size;
    } else if (c == 0xA1) {
      const int d = get_one();
      if (d == 0xA1) {
        width += 2;
        continue;
      }
      seek_back(d == -1 ? 1 : 2);
      ender = 0xA1;
      break;
    } else {
      if (c != -1) seek_back(1);
      ender = c;
      break;
    }
  }
  // Blanks at the end of a line or of the text vanish.
  if (ender == -1 || ender == 0x0A || ender == 0x0D || ender == 0x0C) return;
  write_space_run(width);
}

void Converter::write_space_run(std::size_t width) {
  const std::size_t pairs = (width + 1) / 2;
  if (mode_.loop == Loop::kHz) {
    if (hz_.span_open()) {
      for (std::size_t i = 0; i < pairs; ++i) hz_.out_hz(0xA1, 0xA1);
    } else {
      hz_.out_spaces(width);
    }
  } else if (mode_.plain_spaces) {
    for (std::size_t i = 0; i < width; ++i) route_.out_as(' ');
  } else {
    for (std::size_t i = 0; i < pairs; ++i) route_.out_gb(0xA1, 0xA1);
  }
}

void Converter::ascii_punch() {
  const auto c = static_cast<std::uint8_t>(cur_c);
  switch (cur_c) {
    case 0x09:
      treat_space(settings_.tab_size);
      return;
    case 0x20:
      // A space right after GB text or punctuation adds no width.
      treat_space(last == LAST_LETTER || last == LAST_DIGIT ? 1 : 0);
      return;
    case '(':
      quota_num();
      return;
    case '!':
    case '?':
      route_.map_number(c, settings_.punch);
      cap = 0;
      break;
    case '"':
      if (converting()) {
        route_.gb_hz(0xA1, quota ? 0xB1 : 0xB0);  // opening and closing marks alternate
        quota ^= 1;
      } else {
        route_.out_as(c);
      }
      break;
    case '$':
      if (converting()) {
        route_.gb_hz(0xA1, 0xE7);  // A3 A4 is the yuan sign
      } else {
        route_.out_as(c);
      }
      break;
    case '`':
      if (converting()) {
        route_.gb_hz(0xA1, 0xA2);
      } else {
        route_.out_as(c);
      }
      break;
    case '-':
    case '.':
    case '<':
    case '>':
    case '[':
    case ']':
      doubled_or_single();
      break;
    default:
      route_.map_number(c, settings_.punch);
      break;
  }
  last = LAST_PUNCT;
}

// Doubled marks become one GB mark, converting or not.
void Converter::doubled_or_single() {
  const auto c = static_cast<std::uint8_t>(cur_c);
  next_c = get_one();
  if (next_c == -1) {
    route_.map_number(c, settings_.punch);
    return;
  }
  if (next_c != cur_c) {
    seek_back(1);
    if (cur_c == '.') {
      single_full_stop();
    } else {
      route_.map_number(c, settings_.punch);
    }
    return;
  }
  switch (cur_c) {
    case '-':
      route_.gb_hz(0xA1, 0xAA);
      break;
    case '<':
      route_.gb_hz(0xA1, 0xB6);
      break;
    case '>':
      route_.gb_hz(0xA1, 0xB7);
      break;
    case '[':
      route_.gb_hz(0xA1, 0xBE);
      break;
    case ']':
      route_.gb_hz(0xA1, 0xBF);
      break;
    default:
      full_stops();
      break;
  }
}

// Two full stops read: four make an ellipsis, fewer stay full stops and end the sentence.
void Converter::full_stops() {
  third_c = get_one();
  if (third_c != '.') {
    for (int i = 0; i < 2; ++i) route_.map_number('.', settings_.punch);
    if (third_c != -1) {
      cap = 0;
      seek_back(1);
    }
    return;
  }
  four_c = get_one();
  if (four_c != '.') {
    for (int i = 0; i < 3; ++i) route_.map_number('.', settings_.punch);
    if (four_c != -1) {
      cap = 0;
      seek_back(1);
    }
    return;
  }
  route_.gb_hz(0xA1, 0xAD);
}

// After GB text a full stop is ideographic; inside a word it does not end the sentence.
void Converter::single_full_stop() {
  if (last == LAST_GB) {
    route_.gb_hz(0xA1, 0xA3);
    cap = 0;
    return;
  }
  route_.map_number('.', settings_.punch);
  cap = next_c >= 0x80 || is_alnum(next_c) ? 1 : 0;
}

void Converter::quota_num() {
  std::uint8_t numb[80];
  std::size_t n = 0;
  numb[n++] = '(';
  // Only "(" and at most two digits and ")" can match, so a full buffer ends the collection.
  while (n < sizeof numb - 1) {
    const int c = get_one();
    if (c == -1) break;
    if (is_digit(c)) {
      numb[n++] = static_cast<std::uint8_t>(c);
      continue;
    }
    if (c == ')') {
      numb[n++] = ')';
    } else {
      seek_back(1);
    }
    break;
  }
  const int v = n >= 3 && numb[n - 1] == ')' ? small_number(numb + 1, n - 2) : 0;
  if (v != 0) {
    route_.gb_hz(0xA2, static_cast<std::uint8_t>(0xC4 + v));
    return;
  }
  seek_back(n - 1);
  route_.map_number('(', settings_.punch);
}

void Converter::point_num() {
  run_.clear();
  run_.push_back(static_cast<std::uint8_t>(cur_c));
  // Digits, and one '.' or ',' at a time between them.
  for (;;) {
    const int c = get_one();
    if (c == -1) break;
    if (is_digit(c) || ((c == '.' || c == ',') && is_digit(run_.back()))) {
      run_.push_back(static_cast<std::uint8_t>(c));
      continue;
    }
    seek_back(1);
    break;
  }
  if (run_.back() == ',') {
    run_.pop_back();
    seek_back(1);
  }
  if (!settings_.number) {
    for (std::uint8_t c : run_) route_.out_as(c);
    return;
  }
  if (run_.back() == '.') {
    const int v = small_number(run_.data(), run_.size() - 1);
    if (v != 0) {
      route_.gb_hz(0xA2, static_cast<std::uint8_t>(0xB0 + v));
      return;
    }
    run_.pop_back();
    seek_back(1);
  }
  for (std::uint8_t c : run_) route_.gb_hz(0xA3, static_cast<std::uint8_t>(c + 0x80));
}

}  // namespace yot
