// The output writers: the line buffer `buf` shared by the HZ writer, the
// plain GB output and the uuencode writer; the routing of characters by
// output mode and the markers for refused bytes; section files of
// uuencoded output.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

#include "common/codes.h"
#include "common/settings.h"
#include "platform/file_system.h"
#include "platform/out_stream.h"

namespace yot {

class Writers {
 public:
  explicit Writers(const Settings& settings, FileSystem& fs = FileSystem::real()) : settings_(settings), fs_(fs) {}

  // ---- line buffer and HZ writer ----
  // Plain output in blocks of 80: the buffer is written when a byte arrives
  // at 80 or more (a mixed HZ line can pass 80).
  void out_one(std::uint8_t c) {
    if (line_count >= 80) write_buf();
    buf[line_count++] = c;
  }
  void out_line(int flag);
  void out_one_hz(std::uint8_t c);
  void out_hz(std::uint8_t a, std::uint8_t b) {
    // Inside an open span with room to spare, the character just goes in.
    if (state == OUT_HZ_GB && line_count + settings_.old + 4 < settings_.line_size) {
      buf[line_count] = a & settings_.hz_mask;
      buf[line_count + 1] = b & settings_.hz_mask;
      line_count += 2;
      return;
    }
    out_hz_slow(a, b);
  }
  void out_hz_slow(std::uint8_t a, std::uint8_t b);
  void out_string(const std::uint8_t* s, std::size_t len);
  void out_string(const char* s, std::size_t len) {
    out_string(reinterpret_cast<const std::uint8_t*>(s), len);
  }
  // Appends one byte to `buf` with no width test (span closes, space runs).
  void append(std::uint8_t c) {
    if (line_count >= sizeof buf) write_buf();  // never reached: every writer keeps within buf
    buf[line_count++] = c;
  }
  // Writes what `buf` holds, unchanged, and empties it.
  void write_buf();

  // ---- routing and markers ----
  bool uue_mode() const { return state == OUT_UUE_GB || state == OUT_UUE_GB_FULL; }
  void out_gb(std::uint8_t a, std::uint8_t b);
  void out_as(std::uint8_t a);
  void gb_hz(std::uint8_t a, std::uint8_t b);
  void map_number(std::uint8_t c, std::uint8_t flag);
  void call_one(std::uint8_t b);
  void call_two(std::uint8_t b, std::uint8_t a);

  // ---- uuencode writer ----
  static constexpr std::uint8_t ENC(std::uint8_t i) {
    return i == 0 ? 0x60 : static_cast<std::uint8_t>(i + 0x20);
  }
  void out_uue(std::uint8_t c) {
    if (line_count == settings_.uue_size) full_line();
    buf[line_count++] = c;
  }
  // The same as out_uue for each of the n bytes at p, a line at a time.
  void out_uue_block(const std::uint8_t* p, std::size_t n);
  void out_enc(std::uint8_t n);
  static void out_four(const std::uint8_t* p, std::uint8_t* c);

  const Settings& settings() const { return settings_; }

  // The line (at most 99 bytes), with room after it for writes of whole blocks.
  std::uint8_t buf[128] = {};
  std::size_t line_count = 0;
  std::uint8_t state = OUT_HZ_ASCII;
  OutStream out_file;

  // Section files.
  std::uint8_t u_limit = 0;
  std::int64_t uue_byte = 0;
  std::string out_name;
  std::string true_name;
  std::string in_name;  // a section must never replace the input

 private:
  void full_line();
  void count_line();
  void encode_line(const std::uint8_t* bytes, std::uint8_t n);
  void new_section();

  const Settings& settings_;
  FileSystem& fs_;
};

// Steps the last character of a section name ('9' to 'a', others to the
// next code); false when that character is not a digit or hexadecimal letter.
bool step_section_name(std::string& name);

}  // namespace yot
