// The settings of a run, read from YOT_SETTINGS and the command line's -s and -t.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/codes.h"

namespace yot {

struct Settings {
  std::uint8_t in_over = 0;
  std::uint8_t out_over = 0;
  std::uint8_t line_size = 78;
  std::uint8_t hz_mask = 0x7F;
  std::uint8_t old = 0;
  std::uint8_t fix = 0;
  std::uint8_t wrap_up = 0;
  std::uint8_t error_out = 0;
  std::uint8_t tab_size = 8;
  std::uint8_t ch_case = 1;
  std::uint8_t punch = 0;
  std::uint8_t number = 0;
  std::uint8_t letter = 0;
  std::uint8_t skip_it = 0;
  std::uint8_t uue_size = 57;
  std::uint8_t u_limit = 0;
  std::int16_t uue_line = 0;
  // UTF-8 input is recognised; the conversion is character for character.
  std::uint8_t utf8 = 1;
  // GBK and GB18030 text, and Big5 text, are recognised.
  std::uint8_t gbk = 1;
  std::uint8_t big5 = 1;
  // A traditional character without a GB2312 form is simplified in the GB2312 outputs.
  std::uint8_t simplify = 1;
  std::uint8_t exact = 0;
  // Nothing may be dropped or marked: the run stops at the first such character.
  std::uint8_t strict = 0;
  // Presets, used only with their overrides.
  std::uint8_t in_state = IN_GB;
  std::uint8_t state = OUT_HZ_ASCII;
};

// Parses the items of `text` into `out`. Returns the first bad item, or
// nothing when every item is good. Unset or empty text keeps the defaults.
std::optional<std::string> parse_settings(const std::string& text, Settings& out);
// Parses exactly one item `name=value` into `out`; false (and `out`
// unchanged) when it is bad.
bool parse_setting(std::string_view item, Settings& out);

// The items of a settings text, in order.
std::vector<std::string_view> settings_items(std::string_view text);
// The reason line of a bad item: the range or the values its setting takes.
std::string setting_reason(std::string_view item);
// Whether `item` sets the setting `name`.
bool item_sets(std::string_view item, std::string_view name);

// Sections of a split set hold too few data lines to be found again: with
// u_limit on, a uue_line of 0 or 1 leaves the first section under the two
// data lines that make a begin line's data known (a count below 0 never
// splits; 2 gives a first section of two lines and the rest in a second).
inline bool sections_undecodable(const Settings& s) {
  return s.u_limit != 0 && (s.uue_line == 0 || s.uue_line == 1);
}

// Every setting with its range and its default, one "name=default (range)"
// line each, for the help text.
std::string describe_settings();

}  // namespace yot
