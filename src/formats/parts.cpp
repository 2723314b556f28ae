/*
 * Recognises the lines that number a part and returns the two numbers with the name left over, or
 * nothing. Both entry points drop the line end and read numbers through number_at, whose position
 * argument carries the scan forward; a pair counts if sound accepts it. subject_part hands each
 * likely spot to bracketed or spelled, which read on from there. No state is kept between calls.
 */
#include "formats/parts.h"

#include <cctype>

namespace yot {
namespace {

constexpr unsigned kMostParts = 100000;

std::string_view without_line_end(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A decimal number of at most six digits at `at`, which moves past it.
std::optional<unsigned> number_at(std::string_view s, std::size_t& at) {
  const std::size_t from = at;
  // Six digits keep n at 999999 or less; a seventh stays unread, so a caller that expects '/' or "
  // of " next refuses the line.
  unsigned n = 0;
  while (at < s.size() && at - from < 6 && std::isdigit(static_cast<unsigned char>(s[at]))) n = n * 10 + (s[at++] - '0');
  if (at == from) return std::nullopt;
  return n;
}

bool word_at(std::string_view s, std::size_t at, std::string_view word) {
  // `at` must not exceed s.size(), as the subtraction is unsigned. `word` must be in lower case,
  // since the text alone is folded.
  if (s.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(s[at + i])) != word[i]) return false;
  }
  return true;
}

bool sound(unsigned number, unsigned total) {
  return number >= 1 && total >= number && total <= kMostParts;
}

// "N/M" closed by `close` at `at` (just past the opening bracket).
std::optional<PartMark> bracketed(std::string_view s, std::size_t open, char close) {
  std::size_t at = open + 1;
  const auto n = number_at(s, at);
  if (!n || at >= s.size() || s[at] != '/') return std::nullopt;
  ++at;
  const auto m = number_at(s, at);
  if (!m || at >= s.size() || s[at] != close || !sound(*n, *m)) return std::nullopt;
  std::string name(trimmed(s.substr(0, open)));
  name += trimmed(s.substr(at + 1));
  return PartMark{*n, *m, name};
}

// "part N of M", any case.
std::optional<PartMark> spelled(std::string_view s, std::size_t at) {
  std::size_t p = at + 4;
  while (p < s.size() && s[p] == ' ') ++p;
  const auto n = number_at(s, p);
  if (!n || !word_at(s, p, " of ")) return std::nullopt;
  p += 4;
  const auto m = number_at(s, p);
  if (!m || !sound(*n, *m)) return std::nullopt;
  // "r.bin - part 2 of 8" leaves "r.bin -" here, and the loop below cuts it to "r.bin".
  std::string name(trimmed(s.substr(0, at)));
  while (!name.empty() && (name.back() == '-' || name.back() == ',' || name.back() == ' ')) name.pop_back();
  return PartMark{*n, *m, name};
}

}  // namespace

std::optional<PartMark> uuenview_part(std::string_view line) {
  const std::string_view s = without_line_end(line);
  constexpr std::string_view head = "_=_ Part ";
  if (s.substr(0, head.size()) != head) return std::nullopt;
  std::size_t at = head.size();
  const auto n = number_at(s, at);
  // number_at stops at the end of s at the latest, so substr cannot throw on a short line.
  if (!n || s.substr(at, 4) != " of ") return std::nullopt;
  at += 4;
  const auto m = number_at(s, at);
  constexpr std::string_view file = " of file ";
  if (!m || s.substr(at, file.size()) != file || !sound(*n, *m)) return std::nullopt;
  return PartMark{*n, *m, std::string(trimmed(s.substr(at + file.size())))};
}

std::optional<PartMark> subject_part(std::string_view line) {
  std::string_view s = without_line_end(line);
  if (!word_at(s, 0, "subject:")) return std::nullopt;
  s = trimmed(s.substr(8));
  // The last mark counts: a name may hold brackets of its own.
  for (std::size_t at = s.size(); at-- > 0;) {
    std::optional<PartMark> mark;
    if (s[at] == '[') mark = bracketed(s, at, ']');
    if (s[at] == '(') mark = bracketed(s, at, ')');
    if (word_at(s, at, "part") && (at == 0 || s[at - 1] == ' ')) mark = spelled(s, at);
    if (mark) return mark;
  }
  return std::nullopt;
}

}  // namespace yot
