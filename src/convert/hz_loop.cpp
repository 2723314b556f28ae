// The HZ conversion loop: 8-bit text to HZ, with the context fix-ups of the
// GB rows 1 to 7 and the pair substitutions of `fan`.
#include <algorithm>
#include <array>
#include <string_view>

#include "charset/gb2312.h"
#include "common/bytes.h"
#include "charset/gb_pairs.h"
#include "convert/converter.h"
#include "kernels/pairs.h"

namespace yot {
namespace {

// ASCII text of the numbered forms A2 B1 to A2 D8, indexed by second byte - 0xB1.
constexpr std::string_view a2_table1[40] = {
    "1.",   "2.",   "3.",   "4.",   "5.",   "6.",   "7.",   "8.",   "9.",   "10.",
    "11.",  "12.",  "13.",  "14.",  "15.",  "16.",  "17.",  "18.",  "19.",  "20.",
    "(1)",  "(2)",  "(3)",  "(4)",  "(5)",  "(6)",  "(7)",  "(8)",  "(9)",  "(10)",
    "(11)", "(12)", "(13)", "(14)", "(15)", "(16)", "(17)", "(18)", "(19)", "(20)",
};

// ASCII text of the Roman numerals A2 F1 to A2 FC, indexed by second byte - 0xF1.
constexpr std::string_view a2_table2[12] = {
    "I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "XI", "XII",
};

}  // namespace

void Converter::fan(int& a, int& b) {
  if (!is_fan_lead(a)) return;
  for (const Substitution& s : fan_table) {
    if (s.a == a && s.b == b) {
      a = s.to_a;
      b = s.to_b;
      return;
    }
  }
}

void Converter::refuse(int c) {
  if (settings_.error_out) {
    route_.call_refused(static_cast<std::uint8_t>(c), src_.last_wide());
  } else {
    losses_.drop(refused_control(c) ? Loss::kControl : Loss::kInvalid);
  }
}

void Converter::take_lf() {
  next_c = get_one();
  if (next_c != -1 && next_c != 0x0A) seek_back(1);
}

void Converter::map_hz() {
  for (;;) {
    scan_hz();
    if ((cur_c = get_one()) == -1) return;
    hz_char();
  }
}

// One character by the rules, `cur_c` read.
void Converter::hz_char() {
  if (refused_lead(cur_c)) {
    refuse(cur_c);
  } else if (is_lead(cur_c)) {
    if (take_pair()) {
      hz_gb_pair();
      hanzi_run();
    }
  } else if (refused_control(cur_c)) {
    refuse(cur_c);
  } else if (cur_c == 0x0D || cur_c == 0x0A) {
    hz_line_end();
  } else {
    hz_ascii();
  }
}

// A run of hanzi inside an open span, taken straight from the source's buffer:
// each pair does exactly what the rules for a GB pair would (no `fan` pair,
// no break due), so the output is the same as pair by pair. True when it took any.
bool Converter::hanzi_run() {
  const std::uint8_t mask = settings_.hz_mask;
  bool took = false;
  while (hz_.span_open()) {
    std::size_t n = 0;
    const std::uint8_t* p = src_.peek(n);
    const std::size_t fit = hz_.pairs_before_break();
    if (fit == 0) return took;
    // Pairs that fit in the input window and on the line (which has slack for a block).
    const std::size_t pairs = std::min(n / 2, fit);
    bool stop = false;
    const std::size_t k = kernels::span_pairs(p, pairs, hz_.tail(), mask, stop);
    if (stop && !settings_.old) cap = 0;
    const std::size_t i = 2 * k;
    hz_.advance(i);
    if (i == 0) return took;
    took = true;
    last = LAST_GB;
    new_line = 0;
    cur_c = p[i - 2];
    next_c = p[i - 1];
    src_.skip(i);
    if (k < pairs || i + 1 < n) return true;  // stopped at a byte the rules must see, or at the margin
  }
  return took;
}

// Reads the second byte of a pair; true when the pair is a GB2312 character
// (and fixed up by `fan`). A second byte below 80 starts the next character;
// any other pair that GB2312 does not assign is dropped whole.
bool Converter::take_pair() {
  next_c = get_one();
  if (next_c == -1) {
    refuse(cur_c);
    return false;
  }
  if (next_c < 0x80) {
    seek_back(1);  // the byte is read again as itself
    refuse(cur_c);
    return false;
  }
  if (!gb_assigned(static_cast<std::uint8_t>(cur_c), static_cast<std::uint8_t>(next_c))) {
    if (settings_.error_out) {
      route_.call_two(static_cast<std::uint8_t>(cur_c), static_cast<std::uint8_t>(next_c));
    } else {
      losses_.drop(Loss::kInvalid);  // the pair is one character
    }
    return false;
  }
  fan(cur_c, next_c);
  return true;
}

void Converter::hz_gb_pair() {
  if (cur_c == 0xA1 && next_c == 0xA1) {
    treat_space(2);
    return;
  }
  last = LAST_GB;
  // Rows 8 and 9 and the hanzi go into a span as they are; rows 1 to 7 by context.
  if (cur_c >= 0xA8 || settings_.old) {
    hz_.out_hz(static_cast<std::uint8_t>(cur_c), static_cast<std::uint8_t>(next_c));
  } else {
    hz_row_fixup();
  }
  new_line = 0;
}

// Rows 1 to 7: GB next to GB text, ASCII next to ASCII text.
void Converter::hz_row_fixup() {
  const auto a = static_cast<std::uint8_t>(cur_c);
  const auto b = static_cast<std::uint8_t>(next_c);
  const bool alnum_form = full_width_alnum(cur_c, next_c);
  if (hz_.span_open()) {
    if (alnum_form) {
      gb_2hz();
    } else {
      hz_.out_hz(a, b);
      cap_it(next_c);
    }
    return;
  }
  if (cur_c == 0xA3) {
    if (alnum_form) {
      if (new_line) {
        gb_2hz();
      } else {
        gb_2ascii();
      }
    } else if (new_line) {
      cap_it(next_c);
      if (what_next() == 1) {
        hz_.out_hz(a, b);
      } else {
        hz_.out_one_hz(static_cast<std::uint8_t>(b - 0x80));
      }
    } else {
      hz_.out_one_hz(static_cast<std::uint8_t>(b - 0x80));
      cap_it(next_c);
    }
    return;
  }
  // At the start of a line the look-ahead decides whether GB text follows.
  const bool gb_at_line_start = new_line && what_next() == 1;
  if (gb_at_line_start || !hz_ascii_form()) hz_.out_hz(a, b);
}

// The ASCII form of a row 1, 2 pair outside a span; empty when it has none.
std::string_view Converter::ascii_form(int a, int b) {
  if (a == 0xA2 && b >= 0xB1 && b <= 0xD8) return a2_table1[b - 0xB1];
  if (a == 0xA2 && b >= 0xF1 && b <= 0xFC) return a2_table2[b - 0xF1];
  if (a != 0xA1) return {};
  switch (b) {
    case 0xA3:
      return ".";
    case 0xAA:
      return "--";
    case 0xB0:
    case 0xB1:
      return "\"";
    case 0xE7:
      return "$";
    default:
      return {};
  }
}

// Writes the ASCII form of a row 1, 2 pair outside a span; false when it has none.
bool Converter::hz_ascii_form() {
  const std::string_view text = ascii_form(cur_c, next_c);
  if (text.empty()) return false;
  if (cur_c == 0xA1 && next_c == 0xA3) cap = 0;  // the ideographic full stop ends the sentence
  // Numbered forms go out whole; the single marks byte by byte.
  if (cur_c == 0xA2) {
    hz_.out_string(text.data(), text.size());
  } else {
    for (char c : text) hz_.out_one_hz(static_cast<std::uint8_t>(c));
  }
  return true;
}

void Converter::hz_ascii() {
  if (hz_.span_open() && !settings_.old) {
    if (is_alnum(cur_c)) {
      ascii_2gb();
    } else {
      ascii_punch();
    }
    new_line = 0;
    return;
  }
  // HZ text carries no ASCII inside a span.
  if (hz_.span_open()) hz_.close_span();
  if (is_alnum(cur_c)) {
    ascii_2string();
    new_line = 0;
    hz_words();
    return;
  }
  if (cur_c == 0x20) {
    treat_space(1);
    last = LAST_SPACE;
  } else if (cur_c == 0x09) {
    treat_space(settings_.tab_size);
    last = LAST_SPACE;
  } else {
    hz_.out_one_hz(static_cast<std::uint8_t>(cur_c));
    last = LAST_PUNCT;
  }
  cap_it(cur_c);
  new_line = 0;
}

// Words with single blanks between them, taken here as the loop would take
// each blank and each word, while the blank fits on the line.
void Converter::hz_words() {
  while (!hz_.span_open() && hz_.text_room() > 0) {
    std::size_t n = 0;
    const std::uint8_t* p = src_.peek(n);
    if (n < 2 || p[0] != ' ' || !is_alnum(p[1])) return;
    hz_.out_one_hz(' ');  // it fits: no break
    last = LAST_SPACE;
    cur_c = p[1];
    src_.skip(2);
    ascii_2string();
  }
}

// A line end closes an open span; a CR takes the LF after it.
void Converter::hz_line_end() {
  if (cur_c == 0x0D) take_lf();
  if (hz_.span_open()) hz_.close_span();
  hz_.out_line(0);
  new_line = 1;
}

}  // namespace yot
