// The text conversion: the HZ loop `map_hz`, the GB loop `map_gb` and the
// recognisers they share (letter and digit runs, spaces, punctuation and
// numbered forms, e-mail addresses and dotted numbers). The converter reads
// through the character source and writes through the writers; it owns the
// conversion context.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/codes.h"
#include "common/settings.h"
#include "output/writers.h"
#include "source/char_source.h"

namespace yot {

class Converter {
 public:
  Converter(CharSource& source, Writers& writers, const Settings& settings)
      : src_(source), out_(writers), settings_(settings) {}

  // ---- the loops ----
  void map_hz();
  void map_gb();
  static void fan(int& a, int& b);

  // ---- letter and digit runs ----
  void ascii_2string();
  void ascii_2gb();
  void gb_2hz();
  void gb_2ascii();
  int what_next();
  void case_it(std::uint8_t* c, std::size_t len);
  void cap_it(int a);

  // ---- spaces, punctuation and numbered forms ----
  void treat_space(std::size_t space);
  void ascii_punch();
  void quota_num();
  void point_num();

  // ---- address spans ----
  std::uint8_t ip_number(std::uint8_t c);
  std::size_t ip_core(std::uint8_t* ip);
  std::uint8_t email(std::uint8_t c);
  std::size_t email_core(std::uint8_t* ip);

  // The conversion context, with its start-up values.
  int cur_c = 0;
  int next_c = 0;
  int third_c = 0;
  int four_c = 0;
  std::uint8_t last = LAST_SPACE;
  std::uint8_t cap = 0;
  std::uint8_t new_line = 1;
  std::uint8_t quota = 0;

 private:
  int get_one() { return src_.get_one(); }
  void seek_back(std::size_t c) { src_.seek_back(c); }

  CharSource& src_;
  Writers& out_;
  const Settings& settings_;
};

}  // namespace yot
