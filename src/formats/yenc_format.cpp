/*
 * Turns the keyword lines of a yEnc block into structs. Each parser checks the keyword, drops it
 * and the line end with `after`, and has `fields` walk the rest, passing every key and value to a
 * lambda. The lambda offers the pair to number_field or hex_field for each known key; these answer
 * true for a key that is not theirs, which is how unknown keys get through. Required fields and
 * ranges are checked after the walk, and any failure yields nothing.
 */
#include "formats/yenc_format.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

namespace yot {
namespace {

std::string_view view(const std::uint8_t* line, std::size_t len) {
  return {reinterpret_cast<const char*>(line), len};
}

// The line without its line end (LF, CR LF, or a CR alone).
std::string_view without_end(std::string_view s) {
  // The line feed goes first, so that CR LF loses both. Blanks stay, as they may belong to a name.
  if (!s.empty() && s.back() == 0x0A) s.remove_suffix(1);
  if (!s.empty() && s.back() == 0x0D) s.remove_suffix(1);
  return s;
}

constexpr std::string_view kBlanks = " \t";

// The line opens with `word`, then a blank or the line's end.
bool starts(const std::uint8_t* line, std::size_t len, std::string_view word) {
  if (len < word.size() || std::memcmp(line, word.data(), word.size()) != 0) return false;
  // The character after the word must be a separator, so "=ypartial" is not taken for "=ypart".
  return len == word.size() ||
         std::string_view(" \t\r\n").find(static_cast<char>(line[word.size()])) != std::string_view::npos;
}

// Decimal digits only, at most kYencMaxNumber.
std::optional<std::int64_t> number(std::string_view v) {
  std::uint64_t x = 0;
  // from_chars takes no sign or leading blank for an unsigned type, and the test on `end` refuses
  // a tail as in "12x". 9223372036854775808 still parses here and is refused by the limit below.
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), x);
  if (v.empty() || ec != std::errc{} || end != v.data() + v.size()) return std::nullopt;
  if (x > static_cast<std::uint64_t>(kYencMaxNumber)) return std::nullopt;
  return static_cast<std::int64_t>(x);
}

// 1 to 8 hexadecimal digits.
std::optional<std::uint32_t> hex32(std::string_view v) {
  std::uint32_t x = 0;
  // The length limit also refuses longer values that are merely padded with zeros. A "0x" prefix
  // fails below, as parsing stops at the 'x'.
  if (v.empty() || v.size() > 8) return std::nullopt;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), x, 16);
  if (ec != std::errc{} || end != v.data() + v.size()) return std::nullopt;
  return x;
}

// Hands each "key=value" field of `rest` to take(key, value), "name" with
// the rest of the line; false when a word holds no '=' or take refuses it.
template <class Take>
bool fields(std::string_view rest, Take&& take) {
  std::size_t i = 0;
  for (;;) {
    i = rest.find_first_not_of(kBlanks, i);
    // An empty rest is no error here; the parsers notice the missing fields.
    if (i == std::string_view::npos) return true;
    const std::size_t stop = std::min(rest.find_first_of(kBlanks, i), rest.size());
    const std::size_t eq = rest.find('=', i);
    // Covers both a word without '=' (npos is larger than any stop) and an '=' that belongs to a
    // later word. In " part=1 size=5" the first word has i = 1, eq = 5 and stop = 7, which gives
    // "part" and "1".
    if (eq >= stop) return false;
    const std::string_view key = rest.substr(i, eq - i);
    // A name may hold blanks and '=', so it takes all that is left and ends the walk; a field
    // written after it becomes part of the name.
    if (key == "name") return take(key, rest.substr(eq + 1));
    if (!take(key, rest.substr(eq + 1, stop - eq - 1))) return false;
    i = stop;
  }
}

// A number field into `slot` when the key is `want`; false only for a bad value.
bool number_field(std::string_view key, std::string_view value, std::string_view want,
                  std::optional<std::int64_t>& slot) {
  if (key != want) return true;
  slot = number(value);
  return slot.has_value();
}

bool hex_field(std::string_view key, std::string_view value, std::string_view want,
               std::optional<std::uint32_t>& slot) {
  if (key != want) return true;
  slot = hex32(value);
  return slot.has_value();
}

// The fields of a keyword line after `word`, its line end dropped.
std::string_view after(const std::uint8_t* line, std::size_t len, std::string_view word) {
  // The line must have passed `starts` for this word, or substr could cut wrongly or throw. A bare
  // keyword gives an empty rest.
  return without_end(view(line, len)).substr(word.size());
}

constexpr std::string_view kBegin = "=ybegin", kPart = "=ypart", kEnd = "=yend";

}  // namespace

bool is_ybegin(const std::uint8_t* line, std::size_t len) { return starts(line, len, kBegin); }
bool is_ypart(const std::uint8_t* line, std::size_t len) { return starts(line, len, kPart); }
bool is_yend(const std::uint8_t* line, std::size_t len) { return starts(line, len, kEnd); }

std::optional<YencBegin> parse_ybegin(const std::uint8_t* line, std::size_t len) {
  if (!is_ybegin(line, len)) return std::nullopt;
  YencBegin b;
  // Kept apart from b.size, where a missing size would look like a valid 0; `named` likewise tells
  // an empty name from none.
  std::optional<std::int64_t> size;
  bool named = false;
  const bool read = fields(after(line, len, kBegin), [&](std::string_view key, std::string_view value) {
    if (key == "name") {
      b.name = value;
      named = true;
    }
    return number_field(key, value, "part", b.part) && number_field(key, value, "total", b.total) &&
           number_field(key, value, "line", b.line) && number_field(key, value, "size", size);
  });
  if (!read || !size || !named) return std::nullopt;
  if ((b.part && *b.part < 1) || (b.total && *b.total < 1)) return std::nullopt;
  // Checked when both are given: part 9 of 8 is refused, while a part without a total is accepted.
  if (b.part && b.total && *b.part > *b.total) return std::nullopt;
  b.size = *size;
  return b;
}

std::optional<YencPart> parse_ypart(const std::uint8_t* line, std::size_t len) {
  if (!is_ypart(line, len)) return std::nullopt;
  std::optional<std::int64_t> begin, end;
  const bool read = fields(after(line, len, kPart), [&](std::string_view key, std::string_view value) {
    return number_field(key, value, "begin", begin) && number_field(key, value, "end", end);
  });
  // Both ends are included, so begin=1 end=500 covers 500 bytes and begin equal to end is a part
  // of one byte. An empty part cannot be expressed.
  if (!read || !begin || !end || *begin < 1 || *end < *begin) return std::nullopt;
  return YencPart{*begin, *end};
}

std::optional<YencEnd> parse_yend(const std::uint8_t* line, std::size_t len) {
  if (!is_yend(line, len)) return std::nullopt;
  YencEnd e;
  std::optional<std::int64_t> size;
  const bool read = fields(after(line, len, kEnd), [&](std::string_view key, std::string_view value) {
    // One unreadable value among these fails the whole line, even for a CRC that could have been
    // left out.
    return number_field(key, value, "size", size) && number_field(key, value, "part", e.part) &&
           hex_field(key, value, "pcrc32", e.pcrc32) && hex_field(key, value, "crc32", e.crc32);
  });
  if (!read || !size || (e.part && *e.part < 1)) return std::nullopt;
  e.size = *size;
  return e;
}

}  // namespace yot
