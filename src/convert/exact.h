// The exact conversion: character for character, with none of the context
// rules and no re-wrapping; lines end as in the input, every byte 01-7F
// passes unchanged, a GB2312 character is written in the output's form (HZ
// as RFC 1843 writes it, GB2312, UTF-8). Any other byte, pair or character
// is dropped and counted, or written as a marker with error_out.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/settings.h"
#include "formats/hz_format.h"
#include "output/writers.h"
#include "source/char_source.h"

namespace yot {

class ExactConverter {
 public:
  ExactConverter(CharSource& source, Writers& writers, const Settings& settings)
      : src_(source), out_(writers), markers_(settings.error_out != 0) {}

  // Converts the whole input.
  void convert_all();
  // The bytes and pairs that were no character of GB2312, dropped.
  unsigned long invalid = 0;

 private:
  void ascii(const std::uint8_t* p, std::size_t n);
  void pair(std::uint8_t a, std::uint8_t b);
  // One unit read with get_one (a lead at the end of the buffer, a code
  // beside 0x80); false at the end of the input.
  bool one_unit();
  void drop_byte(std::uint8_t b);
  void drop_pair(std::uint8_t a, std::uint8_t b);
  void refuse(const std::string& marker);
  void flush();

  CharSource& src_;
  Writers& out_;
  const bool markers_;
  std::string buf_;
  PlainHz hz_;
};

}  // namespace yot
