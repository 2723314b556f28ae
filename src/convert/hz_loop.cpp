// The HZ conversion loop: 8-bit text to HZ, with the context fix-ups of the
// GB rows 1 to 7 and the pair substitutions of `fan`.
#include <algorithm>
#include <array>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/bytes.h"
#include "convert/converter.h"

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

struct Substitution {
  int a, b, to_a, to_b;
};

// Corner brackets become quotation marks; five variant hanzi become their usual forms.
constexpr Substitution fan_table[] = {
    {0xA1, 0xB8, 0xA1, 0xB0}, {0xA1, 0xB9, 0xA1, 0xB1}, {0xE1, 0xE1, 0xBA, 0xF3}, {0xE1, 0xE7, 0xD5, 0xF7},
    {0xE2, 0xC5, 0xD3, 0xE0}, {0xEC, 0xB6, 0xD3, 0xDA}, {0xF7, 0xE1, 0xC3, 0xB4},
};

// Lead bytes of pairs that go straight into an open span: 1 for rows 16 to
// 87 (but those that `fan` may change), 2 for rows 1 to 7.
constexpr auto kSpanLead = [] {
  std::array<std::uint8_t, 256> t{};
  for (int a = 0xB0; a <= 0xF7; ++a) t[a] = a != 0xE1 && a != 0xE2 && a != 0xEC && a != 0xF7;
  for (int a = 0xA1; a <= 0xA7; ++a) t[a] = 2;
  return t;
}();

// A3 xx whose low seven bits are an ASCII letter or digit.
constexpr bool full_width_alnum(int a, int b) { return a == 0xA3 && is_alnum(b & 0x7F); }

// Whether the pair a b goes straight into an open span: kSpanLead 1 or 2 and
// a valid second byte; rows 1 to 7 stay GB inside a span, but for the pairs
// with rules of their own. `stop` is set when such a row pair ends a sentence.
inline bool span_pair(std::uint8_t a, std::uint8_t b, bool& stop) {
  const std::uint8_t kind = kSpanLead[a];
  if (kind == 0 || static_cast<std::uint8_t>(b - 0xA1) > 0xFE - 0xA1) return false;
  if (kind == 2) {
    if (a == 0xA1 && (b == 0xA1 || b == 0xB8 || b == 0xB9)) return false;
    if (a == 0xA3 && is_alnum(b & 0x7F)) return false;
    const int end = b & 0x7F;
    if (end == '.' || end == '?' || end == '!') stop = true;
  }
  return true;
}

// How many of the 8 pairs at p go straight into an open span (span_pair),
// before the first that does not; those are copied to q with `mask` applied
// (all 16 bytes of q may be written). `stop` is set as span_pair sets it.
std::size_t span_block(const std::uint8_t* p, std::uint8_t* q, std::uint8_t mask, bool& stop) {
#if defined(__SSE2__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  auto byte = [](int b) { return _mm_set1_epi8(static_cast<char>(b)); };
  auto within = [&](__m128i x, int lo, int hi) {  // lo <= x <= hi, bytewise unsigned
    const __m128i k = byte(hi - lo);
    const __m128i d = _mm_sub_epi8(x, byte(lo));
    return _mm_cmpeq_epi8(_mm_max_epu8(d, k), k);
  };
  auto is = [&](int b) { return _mm_cmpeq_epi8(v, byte(b)); };
  auto bits = [](__m128i m) { return static_cast<unsigned>(_mm_movemask_epi8(m)); };
  // Lead bytes (even positions).
  const unsigned hanzi = bits(_mm_andnot_si128(_mm_or_si128(_mm_or_si128(is(0xE1), is(0xE2)), is(0xEC)),
                                               within(v, 0xB0, 0xF6)));
  const unsigned second = bits(within(v, 0xA1, 0xFE)) >> 1;
  stop = false;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(q), _mm_and_si128(v, byte(mask)));
  // Eight hanzi, the usual block, need no look at the other rules.
  if ((second & hanzi & 0x5555u) == 0x5555u) return 8;
  const unsigned rows = bits(within(v, 0xA1, 0xA7));
  const unsigned lead_a1 = bits(is(0xA1));
  const unsigned lead_a3 = bits(is(0xA3));
  // Second bytes (odd positions, moved onto their lead's bit).
  const __m128i low = _mm_and_si128(v, byte(0x7F));
  const __m128i alnum = _mm_or_si128(within(low, '0', '9'), within(_mm_or_si128(low, byte(0x20)), 'a', 'z'));
  const unsigned own_rule = bits(_mm_or_si128(_mm_or_si128(is(0xA1), is(0xB8)), is(0xB9))) >> 1;
  const unsigned fw_alnum = bits(alnum) >> 1;
  const unsigned ends = bits(_mm_or_si128(_mm_or_si128(is(0xA1), is(0xAE)), is(0xBF))) >> 1;
  const unsigned row_ok = rows & ~(lead_a1 & own_rule) & ~(lead_a3 & fw_alnum);
  const unsigned good = second & (hanzi | row_ok) & 0x5555u;
  const unsigned bad = ~good & 0x5555u;
  const std::size_t k = bad == 0 ? 8 : static_cast<std::size_t>(__builtin_ctz(bad)) / 2;
  const unsigned taken = k == 8 ? 0xFFFFu : (1u << (2 * k)) - 1;
  stop = (rows & ends & good & taken) != 0;
  return k;
#else
  std::size_t k = 0;
  stop = false;
  for (; k < 8 && span_pair(p[2 * k], p[2 * k + 1], stop); ++k) {
    q[2 * k] = p[2 * k] & mask;
    q[2 * k + 1] = p[2 * k + 1] & mask;
  }
  return k;
#endif
}

}  // namespace

void Converter::fan(int& a, int& b) {
  // Only A1 and the leads that kSpanLead leaves out start a substituted pair.
  if (a != 0xA1 && kSpanLead[a & 0xFF] != 0) return;
  for (const Substitution& s : fan_table) {
    if (s.a == a && s.b == b) {
      a = s.to_a;
      b = s.to_b;
      return;
    }
  }
}

void Converter::refuse(int c) {
  if (settings_.error_out) out_.call_one(static_cast<std::uint8_t>(c));
}

void Converter::take_lf() {
  next_c = get_one();
  if (next_c != -1 && next_c != 0x0A) seek_back(1);
}

void Converter::map_hz() {
  while ((cur_c = get_one()) != -1) {
    if (refused_lead(cur_c)) {
      refuse(cur_c);
    } else if (cur_c > 0xA0) {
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
}

// A run of hanzi inside an open span, taken straight from the source's buffer:
// each pair does exactly what the rules for a GB pair would (no `fan` pair,
// no break due), so the output is the same as pair by pair.
void Converter::hanzi_run() {
  // The fill up to which a character goes in without a break (out_hz's test).
  const std::size_t room = settings_.line_size;
  const std::size_t old = settings_.old;
  if (room <= old + 4) return;
  const std::size_t max_count = room - old - 4;
  const std::uint8_t mask = settings_.hz_mask;
  while (out_.state == OUT_HZ_GB) {
    std::size_t n = 0;
    const std::uint8_t* p = src_.peek(n);
    std::size_t count = out_.line_count;
    if (count >= max_count) return;
    // Pairs that fit in the input window and on the line.
    const std::size_t pairs = std::min(n / 2, (max_count - count + 1) / 2);
    std::uint8_t* q = out_.buf + count;
    std::size_t k = 0;
    for (;;) {
      if (k + 8 <= pairs) {
        // Eight pairs at a time while they go straight in (the line buffer has room for the block).
        bool stop;
        const std::size_t good = span_block(p + 2 * k, q + 2 * k, mask, stop);
        cap = stop && old == 0 ? 0 : cap;
        k += good;
        if (good == 8) continue;
        break;  // pair k is one the rules must see
      }
      if (k == pairs) break;
      const std::uint8_t a = p[2 * k], b = p[2 * k + 1];
      bool stop = false;
      if (!span_pair(a, b, stop)) break;
      cap = stop && old == 0 ? 0 : cap;
      q[2 * k] = a & mask;
      q[2 * k + 1] = b & mask;
      ++k;
    }
    const std::size_t i = 2 * k;
    count += i;
    out_.line_count = count;
    if (i == 0) return;
    last = LAST_GB;
    new_line = 0;
    cur_c = p[i - 2];
    next_c = p[i - 1];
    src_.skip(i);
    if (k < pairs || i + 1 < n) return;  // stopped at a byte the rules must see, or at the margin
  }
}

// Reads the second byte of a pair; true when the pair is valid (and fixed up by `fan`).
bool Converter::take_pair() {
  next_c = get_one();
  if (next_c == -1) {
    refuse(cur_c);
    return false;
  }
  if (next_c == 0xA0 || next_c == 0xFF) {
    // A second byte A0 or FF spoils the pair: both bytes go.
    if (settings_.error_out) {
      out_.call_two(static_cast<std::uint8_t>(cur_c), static_cast<std::uint8_t>(next_c));
    }
    return false;
  }
  if (next_c < 0xA0) {
    // Only the lead byte goes; the second byte starts the next character.
    refuse(cur_c);
    seek_back(1);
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
  if (cur_c >= 0xB0 || settings_.old) {
    out_.out_hz(static_cast<std::uint8_t>(cur_c), static_cast<std::uint8_t>(next_c));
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
  if (out_.state == OUT_HZ_GB) {
    if (alnum_form) {
      gb_2hz();
    } else {
      out_.out_hz(a, b);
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
        out_.out_hz(a, b);
      } else {
        out_.out_one_hz(static_cast<std::uint8_t>(b - 0x80));
      }
    } else {
      out_.out_one_hz(static_cast<std::uint8_t>(b - 0x80));
      cap_it(next_c);
    }
    return;
  }
  // At the start of a line the look-ahead decides whether GB text follows.
  const bool gb_at_line_start = new_line && what_next() == 1;
  if (gb_at_line_start || !hz_ascii_form()) out_.out_hz(a, b);
}

// Writes the ASCII form of a row 1, 2 pair outside a span; false when it has none.
bool Converter::hz_ascii_form() {
  const int b = next_c;
  std::string_view text;
  if (cur_c == 0xA2 && b >= 0xB1 && b <= 0xD8) {
    text = a2_table1[b - 0xB1];
  } else if (cur_c == 0xA2 && b >= 0xF1 && b <= 0xFC) {
    text = a2_table2[b - 0xF1];
  } else if (cur_c == 0xA1 && b == 0xA3) {
    text = ".";
    cap = 0;
  } else if (cur_c == 0xA1 && b == 0xAA) {
    text = "--";
  } else if (cur_c == 0xA1 && (b == 0xB0 || b == 0xB1)) {
    text = "\"";
  } else if (cur_c == 0xA1 && b == 0xE7) {
    text = "$";
  } else {
    return false;
  }
  // Numbered forms go out whole; the single marks byte by byte.
  if (cur_c == 0xA2) {
    out_.out_string(text.data(), text.size());
  } else {
    for (char c : text) out_.out_one_hz(static_cast<std::uint8_t>(c));
  }
  return true;
}

// HZ text carries no ASCII inside a span.
void Converter::close_span() {
  out_.append('~');
  out_.append('}');
  out_.state = OUT_HZ_ASCII;
}

void Converter::hz_ascii() {
  if (out_.state == OUT_HZ_GB && !settings_.old) {
    if (is_alnum(cur_c)) {
      ascii_2gb();
    } else {
      ascii_punch();
    }
    new_line = 0;
    return;
  }
  if (out_.state == OUT_HZ_GB) close_span();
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
    out_.out_one_hz(static_cast<std::uint8_t>(cur_c));
    last = LAST_PUNCT;
  }
  cap_it(cur_c);
  new_line = 0;
}

// Words with single blanks between them, taken here as the loop would take
// each blank and each word, while the blank fits on the line.
void Converter::hz_words() {
  const std::size_t line_size = settings_.line_size;
  while (out_.state == OUT_HZ_ASCII && out_.line_count < line_size) {
    std::size_t n = 0;
    const std::uint8_t* p = src_.peek(n);
    if (n < 2 || p[0] != ' ' || !is_alnum(p[1])) return;
    out_.append(' ');
    last = LAST_SPACE;
    cur_c = p[1];
    src_.skip(2);
    ascii_2string();
  }
}

// A line end closes an open span; a CR takes the LF after it.
void Converter::hz_line_end() {
  if (cur_c == 0x0D) take_lf();
  if (out_.state == OUT_HZ_GB) close_span();
  out_.out_line(0);
  new_line = 1;
}

}  // namespace yot
