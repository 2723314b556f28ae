#include "formats/uue_format.h"

#include <cstring>

namespace yot {
namespace {

bool starts_with(const std::uint8_t* line, std::size_t len, const char* prefix, std::size_t n) {
  return len >= n && std::memcmp(line, prefix, n) == 0;
}

}  // namespace

void out_four(const std::uint8_t* p, std::uint8_t* c) {
  const std::uint32_t v = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
  c[0] = kEnc[v >> 18];
  c[1] = kEnc[(v >> 12) & 0x3F];
  c[2] = kEnc[(v >> 6) & 0x3F];
  c[3] = kEnc[v & 0x3F];
}

bool uue_valid(const std::uint8_t* line, std::size_t len) {
  if (len < 2) return false;
  std::size_t count = DEC(line[0]);
  std::size_t chars = len - 2;
  // Groups packed 4 characters for 3 bytes, a remainder dropped; or complete
  // groups with the last one filled out, as encoders write short last lines.
  return count == 3 * chars / 4 || chars == 4 * ((count + 2) / 3);
}

bool is_begin(const std::uint8_t* line, std::size_t len) {
  return len >= 6 && line[0] == 'b' && std::memcmp(line, "begin ", 6) == 0;
}

std::string begin_word(const std::uint8_t* line, std::size_t len) {
  auto blank = [](std::uint8_t ch) { return ch == ' ' || ch == '\t'; };
  auto word_end = [&](std::uint8_t ch) { return blank(ch) || ch == 0x0A; };
  std::size_t i = 0;
  for (int word = 0; word < 2; ++word) {
    while (i < len && !word_end(line[i])) ++i;
    while (i < len && blank(line[i])) ++i;
  }
  std::size_t start = i;
  while (i < len && !word_end(line[i])) ++i;
  return std::string(reinterpret_cast<const char*>(line) + start, i - start);
}

std::string section_heading(const std::string& name, unsigned number, char end) {
  std::string heading = "uuencoded file" + name + ", section ";
  heading += static_cast<char>('0' + number);
  heading += end;
  return heading;
}

bool step_section_name(std::string& name) {
  if (name.empty()) return false;
  char& c = name.back();
  bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  if (!hex) return false;
  c = c == '9' ? 'a' : static_cast<char>(c + 1);
  return true;
}

bool find_first_data_line(InStream& a, std::uint8_t* c, std::string* begin_line, const TextLine* text) {
  BeginSearch search;
  for (;;) {
    std::size_t len = a.read_line(c);
    if (len == 0) return false;
    switch (search.line(c, len)) {
      case BeginSearch::kData:
        return true;
      case BeginSearch::kBegin:
        // The begin line itself is never text.
        if (begin_line) begin_line->assign(reinterpret_cast<const char*>(c), len);
        continue;
      case BeginSearch::kOther:
        break;
    }
    if (text == nullptr) continue;
    if (starts_with(c, len, table_uu, 5)) {
      // The "table" block and its two alphabet lines are dropped; a line
      // that does not match is read again as any other line.
      std::int64_t mark = a.tell();
      len = a.read_line(c);
      if (starts_with(c, len, uu_tab1, 5)) {
        mark = a.tell();
        len = a.read_line(c);
        if (starts_with(c, len, uu_tab2, 5)) continue;
      }
      a.seek(mark);
      continue;
    }
    (*text)(c, len);
  }
}

bool mov_uue(std::uint8_t* c, int b, InStream& a, std::string* begin_line) {
  if (b == 3) return find_first_data_line(a, c, begin_line, nullptr);
  for (;;) {
    std::size_t len = a.read_line(c);
    if (len == 0) return false;
    if (b == 4 && uue_valid(c, len)) return true;
  }
}

}  // namespace yot
