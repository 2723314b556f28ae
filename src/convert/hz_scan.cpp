// The HZ loop's fast lane: a small state machine over the buffered bytes.
// Outside a span it writes the plain words, single blanks and marks that go
// out as ASCII; inside one the pairs, marks, blanks and full-width words
// that go into it. It moves between the two where a hanzi opens a span, a
// line end or an ASCII word closes one, keeping the context in locals.
// Whatever needs the rules' own reading (the window's end, refused bytes,
// tabs, runs of blanks, pairs by context, doubled marks, words that may join
// or be addresses, a break before a span) ends the lane, and is left to a
// step of its own or to hz_char. Every step writes exactly what the rules
// would.
#include <array>
#include <cstring>

#include "charset/gb2312.h"
#include "common/bytes.h"
#include "charset/gb_pairs.h"
#include "convert/byte_sets.h"
#include "convert/converter.h"
#include "convert/plain_words.h"
#include "kernels/pairs.h"
#include "kernels/words.h"

namespace yot {
namespace {

// ASCII marks outside a span, written as they are ('~' doubled).
constexpr auto kPlainMark = [] {
  std::array<bool, 256> t{};
  for (int c = 0x21; c <= 0x7F; ++c) t[c] = !is_alnum(c);
  return t;
}();

// An ASCII mark inside a span: the GB pair it becomes, or a lead of 0 for
// the marks whose rules look at the next byte or write ASCII. Most become
// their full-width form A3 (mark | 80).
constexpr auto kSpanMarks = [] {
  std::array<GbPair, 128> t{};
  for (int c = 0x21; c < 0x7F; ++c) {
    if (!is_alnum(c)) t[c] = {0xA3, static_cast<std::uint8_t>(c | 0x80)};
  }
  t['$'] = {0xA1, 0xE7};  // A3 A4 is the yuan sign
  t['`'] = {0xA1, 0xA2};
  for (int c : {'"', '(', '-', '.', '<', '>', '[', ']'}) t[c] = {};
  return t;
}();

constexpr bool is_line_end(std::uint8_t c) { return c == 0x0D || c == 0x0A; }

}  // namespace

void Converter::scan_hz() {
  if (settings_.old) return;
  for (;;) {
    std::size_t n = 0;
    const std::uint8_t* p = src_.peek(n);
    if (n < 2) return;  // the rules read on past the window themselves
    const std::size_t k = scan_lane(p, n);
    if (k > 0) {
      src_.skip(k);
    } else if (!scan_event(p, n)) {
      return;
    }
  }
}

// The n bytes at p through the lane, as far as it goes; how many it took.
std::size_t Converter::scan_lane(const std::uint8_t* p, std::size_t n) {
  Lane ln{p, p + n, nullptr, nullptr, nullptr, {last, cap, new_line, cur_c, next_c}};
  bool open = hz_.span_open();
  lane_line(ln, open);
  for (bool going = true; going;) {
    switch (open ? span_steps(ln) : text_steps(ln)) {
      case Turn::kLineEnd:
        lane_line_end(ln, open);
        open = false;
        break;
      case Turn::kOpen:
        hz_.advance(static_cast<std::size_t>(ln.q - ln.line));
        open = hz_.open_span_in_line();  // else a break comes first: open_span's
        going = open;
        lane_line(ln, open);
        break;
      case Turn::kOpenWithPair:
        hz_.advance(static_cast<std::size_t>(ln.q - ln.line));
        open = hz_.open_span_in_line();  // else a break comes first: the rules'
        going = open;
        if (open) lane_open_pair(ln);
        lane_line(ln, open);
        break;
      case Turn::kBreak:
        hz_.advance(static_cast<std::size_t>(ln.q - ln.line));
        hz_.break_in_span();
        lane_line(ln, true);
        break;
      case Turn::kBreakLine:
        hz_.advance(static_cast<std::size_t>(ln.q - ln.line));
        hz_.out_line(1);
        lane_line(ln, false);
        break;
      case Turn::kAsciiWord:
        lane_ascii_word(ln);
        open = false;
        break;
      case Turn::kStop:
        going = false;
        break;
    }
  }
  hz_.advance(static_cast<std::size_t>(ln.q - ln.line));
  last = ln.cx.last;
  cap = ln.cx.cap;
  new_line = ln.cx.new_line;
  cur_c = ln.cx.cur;
  next_c = ln.cx.next;
  return static_cast<std::size_t>(ln.s - p);
}

// Where the lane writes on the writer's line, and how far: pairs while they
// fit before a break inside a span, ASCII while it fits outside one.
void Converter::lane_line(Lane& ln, bool open) {
  ln.line = ln.q = hz_.tail();
  ln.q_end = ln.line + (open ? 2 * hz_.pairs_before_break() : hz_.text_room());
}

// CR LF, a lone CR or a lone LF: the line ends, and with it an open span.
void Converter::lane_line_end(Lane& ln, bool open) {
  const std::uint8_t c = ln.s[0];
  ln.cx.cur = c;
  std::size_t k = 1;
  if (c == 0x0D) {
    ln.cx.next = ln.s[1];
    k = ln.s[1] == 0x0A ? 2 : 1;
  }
  ln.s += k;
  hz_.advance(static_cast<std::size_t>(ln.q - ln.line));
  if (open) hz_.close_span();
  hz_.out_line(0);
  ln.cx.new_line = 1;
  lane_line(ln, false);
}

// The row pair that opened the span goes in first.
void Converter::lane_open_pair(Lane& ln) {
  std::uint8_t* t = hz_.tail();
  t[0] = ln.row.pair.a & settings_.hz_mask;
  t[1] = ln.row.pair.b & settings_.hz_mask;
  hz_.advance(2);
  ln.cx.took_pair(ln.row.pair.a, ln.row.pair.b);
  if (ln.row.stops) ln.cx.cap = 0;
  ln.s += 2;
}

// A pair of rows 1 to 7 outside a span, placed by context as the rules
// place it: GB next to GB text (it opens a span), else its ASCII form where
// it has one. Not taken for full-width spaces, letters and digits, for pairs
// the rules drop, and where the look-ahead at a line's start would read past
// the window.
Converter::RowPair Converter::row_pair(const std::uint8_t* s, const std::uint8_t* end, bool line_start) {
  RowPair r;
  int a = s[0], b = s[1];
  if (a > 0xA7 || !gb_assigned(s[0], s[1])) return r;
  fan(a, b);
  if ((a == 0xA1 && b == 0xA1) || full_width_alnum(a, b)) return r;
  int next = 0;
  if (line_start) {
    next = next_in(s + 2, static_cast<std::size_t>(end - s) - 2);
    if (next == kUndecided) return r;
  }
  r.taken = true;
  r.pair = {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b)};
  r.gb = line_start && next == 1;
  if (a == 0xA3) {
    // Full-width punctuation: its ASCII mark ('~' doubled).
    r.stops = ends_sentence(b);
    r.text = {static_cast<std::uint8_t>(b - 0x80), static_cast<std::uint8_t>(b - 0x80)};
    r.len = b == 0xFE ? 2 : 1;
    return r;
  }
  const std::string_view form = ascii_form(a, b);
  if (r.gb || form.empty()) {
    r.gb = true;
    return r;
  }
  std::memcpy(r.text.data(), form.data(), form.size());
  r.len = form.size();
  r.stops = a == 0xA1 && b == 0xA3;
  return r;
}

// A word inside a span before ASCII text goes out as ASCII, cased, which
// closes the span.
void Converter::lane_ascii_word(Lane& ln) {
  const std::uint8_t* s = ln.s;
  const std::size_t w = ln.word;
  std::uint8_t word[80];
  cased_copy(s, w, word, ln.cx.cap);
  ln.cx.cur = s[0];
  ln.cx.last = ln.word_last;
  ln.cx.new_line = 0;
  ln.s += w;
  hz_.advance(static_cast<std::size_t>(ln.q - ln.line));
  hz_.out_string(word, w);
  lane_line(ln, false);
}

// A word the lane found, plain or joined (with `dash`, also by '-'): its
// length, `last` for its last character; 0 when the rules collect it.
std::size_t Converter::lane_word(const std::uint8_t* p, std::size_t n, bool dash, std::uint8_t& last) {
  const std::size_t w = plain_word_at(p, n);
  if (w == 0) return joined_word(p, n, dash, last);
  last = p[w - 1] >= 'A' ? LAST_LETTER : LAST_DIGIT;
  return w;
}

// The w bytes of a word at p into q as the rules case it (with ch_case).
void Converter::cased_copy(const std::uint8_t* p, std::size_t w, std::uint8_t* q, std::uint8_t& cap) const {
  if (settings_.ch_case == 0) {
    std::memcpy(q, p, w);
    return;
  }
  q[0] = cased_first(p[0], w - 1, cap);
  for (std::size_t i = 1; i < w; ++i) q[i] = static_cast<std::uint8_t>(to_lower(p[i]));
}

// Inside an open span: the bytes that go into it, while the pairs fit
// before a break; what ended them.
Converter::Turn Converter::span_steps(Lane& ln) {
  const std::uint8_t mask = settings_.hz_mask;
  const std::uint8_t* s = ln.s;
  const std::uint8_t* const end = ln.end;
  std::uint8_t* q = ln.q;
  std::uint8_t* const q_end = ln.q_end;
  Context cx = ln.cx;
  Turn turn = Turn::kStop;
  while (end - s >= 2) {  // a step sees the byte after it
    const std::uint8_t c = s[0];
    if (q >= q_end) {
      // The line is full: a line end ends it, a pair that goes in breaks it inside the span.
      if (is_line_end(c)) turn = Turn::kLineEnd;
      if (kernels::has_pair(kernels::kStraightPairs, c, s[1])) turn = Turn::kBreak;
      break;
    }
    if (c >= 0xA1) {
      if (c >= kernels::kVectorFirst && c <= kernels::kVectorLast && q_end - q >= 16 && end - s >= 16) {
        // Plain hanzi eight at a time (the line has room for the block).
        const std::size_t k = kernels::vector_run(s, q, mask);
        if (k > 0) {
          s += 2 * k;
          q += 2 * k;
          cx.took_pair(s[-2], s[-1]);
          continue;
        }
      }
      const std::uint8_t b = s[1];
      if (c == 0xA1 && b == 0xA1) {
        const Blanks r = lane_blanks(s, end, q, q_end, true, cx);
        if (r.taken == 0) break;
        s += r.taken;
        q += r.written;
        continue;
      }
      if (!kernels::has_pair(kernels::kStraightPairs, c, b)) break;
      if (kernels::has_pair(kernels::kStoppingPairs, c, b)) cx.cap = 0;
      q[0] = c & mask;
      q[1] = b & mask;
      s += 2;
      q += 2;
      cx.took_pair(c, b);
      continue;
    }
    if (c == 0x20 && !kEndsOrGoesOn[s[1]]) {
      // A single blank: a full-width space after a word, nothing after GB text or a mark.
      if (cx.last == LAST_LETTER || cx.last == LAST_DIGIT) {
        q[0] = q[1] = 0xA1 & mask;
        q += 2;
      }
      cx.took(c);
      ++s;
      continue;
    }
    if (c == 0x20 || c == 0x09) {
      const Blanks r = lane_blanks(s, end, q, q_end, true, cx);
      if (r.taken == 0) break;
      s += r.taken;
      q += r.written;
      continue;
    }
    if (c < 0x20 || c >= 0x80) {
      if (is_line_end(c)) turn = Turn::kLineEnd;
      break;
    }
    if (is_alnum(c)) {
      // A word: full-width in the span when GB text (or the line's end) follows.
      std::uint8_t word_last = 0;
      const std::size_t w = lane_word(s, static_cast<std::size_t>(end - s), false, word_last);
      if (w == 0) break;
      const int next = next_in(s + w, static_cast<std::size_t>(end - s) - w);
      if (next == kUndecided) break;
      if (next == 0) {
        turn = Turn::kAsciiWord;
        ln.word = w;
        ln.word_last = word_last;
        break;
      }
      if (2 * w > static_cast<std::size_t>(q_end - q)) break;
      for (std::size_t i = 0; i < w; ++i) {
        q[2 * i] = 0xA3 & mask;
        q[2 * i + 1] = static_cast<std::uint8_t>(s[i] + 0x80) & mask;
      }
      cx.took(c);
      cx.last = word_last;
      s += w;
      q += 2 * w;
      continue;
    }
    GbPair m = kSpanMarks[c];
    if (m.a != 0) {
      if (c == '!' || c == '?') cx.cap = 0;
      cx.last = LAST_PUNCT;
    } else if (!span_mark(c, s[1], m, cx)) {
      break;
    }
    q[0] = m.a & mask;
    q[1] = m.b & mask;
    q += 2;
    cx.took(c);
    ++s;
  }
  return ln.left_at(s, q, cx, turn);
}

// A run of blanks at s (spaces, tabs, full-width spaces), the first `first`
// bytes of it `width` wide, written as the rules write it when it fits at q:
// full-width spaces inside a span, spaces outside one, and nothing before a
// line end or a form feed. Nothing taken when the window ends first.
Converter::Blanks Converter::blank_run(const std::uint8_t* s, const std::uint8_t* end, std::size_t first,
                                       std::size_t width, bool span, std::uint8_t* q,
                                       const std::uint8_t* q_end) const {
  const std::uint8_t* t = s + first;
  for (;;) {
    if (t == end) return {};  // the window ends inside the run
    if (t[0] == 0x20) {
      width += 1;
      ++t;
    } else if (t[0] == 0x09) {
      width += settings_.tab_size;
      ++t;
    } else if (t[0] == 0xA1) {
      if (end - t < 2) return {};
      if (t[1] != 0xA1) break;  // A1 and another code end the run
      width += 2;
      t += 2;
    } else {
      break;
    }
  }
  const std::size_t taken = static_cast<std::size_t>(t - s);
  if (t[0] == 0x0A || t[0] == 0x0D || t[0] == 0x0C) return {taken, 0};
  const std::size_t out = span ? 2 * ((width + 1) / 2) : width;
  if (out > static_cast<std::size_t>(q_end - q)) return {};
  std::memset(q, span ? 0xA1 & settings_.hz_mask : 0x20, out);
  return {taken, out};
}

// A run of blanks in the lane, inside a span or not, with what it does to
// the context: a space or tab is a blank item (inside a span only a space
// after a word has width), a full-width space leaves the last item and the
// line's start. Nothing taken when the rules must measure it.
Converter::Blanks Converter::lane_blanks(const std::uint8_t* s, const std::uint8_t* end, std::uint8_t* q,
                                         const std::uint8_t* q_end, bool span, Context& cx) const {
  const std::uint8_t c = s[0];
  const bool wide = c == 0xA1;
  const bool after_word = cx.last == LAST_LETTER || cx.last == LAST_DIGIT;
  const std::size_t width = wide ? 2 : c == 0x09 ? settings_.tab_size : !span || after_word ? 1 : 0;
  const Blanks r = blank_run(s, end, wide ? 2 : 1, width, span, q, q_end);
  if (r.taken == 0) return r;
  if (wide) {
    cx.cur = cx.next = 0xA1;
    return r;
  }
  if (!span) cx.last = LAST_SPACE;
  cx.took(c);
  return r;
}

// The marks inside a span whose pair depends on the context or on the
// byte d after them, as one GB pair; false (and nothing done) for those the
// rules must see: a '(' before a digit may open a numbered form, a doubled
// mark is one GB mark, DEL closes the span.
bool Converter::span_mark(std::uint8_t c, std::uint8_t d, GbPair& m, Context& cx) {
  switch (c) {
    case '"':
      m = {0xA1, static_cast<std::uint8_t>(quota ? 0xB1 : 0xB0)};  // opening and closing marks alternate
      quota ^= 1;
      cx.last = LAST_PUNCT;
      return true;
    case '(':
      if (is_digit(d)) return false;
      m = {0xA3, 0xA8};  // the last item stays as it was
      return true;
    case '-':
    case '<':
    case '>':
    case '[':
    case ']':
      if (d == c) return false;
      m = {0xA3, static_cast<std::uint8_t>(c | 0x80)};
      break;
    case '.':
      // Ideographic after GB text, where it ends the sentence; else full-width,
      // and the sentence goes on inside a word.
      if (d == c) return false;
      m = cx.last == LAST_GB ? GbPair{0xA1, 0xA3} : GbPair{0xA3, 0xAE};
      cx.cap = cx.last == LAST_GB ? 0 : d >= 0x80 || is_alnum(d) ? 1 : 0;
      break;
    default:
      return false;
  }
  cx.next = d;
  cx.last = LAST_PUNCT;
  return true;
}

// Outside a span: the plain words, single blanks and marks that go out as
// ASCII, while they fit on the line; what ended them.
Converter::Turn Converter::text_steps(Lane& ln) {
  const bool cased = settings_.ch_case != 0;
  const std::uint8_t* s = ln.s;
  const std::uint8_t* const end = ln.end;
  std::uint8_t* q = ln.q;
  std::uint8_t* const q_end = ln.q_end;
  Context cx = ln.cx;
  Turn turn = Turn::kStop;
  while (end - s >= 2) {  // a step sees the byte after it
    const std::uint8_t c = s[0];
    if (is_alnum(c)) {
      // A word, cased whole onto the line.
      const std::size_t avail = static_cast<std::size_t>(end - s);
      const std::size_t room = static_cast<std::size_t>(q_end - q);
      std::uint8_t word_last = 0;
      const std::size_t w = lane_word(s, avail, true, word_last);
      if (w == 0) break;
      if (w > room) {
        // A word shorter than the line goes whole onto the next one.
        if (w < settings_.line_size) turn = Turn::kBreakLine;
        break;
      }
      if (w < 16 && avail > 16) {
        // Sixteen bytes at a time (the line has slack for them): the joining
        // marks already have the bit that makes a capital small.
        q[0] = cased ? cased_first(c, w - 1, cx.cap) : c;
        kernels::copy16(s + 1, q + 1, cased);
      } else {
        cased_copy(s, w, q, cx.cap);
      }
      cx.last = word_last;
      cx.took(c);
      s += w;
      q += w;
      continue;
    }
    if (c == 0x20 && !kEndsOrGoesOn[s[1]]) {
      if (q == q_end) {
        turn = Turn::kBreakLine;  // a blank on a full line starts the next one
        break;
      }
      *q++ = 0x20;
      cx.last = LAST_SPACE;
    } else if (c == 0x20 || c == 0x09 || (c == 0xA1 && s[1] == 0xA1)) {
      const Blanks r = lane_blanks(s, end, q, q_end, false, cx);
      if (r.taken == 0) break;
      s += r.taken;
      q += r.written;
      continue;
    } else if (kPlainMark[c]) {
      const std::ptrdiff_t width = c == '~' ? 2 : 1;  // a literal tilde is "~~"
      if (q_end - q < width) {
        turn = Turn::kBreakLine;
        break;
      }
      q[0] = q[width - 1] = c;
      q += width;
      cx.last = LAST_PUNCT;
      if (c == '.' || c == '?' || c == '!') cx.cap = 0;
    } else if (c >= 0xA1 && c <= 0xFE) {
      // A hanzi opens a span; a pair of rows 1 to 7 goes by context.
      if (kSpanLead[c] == kSpanHanzi && gb_assigned(c, s[1])) {
        turn = Turn::kOpen;
        break;
      }
      const RowPair r = row_pair(s, end, cx.new_line != 0);
      if (!r.taken) break;
      if (r.gb) {
        turn = Turn::kOpenWithPair;
        ln.row = r;
        break;
      }
      if (static_cast<std::size_t>(q_end - q) < r.len) break;
      std::memcpy(q, r.text.data(), r.len);
      q += r.len;
      cx.took_pair(r.pair.a, r.pair.b);
      if (r.stops) cx.cap = 0;
      s += 2;
      continue;
    } else {
      if (is_line_end(c)) turn = Turn::kLineEnd;
      break;
    }
    cx.took(c);
    ++s;
  }
  return ln.left_at(s, q, cx, turn);
}

// The event that ended the lane, where it has a step of its own; false
// when the rules must take it.
bool Converter::scan_event(const std::uint8_t* p, std::size_t n) {
  if (is_alnum(p[0])) return hz_.span_open() ? scan_gb_word(p, n) : scan_word(p);
  return p[0] >= 0xA1 && !hz_.span_open() && open_span(p);
}

// A hanzi outside a span where the line must break first: out_hz writes it
// where the span opens. False for the pairs the rules place by context.
bool Converter::open_span(const std::uint8_t* p) {
  const std::uint8_t a = p[0], b = p[1];
  if (kSpanLead[a] != kSpanHanzi || !gb_assigned(a, b)) return false;
  cur_c = a;
  next_c = b;
  src_.skip(2);
  last = LAST_GB;
  hz_.out_hz(a, b);
  new_line = 0;
  return true;
}

// A word outside a span that the lane left: collected by the rules.
bool Converter::scan_word(const std::uint8_t* p) {
  cur_c = p[0];
  src_.skip(1);
  new_line = 0;
  ascii_2string();
  return true;
}

// A word inside a span that the lane left: a plain word whose look-ahead
// reads past the window, or a word that the rules collect.
bool Converter::scan_gb_word(const std::uint8_t* p, std::size_t n) {
  cur_c = p[0];
  new_line = 0;
  const std::size_t w = plain_word_at(p, n);
  if (w == 0) {
    src_.skip(1);
    ascii_2gb();
    return true;
  }
  last = p[w - 1] >= 'A' ? LAST_LETTER : LAST_DIGIT;
  // The look-ahead may refill the stream's buffer under p: the word is kept first.
  std::uint8_t plain[16];
  std::memcpy(plain, p, w);
  src_.skip(w);
  if (what_next() == 0) {
    std::uint8_t word[16];
    case_into(word, plain[0], plain + 1, w - 1, true);
    hz_.out_string(word, w);
    return true;
  }
  for (std::size_t i = 0; i < w; ++i) hz_.out_hz(0xA3, static_cast<std::uint8_t>(plain[i] + 0x80));
  return true;
}

}  // namespace yot
