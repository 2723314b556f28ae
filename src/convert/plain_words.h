// Plain words: letters and digits that no address test could take, read at
// once instead of collected character by character. Inline, as the scanners
// ask it of nearly every word.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "common/bytes.h"
#include "convert/converter.h"
#include "kernels/words.h"

namespace yot {
namespace plain {

// Bytes after a word that may join it to more (a connector), make it an
// address (a joiner, '@', a full-width pair), or need a look at what follows.
inline constexpr auto kJoinsOrAddress = [] {
  std::array<bool, 256> t{};
  for (int c : {0x2C, 0x2E, 0x2D, 0x25, 0x40, 0xA3}) t[c] = true;
  return t;
}();

inline constexpr auto kAlnum = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = is_alnum(c);
  return t;
}();

// Whether the word before p[i] (of the n bytes buffered at p) ends there as a
// plain word. A connector ('.', ',', '-') ends it too when the byte after it
// is buffered and neither joins the two (no letter or digit) nor lets an
// address scan go on past it.
// A full-width pair ends it too unless it is a full-width '@' or full stop.
inline bool word_ends_plain(const std::uint8_t* p, std::size_t i, std::size_t n) {
  const std::uint8_t e = p[i];
  if (!kJoinsOrAddress[e]) return true;
  if (i + 1 >= n) return false;
  const std::uint8_t after = p[i + 1];
  if (e == 0xA3) return after != 0xC0 && after != 0xAE;
  if (e != '.' && e != ',' && e != '-') return false;
  return !kJoinsOrAddress[after] && !kAlnum[after];
}

}  // namespace plain

// The letters and digits at p (n bytes buffered) as a plain word shorter
// than 16, its length; 0 when it is no such word.
inline std::size_t Converter::plain_word_at(const std::uint8_t* p, std::size_t n) {
  if (n < 17) return 0;
  const std::size_t w = kernels::word16(p);
  return w < 16 && plain::word_ends_plain(p, w, n) && !web_ahead(p[0], p + 1, n - 1) ? w : 0;
}

}  // namespace yot
