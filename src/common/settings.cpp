/*
 * Turns name=value items into fields of Settings, and words the error lines and the help about
 * them. Text is cut into items by settings_items, each item is split by parse_setting, and apply
 * finds the name and stores the value once it is in range. The byte-sized settings share one
 * table, which parsing, setting_reason and describe_settings all walk, so a range changed there
 * changes in all three. The other settings, uue_line, in_state and state, are handled by name in
 * each of these places.
 */
#include "common/settings.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/bytes.h"
#include "common/failure.h"
#include "common/modes.h"

namespace yot {
namespace {

// Decimal digits, or 0x/0X and hexadecimal digits; a leading '-' only when allowed.
bool parse_number(std::string_view v, bool allow_minus, long& out) {
  // The sign comes off before the radix prefix, so "-0x10" reads as -16 where a minus is allowed.
  bool minus = false;
  if (allow_minus && !v.empty() && v.front() == '-') {
    minus = true;
    v.remove_prefix(1);
  }
  int radix = 10;
  // A bare "0x" is too short to count as a prefix; it goes on as decimal and fails at the "x".
  if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
    radix = 16;
    v.remove_prefix(2);
  }
  // Twelve digits at most, counted without sign and prefix, keep the sum below 2^48 even in
  // hexadecimal, so a 64-bit long cannot overflow before the caller checks the range.
  if (v.empty() || v.size() > 12) return false;
  long value = 0;
  for (char ch : v) {
    int d;
    if (ch >= '0' && ch <= '9') {
      d = ch - '0';
    } else if (radix == 16 && ch >= 'a' && ch <= 'f') {
      d = ch - 'a' + 10;
    } else if (radix == 16 && ch >= 'A' && ch <= 'F') {
      d = ch - 'A' + 10;
    } else {
      return false;
    }
    value = value * radix + d;
  }
  out = minus ? -value : value;
  return true;
}

// A code by its name in the table, or by its number; only codes of the table.
template <typename Row>
bool parse_code(std::string_view v, std::span<const Row> rows, long& out) {
  for (const Row& r : rows) {
    if (r.name == v) {
      out = r.code;
      return true;
    }
  }
  // On a number that is not in the table, `out` has already been written when false is returned;
  // callers pass a scratch variable and use it only on success.
  if (!parse_number(v, false, out)) return false;
  for (const Row& r : rows) {
    if (r.code == out) return true;
  }
  return false;
}

// The unsigned 8-bit settings, with their ranges and a few words on each.
struct U8Field {
  std::string_view name;
  // A pointer to member lets one loop read or write whichever field the row names.
  std::uint8_t Settings::*field;
  long low;
  long high;
  std::string_view what;
};
// The order of the rows is the order of the help text. Each range has to stay within 0 to 255, as
// apply narrows the value to a byte.
constexpr U8Field kU8Fields[] = {
    {"in_over", &Settings::in_over, 0, 255, "nonzero: no classification, in_state is the kind"},
    {"out_over", &Settings::out_over, 0, 255, "nonzero: state is the output mode"},
    {"line_size", &Settings::line_size, 8, 95, "width of HZ lines"},
    {"hz_mask", &Settings::hz_mask, 0, 255, "mask of the bytes in HZ spans (0xFF: 8-bit HZ)"},
    {"old", &Settings::old, 0, 255, "soft breaks end with \"~\", no fix-ups of GB rows 1-7"},
    {"fix", &Settings::fix, 0, 255, "HZ input: odd values remove a line end inside a span"},
    {"wrap_up", &Settings::wrap_up, 0, 255, "HZ input: soft-wrapped lines are joined"},
    {"error_out", &Settings::error_out, 0, 255, "what is dropped is written as a marker, (?? 9F)"},
    {"tab_size", &Settings::tab_size, 0, 255, "width of a tab in a run of blanks"},
    {"ch_case", &Settings::ch_case, 0, 255, "words are re-cased (0: kept)"},
    {"punch", &Settings::punch, 0, 255, "GB modes: ASCII punctuation in its GB form"},
    {"number", &Settings::number, 0, 255, "GB modes: digit runs in their GB form"},
    {"letter", &Settings::letter, 0, 255, "GB modes: letter runs in their GB form"},
    {"skip_it", &Settings::skip_it, 0, 255, "the text around uuencoded data is not copied"},
    {"uue_size", &Settings::uue_size, 1, 63, "bytes in a uuencoded line"},
    {"u_limit", &Settings::u_limit, 0, 255, "nonzero: uuencoded output in section files"},
    {"utf8", &Settings::utf8, 0, 255, "valid UTF-8 is read as UTF-8 (0: as GB text)"},
    {"gbk", &Settings::gbk, 0, 255, "GBK and GB18030 text is read as such (0: as GB text)"},
    {"big5", &Settings::big5, 0, 255, "Big5 text is read as Big5 (0: as GB text)"},
    {"simplify", &Settings::simplify, 0, 255, "GB2312 outputs: traditional characters simplified"},
    {"exact", &Settings::exact, 0, 255, "character for character, no rules (-x)"},
    {"strict", &Settings::strict, 0, 255, "stop at the first character dropped or marked (-e)"},
};

bool apply(std::string_view name, std::string_view value, Settings& s) {
  long v = 0;
  for (const auto& f : kU8Fields) {
    if (f.name == name) {
      // The range is checked on the long, before the cast: 256 is refused here and never wraps to
      // 0.
      if (!parse_number(value, false, v) || v < f.low || v > f.high) return false;
      s.*f.field = static_cast<std::uint8_t>(v);
      return true;
    }
  }
  if (name == "uue_line") {
    // Of the numeric settings this one alone takes a minus sign, its field being signed 16-bit.
    if (!parse_number(value, true, v) || v < -32768 || v > 32767) return false;
    s.uue_line = static_cast<std::int16_t>(v);
    return true;
  }
  if (name == "in_state") {
    if (!parse_code(value, input_kinds(), v)) return false;
    s.in_state = static_cast<std::uint8_t>(v);
    return true;
  }
  if (name == "state") {
    if (!parse_code(value, output_modes(), v)) return false;
    s.state = static_cast<std::uint8_t>(v);
    return true;
  }
  return false;
}

bool is_separator(char ch) { return ch == ' ' || ch == '\t' || ch == ','; }

}  // namespace

bool parse_setting(std::string_view item, Settings& out) {
  // The first "=" splits the item, so "a=b=c" has the value "b=c". An empty name is refused here,
  // an empty value later by the parser of its setting.
  const std::size_t eq = item.find('=');
  return eq != std::string_view::npos && eq != 0 && apply(item.substr(0, eq), item.substr(eq + 1), out);
}

std::vector<std::string_view> settings_items(std::string_view text) {
  std::vector<std::string_view> items;
  std::size_t i = 0;
  while (i < text.size()) {
    // Separators in a row yield no empty items: "old=1, fix=1" gives two.
    if (is_separator(text[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && !is_separator(text[end])) ++end;
    // The items are views into `text`, so its characters must outlive them.
    items.push_back(text.substr(i, end - i));
    i = end;
  }
  return items;
}

std::string setting_reason(std::string_view item) {
  const std::size_t eq = item.find('=');
  const std::string shown_item = shown(std::string(item));
  // This is the same test as in parse_setting. The value is not looked at, so the caller must
  // already know the item is bad: "line_size=200" gives "yot: line_size: 8 to 95".
  if (eq == std::string_view::npos || eq == 0) return "yot: " + shown_item + ": not name=value\n";
  const std::string name(item.substr(0, eq));
  const std::string head = "yot: " + shown(name) + ": ";
  for (const auto& f : kU8Fields) {
    if (f.name == name) return head + std::to_string(f.low) + " to " + std::to_string(f.high) + "\n";
  }
  if (name == "uue_line") return head + "-32768 to 32767\n";
  auto codes = [](auto rows) {
    std::string list;
    for (const auto& r : rows) list += std::string(list.empty() ? "" : ", ") + r.name;
    return list;
  };
  // The upper number is the size of the table, which matches what parse_code accepts only while
  // the codes run from 1 without gaps.
  if (name == "in_state")
    return head + "1 to " + std::to_string(input_kinds().size()) + ", or " + codes(input_kinds()) + "\n";
  if (name == "state")
    return head + "1 to " + std::to_string(output_modes().size()) + ", or " + codes(output_modes()) + "\n";
  return head + "no such setting (yot --help lists them)\n";
}

bool item_sets(std::string_view item, std::string_view name) {
  // The strict size test makes the index of "=" valid, and the "=" keeps a longer name such as
  // "older=1" from counting as "old".
  return item.size() > name.size() && item.substr(0, name.size()) == name && item[name.size()] == '=';
}

std::optional<std::string> parse_settings(const std::string& text, Settings& out) {
  // Items go into a copy, so one bad item also discards the good ones before it. When a name is
  // repeated, the last value stands.
  Settings s = out;
  for (const std::string_view item : settings_items(text)) {
    if (!parse_setting(item, s)) return std::string(item);
  }
  out = s;
  return std::nullopt;
}

std::string describe_settings() {
  // The defaults shown come from a fresh Settings, not from the values in force.
  const Settings d;
  std::string text;
  auto line = [&text](std::string_view name, const std::string& value, const std::string& range) {
    std::string item = "  " + std::string(name) + "=" + value;
    // Pads to column 22, with at least one blank after a longer item; "  line_size=78" has 14
    // characters and gets 8 blanks.
    item.resize(std::max<std::size_t>(item.size() + 1, 22), ' ');
    text += item + range + "\n";
  };
  auto names = [](auto rows) {
    std::string list;
    for (const auto& r : rows) list += std::string(list.empty() ? "" : " ") + r.name;
    return list;
  };
  for (const auto& f : kU8Fields) {
    // A mask reads best in hexadecimal.
    const int v = d.*f.field;
    // The two halves of the byte become one digit each: 0x7F is split into 7 and 15.
    const std::string value = f.field == &Settings::hz_mask
                                  ? std::string{'0', 'x', hex_digit(v >> 4), hex_digit(v & 0x0F)}
                                  : std::to_string(v);
    std::string range = std::to_string(f.low) + "-" + std::to_string(f.high);
    range.resize(std::max<std::size_t>(range.size() + 1, 8), ' ');
    line(f.name, value, range + std::string(f.what));
  }
  line("uue_line", std::to_string(d.uue_line), "-32768-32767 section length in lines, with u_limit");
  line("in_state", input_kind(d.in_state).name, "used with in_over: " + names(input_kinds()));
  line("state", output_mode(d.state).name, "used with out_over:");
  text += "      " + names(output_modes()) + "\n";
  return text;
}

}  // namespace yot
