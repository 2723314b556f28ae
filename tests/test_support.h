// Helpers shared by the unit tests: run pieces of the system in memory.
#pragma once
#include <cstdint>
#include <string>

#include "common/codes.h"
#include "common/settings.h"
#include "convert/converter.h"
#include "output/writers.h"
#include "source/char_source.h"

namespace yot::test {

// Converts `input` with one conversion loop (map_hz for OUT_HZ_ASCII, map_gb
// otherwise) and returns the body that the writers produce, the closing "~}"
// of an open span and the last partial line included (no header).
// `buffer` is the input stream's buffer size (tiny sizes exercise refills).
inline std::string convert_body(const std::string& input, Settings settings = {},
                                std::uint8_t state = OUT_HZ_ASCII, std::uint8_t in_state = IN_GB,
                                std::size_t buffer = 4096) {
  CharSource src(settings);
  Writers out(settings);
  std::string result;
  src.reset();
  src.in_state = in_state;
  src.in_file.open_memory(input, false, buffer);
  out.state = state;
  out.out_file.create_memory(&result);
  Converter conv(src, out, settings);
  if (state == OUT_HZ_ASCII) {
    conv.map_hz();
  } else {
    conv.map_gb();
  }
  if (out.state == OUT_HZ_GB) {
    out.append('~');
    out.append('}');
  }
  out.write_buf();
  out.out_file.commit();
  return result;
}

// Bytes from a list of values, for writing GB pairs readably: bytes({0xB0, 0xA1}).
inline std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

}  // namespace yot::test
