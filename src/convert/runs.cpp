// Letter and digit runs: collected whole, written as ASCII or full-width GB
// by context, and re-cased; the look-ahead `what_next` and the case rules.
#include <array>
#include <cstring>

#include "common/bytes.h"
#include "convert/converter.h"
#include "convert/plain_words.h"
#include "kernels/words.h"

namespace yot {

using plain::kAlnum;
using plain::word_ends_plain;

bool Converter::hz_output() const { return mode_.loop == Loop::kHz; }

// The first character of an ASCII run, already read, counts as taken directly.
void Converter::take_first(RunFlags& flags) {
  run_.clear();
  take_direct(cur_c, flags);
}

bool Converter::offer_address() {
  const auto c = static_cast<std::uint8_t>(cur_c);
  return is_letter(cur_c) ? web_address(c) != 0 || email(c) != 0 : ip_number(c) != 0;
}

// Takes the next character of an ASCII run; false when the run has ended.
// ',' joins digit to digit only; '.' (and '-' when `dash`) joins any two.
bool Converter::take_ascii(bool dash, RunFlags& flags) {
  const int c = get_one();
  if (c == -1) return false;
  const bool connector = c == ',' || c == '.' || (dash && c == '-');
  if (!is_alnum(c) && !connector) {
    seek_back(1);
    return false;
  }
  if (!connector) {
    take_direct(c, flags);
    return true;
  }
  run_.push_back(static_cast<std::uint8_t>(c));
  const int d = get_one();
  if (d == -1) return false;
  if (last == LAST_DIGIT && is_digit(d)) {
    run_.push_back(static_cast<std::uint8_t>(d));
    return true;
  }
  if (c != ',' && is_alnum(d)) {
    run_.push_back(static_cast<std::uint8_t>(d));
    last = is_letter(d) ? LAST_LETTER : LAST_DIGIT;
    return true;
  }
  run_.pop_back();
  seek_back(2);
  return false;
}

// Takes the next full-width letter or digit (A3 xx) of a run, in ASCII form.
// At the end of input a lone A3 is given back, or dropped when `ascii`.
bool Converter::take_full_width(bool ascii) {
  const int c = get_one();
  if (c == -1) return false;
  if (c != 0xA3) {
    seek_back(1);
    return false;
  }
  const int d = get_one();
  if (d == -1) {
    if (!ascii) seek_back(1);
    return false;
  }
  if (d <= 0xA0 || !is_alnum(d & 0x7F)) {
    seek_back(2);
    return false;
  }
  const int a = d - 0x80;
  run_.push_back(static_cast<std::uint8_t>(a));
  if (ascii) last = is_letter(a) ? LAST_LETTER : LAST_DIGIT;
  return true;
}

void Converter::case_run() {
  const std::size_t n = run_.size();
  run_.push_back(0);
  case_it(run_.data(), n);
  run_.pop_back();
}

// A plain word, whole in the buffer and ended by a byte that neither joins
// it nor could make it an address, is taken at once into the run: the same
// run that collecting it would give, as every address test would refuse it.
const std::uint8_t* Converter::plain_word_rest(std::size_t& w) {
  std::size_t n = 0;
  const std::uint8_t* p = src_.peek(n);
  const std::size_t limit = n < 78 ? n : 78;
  std::size_t i = 0;
  while (i < limit && kAlnum[p[i]]) ++i;
  w = i;
  return i == limit || !word_ends_plain(p, i, n) || web_ahead(static_cast<std::uint8_t>(cur_c), p, n) ? nullptr
                                                                                                      : p;
}

// A word at p (n bytes buffered) joined by '.', ',' between digits and, with
// `dash`, '-', collected as the rules collect it when the address tests
// refuse it from these bytes alone: its length (under 80, so one piece),
// `last` for its last character; 0 when the rules must read on.
std::size_t Converter::joined_word(const std::uint8_t* p, std::size_t n, bool dash, std::uint8_t& last) {
  if (!(is_letter(p[0]) ? email_refused(p + 1, n - 1) && !web_ahead(p[0], p + 1, n - 1)
                         : ip_refused(p + 1, n - 1)))
    return 0;
  std::uint8_t at = p[0] >= 'A' ? LAST_LETTER : LAST_DIGIT;
  std::size_t i = 1;
  for (;;) {
    for (; i < n && kAlnum[p[i]]; ++i) at = p[i] >= 'A' ? LAST_LETTER : LAST_DIGIT;
    if (i + 1 >= n || i >= 79) return 0;  // it reads past the window, or goes out in pieces
    const std::uint8_t c = p[i], d = p[i + 1];
    if (c != ',' && c != '.' && !(dash && c == '-')) break;
    // ',' joins digit to digit only; '.' (and '-') join any two.
    if (at == LAST_DIGIT && is_digit(d)) {
      i += 2;
    } else if (c != ',' && kAlnum[d]) {
      at = d >= 'A' ? LAST_LETTER : LAST_DIGIT;
      i += 2;
    } else {
      break;
    }
  }
  last = at;
  return i;
}

bool Converter::plain_word() {
  std::size_t w = 0;
  const std::uint8_t* p = plain_word_rest(w);
  if (!p) return false;
  run_.clear();
  run_.push_back(static_cast<std::uint8_t>(cur_c));
  run_.insert(run_.end(), p, p + w);
  last = run_.back() >= 'A' ? LAST_LETTER : LAST_DIGIT;
  src_.skip(w);
  return true;
}

// The same for a word of HZ output, which goes straight out.
bool Converter::plain_hz_word() {
  if (plain_hz_word16()) return true;
  std::size_t w = 0;
  const std::uint8_t* p = plain_word_rest(w);
  if (!p) return false;
  const auto first = static_cast<std::uint8_t>(cur_c);
  last = (w == 0 ? first : p[w - 1]) >= 'A' ? LAST_LETTER : LAST_DIGIT;
  const std::size_t len = w + 1;
  if (!hz_.span_open() && len <= hz_.text_room()) {
    // It fits on the line: cased straight into the line, as out_string would put it.
    case_into(hz_.tail(), first, p, w, true);
    hz_.advance(len);
    src_.skip(w);
    return true;
  }
  std::uint8_t word[80];
  case_into(word, first, p, w, true);
  src_.skip(w);
  hz_.out_string(word, len);
  return true;
}

// A plain word shorter than 16 that fits on the HZ line, found and cased 16
// bytes at a time: the same bytes as plain_hz_word's own path.
bool Converter::plain_hz_word16() {
  std::size_t n = 0;
  const std::uint8_t* p = src_.peek(n);
  if (n < 16 || hz_.span_open()) return false;
  const std::size_t w = kernels::word16(p);
  if (w == 16) return false;
  if (!word_ends_plain(p, w, n) || w + 1 > hz_.text_room() || web_ahead(static_cast<std::uint8_t>(cur_c), p, n))
    return false;
  const auto first = static_cast<std::uint8_t>(cur_c);
  std::uint8_t* q = hz_.tail();  // the line has slack for the 17 bytes
  const bool cased = settings_.ch_case != 0;
  q[0] = cased ? cased_first(first, w, cap) : first;
  kernels::copy16(p, q + 1, cased);
  last = (w == 0 ? first : p[w - 1]) >= 'A' ? LAST_LETTER : LAST_DIGIT;
  hz_.advance(w + 1);
  src_.skip(w);
  return true;
}

void Converter::ascii_2string() {
  if (hz_output() && plain_hz_word()) return;
  RunFlags flags;
  take_first(flags);
  if (offer_address()) return;
  for (;;) {
    // Letters and digits already buffered are taken as take_ascii would take them.
    std::size_t n = 0;
    const std::uint8_t* p = src_.peek(n);
    std::size_t i = 0;
    for (; i < n && is_alnum(p[i]); ++i) {
      take_direct(p[i], flags);
      if (run_.size() >= 80) {
        src_.skip(i + 1);
        write_run(flags);
        run_.clear();
        p = src_.peek(n);
        i = static_cast<std::size_t>(-1);
      }
    }
    src_.skip(i);
    if (!take_ascii(true, flags)) break;
    // A long word goes out in pieces of 80.
    if (run_.size() >= 80) {
      write_run(flags);
      run_.clear();
    }
  }
  if (!run_.empty()) write_run(flags);
}

void Converter::write_run(const RunFlags& flags) {
  case_run();
  if (hz_output()) {
    hz_.out_string(run_.data(), run_.size());
  } else if ((flags.di && settings_.number) || (flags.le && settings_.letter)) {
    for (std::uint8_t c : run_) route_.out_gb(0xA3, static_cast<std::uint8_t>(c + 0x80));
  } else {
    for (std::uint8_t c : run_) route_.out_as(c);
  }
}

void Converter::ascii_2gb() {
  if (plain_word()) {
    end_gb_run();
    return;
  }
  RunFlags flags;
  take_first(flags);
  if (offer_address()) return;
  while (take_ascii(false, flags)) {
  }
  end_gb_run();
}

void Converter::gb_2hz() {
  run_.clear();
  run_.push_back(static_cast<std::uint8_t>(next_c - 0x80));
  while (take_full_width(false)) {
  }
  end_gb_run();
}

void Converter::gb_2ascii() {
  const int a = next_c - 0x80;
  run_.clear();
  run_.push_back(static_cast<std::uint8_t>(a));
  last = is_letter(a) ? LAST_LETTER : LAST_DIGIT;
  while (take_full_width(true)) {
  }
  case_run();
  hz_.out_string(run_.data(), run_.size());
}

// A run inside GB text stays full-width in the span; before a word it goes out as ASCII.
void Converter::end_gb_run() {
  if (what_next() == 0) {
    case_run();
    hz_.out_string(run_.data(), run_.size());
    return;
  }
  for (std::uint8_t c : run_) hz_.out_hz(0xA3, static_cast<std::uint8_t>(c + 0x80));
}

// What the characters after the position say: 1 GB text follows, 0 ASCII
// text, -1 a line end or the end of input. The buffered bytes answer it
// mostly; else it reads on (and steps back to where it began).
int Converter::what_next() {
  std::size_t n = 0;
  const std::uint8_t* p = src_.peek(n);
  const int answer = next_in(p, n);
  return answer != kUndecided ? answer : what_next_read();
}

namespace {

// How what_next takes a byte: it skips blanks, ASCII punctuation, the other
// controls and 80; a pair A1 or A3 is told by its second byte.
enum class Next : std::uint8_t { kSkip, kGb, kAscii, kEnd, kPair };
constexpr auto kNext = [] {
  std::array<Next, 256> t{};
  for (int c = 0xA2; c <= 0xFF; ++c) t[c] = Next::kGb;
  for (int c = 0x81; c <= 0xA0; ++c) t[c] = Next::kAscii;
  for (int c = 0; c < 0x80; ++c) {
    if (is_alnum(c)) t[c] = Next::kAscii;
  }
  t[0x0D] = t[0x0A] = t[0x0C] = Next::kEnd;
  t[0xA1] = t[0xA3] = Next::kPair;
  return t;
}();

}  // namespace

// what_next's answer from the n bytes at p alone, kUndecided when they end first.
int Converter::next_in(const std::uint8_t* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    switch (kNext[p[i]]) {
      case Next::kSkip:
        continue;
      case Next::kGb:
        return 1;
      case Next::kAscii:
        return 0;
      case Next::kEnd:
        return -1;
      case Next::kPair:
        break;
    }
    if (i + 1 >= n) return kUndecided;  // the second byte is not buffered
    const std::uint8_t c = p[i], d = p[++i];
    if (c == 0xA1) {
      if (d == 0xA1) continue;  // a full-width space is skipped
      return 1;
    }
    return d >= 0xA1 && is_alnum(d & 0x7F) ? 0 : 1;
  }
  return kUndecided;
}

int Converter::what_next_read() {
  std::size_t count = 0;
  int answer = -1;
  auto read = [&] {
    src_.reserve_back(count + 1);
    const int c = get_one();
    if (c != -1) ++count;
    return c;
  };
  for (;;) {
    const int c = read();
    if (c == -1) break;
    if (c >= 0xB1) {
      answer = 1;
    } else if (c == 0x0D || c == 0x0A || c == 0x0C) {
      answer = -1;
    } else if (is_alnum(c)) {
      answer = 0;
    } else if (c == 0xA1) {
      const int d = read();
      if (d == 0xA1) continue;  // a full-width space is skipped
      answer = d == -1 ? -1 : 1;
    } else if (c == 0xA3) {
      const int d = read();
      answer = d == -1 ? -1 : (d >= 0xA1 && is_alnum(d & 0x7F)) ? 0 : 1;
    } else if (c >= 0x81 && c <= 0xA0) {
      answer = 0;
    } else if (c >= 0xA2) {
      answer = 1;
    } else {
      continue;  // blanks, ASCII punctuation, other controls and 80 are skipped
    }
    break;
  }
  seek_back(count);
  return answer;
}

void Converter::case_it(std::uint8_t* c, std::size_t len) {
  c[len] = 0;
  if (len > 0) case_into(c, c[0], c + 1, len - 1);
}

// The first byte of a run of 1 + w bytes, cased: capital at the start of a
// sentence (`cap` 0, which the capital sets), "I" alone, else lower case.
std::uint8_t Converter::cased_first(std::uint8_t first, std::size_t w, std::uint8_t& cap) {
  if (cap == 0 && is_letter(first)) {
    cap = 1;
    return static_cast<std::uint8_t>(to_upper(first));
  }
  if (w == 0 && (first == 'i' || first == 'I')) return 'I';
  return static_cast<std::uint8_t>(to_lower(first));
}

// The run `first` and the w bytes at `rest`, cased into dst (which may be the
// run itself). With `alnum` every byte is a letter or digit, whose lower case
// is the byte with bit 0x20 set.
void Converter::case_into(std::uint8_t* dst, std::uint8_t first, const std::uint8_t* rest, std::size_t w,
                          bool alnum) {
  auto lower = [alnum](std::uint8_t b) {
    return static_cast<std::uint8_t>(alnum ? b | 0x20 : b + (is_upper(b) ? 0x20 : 0));
  };
  if (!settings_.ch_case) {
    dst[0] = first;
    if (dst + 1 != rest) std::memmove(dst + 1, rest, w);
    return;
  }
  dst[0] = cased_first(first, w, cap);
  for (std::size_t i = 0; i < w; ++i) dst[i + 1] = lower(rest[i]);
}


}  // namespace yot
