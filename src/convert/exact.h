// The exact conversion: character for character, with none of the context
// rules and no re-wrapping; lines end as in the input, every byte 01-7F
// passes unchanged, a GB2312 character is written in the output's form (HZ
// as RFC 1843 writes it, GB2312, UTF-8). Any other byte, pair or character
// is dropped and counted, or written as a marker with error_out.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "common/settings.h"
#include "output/writers.h"
#include "source/char_source.h"

namespace yot {

class ExactConverter {
 public:
  ExactConverter(CharSource& source, Writers& writers, const Settings& settings);

  // Converts the whole input; what it drops goes to the writers' losses.
  void convert_all();

 private:
  // The output's form of the text.
  enum class Form { kHz, kGb, kUtf8, kGb18030 };
  static constexpr bool keeps(Form f) { return f == Form::kUtf8 || f == Form::kGb18030; }

  // The text and pairs of the source's window that need no decision, as far
  // as the output block has room; returns the bytes taken.
  template <Form F>
  std::size_t common(const std::uint8_t* p, const std::uint32_t* wide, std::size_t n);
  // A character that GB2312 lacks, in an output that keeps every character.
  template <Form F>
  static std::size_t put_code(std::uint32_t cp, std::uint8_t* q);
  template <Form F>
  const std::uint8_t* put_plain(const std::uint8_t* s, const std::uint8_t* end, std::uint8_t*& q);
  template <Form F>
  std::size_t put_block(const std::uint8_t* s, std::uint8_t*& q);
  template <Form F>
  void put_pairs(const std::uint8_t* s, std::size_t k, std::uint8_t*& q);
  void open_span(std::uint8_t*& q);
  void close_span(std::uint8_t*& q);
  template <Form F>
  void convert_as();
  // One unit read with get_one (a lead at the end of the window, a code
  // beside 0x80); false at the end of the input.
  bool one_unit();
  void ascii(std::uint8_t c);
  void pair(std::uint8_t a, std::uint8_t b);
  void drop_byte(std::uint8_t b);
  void drop_pair(std::uint8_t a, std::uint8_t b);
  void marker(const std::string& text);
  // Room for at least `k` more bytes in the output block.
  void room(std::size_t k) {
    if (fill_ + k > kBlock) flush();
  }
  void flush();

  static constexpr std::size_t kBlock = std::size_t{1} << 16;

  CharSource& src_;
  Writers& out_;
  const bool markers_;
  const std::uint8_t mask_;  // of the bytes in an HZ span (0xFF: 8-bit HZ)
  const Form form_;
  const std::uint32_t* const utf8_forms_;  // of the pairs, read as the input reads them
  std::unique_ptr<std::uint8_t[]> buf_;
  std::size_t fill_ = 0;
  bool span_ = false;  // an HZ span is open
};

}  // namespace yot
