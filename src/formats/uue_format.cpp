/*
 * Tells apart the lines of uuencoded and base64 text, parses and builds begin lines and section
 * headings, and finds where the data start in a stream. The line tests see the first piece of a
 * long line, so the searches complete a begin line with read_rest_of_line before its name is used.
 * SectionOpening and BeginSearch remember earlier lines and must be fed in reading order. Where a
 * search has read too far, it seeks back so that the line is read again.
 */
#include "formats/uue_format.h"

#include <algorithm>
#include <cstring>

namespace yot {
namespace {

bool starts_with(const std::uint8_t* line, std::size_t len, const char* prefix, std::size_t n) {
  return len >= n && std::memcmp(line, prefix, n) == 0;
}

}  // namespace

void out_four(const std::uint8_t* p, std::uint8_t* c) {
  // The 24 bits are cut into four groups of six: 0x43 0x61 0x74 gives the indexes 16, 54, 5 and
  // 52. Three bytes are read whatever the input, so the caller must fill out a short last group.
  const std::uint32_t v = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
  c[0] = kEnc[v >> 18];
  c[1] = kEnc[(v >> 12) & 0x3F];
  c[2] = kEnc[(v >> 6) & 0x3F];
  c[3] = kEnc[v & 0x3F];
}

bool uu_chars(const std::uint8_t* line, std::size_t len) {
  while (len > 0 && (line[len - 1] == 0x0A || line[len - 1] == 0x0D)) --len;
  // Lower-case letters start at 0x61, so nearly any line of prose fails here. A line with nothing
  // before its end passes.
  for (std::size_t i = 0; i < len; ++i) {
    if (line[i] < 0x20 || line[i] > 0x60) return false;
  }
  return true;
}

namespace {

// "Name: value" (a field name of letters, digits and "-"), as mail and news
// headers are.
bool header_field(const std::uint8_t* p, std::size_t len) {
  std::size_t i = 0;
  auto name_char = [](std::uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  };
  while (i < len && name_char(p[i])) ++i;
  return i > 0 && i < len && p[i] == ':';
}

}  // namespace

// Each kind of header block is accepted once, so one mail block and one uuenview block may both
// come before the heading. After the heading, what is neither empty nor data is kOther.
SectionOpening::Result SectionOpening::line(const std::uint8_t* p, std::size_t len, const std::string* whole) {
  const bool first = first_;
  first_ = false;
  // An open block is left through an empty line alone. Until then no data are looked for, so a
  // header that happens to fit the data rule is not taken for data.
  if (in_block_ != Block::kNone) {
    if (is_empty_line(p, len)) {
      in_block_ = Block::kNone;
      return kPass;
    }
    // A header field may go on in lines that start with a blank.
    if (in_block_ == Block::kMail && (header_field(p, len) || p[0] == ' ' || p[0] == '\t')) return kPass;
    if (in_block_ == Block::kUuenview && starts_with(p, len, "_=_", 3)) return kPass;
    return kOther;
  }
  if (is_empty_line(p, len)) return kPass;
  // data_line compares the length with the first character, which ordinary text can match by
  // chance; uu_chars rules out such text when it holds lower-case letters.
  if (data_line(p, len) && uu_chars(p, len)) return kData;
  if (!heading_ && starts_with(p, len, "uuencoded file", 14)) {
    // The section number stands at the end of the line, which p lacks when the line is longer than
    // one piece.
    const auto heading = parse_heading(whole ? *whole : std::string(reinterpret_cast<const char*>(p), len));
    if (heading && heading->end == ':') {
      heading_ = true;
      heading_name_ = heading->name;
      return kHeading;
    }
    return kOther;
  }
  if (heading_) return kOther;
  // An mbox "From " line has no colon, so header_field misses it; it counts as the very first line
  // fed in, not even after an empty one.
  if (!mail_ && (header_field(p, len) || (first && starts_with(p, len, "From ", 5)))) {
    mail_ = true;
    in_block_ = Block::kMail;
    return kPass;
  }
  if (!uuenview_ && starts_with(p, len, "_=_", 3)) {
    uuenview_ = true;
    in_block_ = Block::kUuenview;
    return kPass;
  }
  return kOther;
}

bool is_begin_base64(const std::uint8_t* line, std::size_t len) {
  return len >= 13 && line[0] == 'b' && std::memcmp(line, "begin-base64 ", 13) == 0;
}

bool base64_line(const std::uint8_t* line, std::size_t len) {
  if (len > 0 && line[len - 1] == 0x0A) --len;
  if (len > 0 && line[len - 1] == 0x0D) --len;  // a CR LF line end
  if (len == 0) return false;
  // The line "====" passes as well, with no data before the padding, so this test alone cannot
  // tell the terminator from data.
  std::size_t i = 0;
  while (i < len && kBase64[line[i]] < 64) ++i;
  while (i < len && line[i] == '=') ++i;  // padding closes the data
  return i == len;
}

bool is_base64_end(const std::uint8_t* line, std::size_t len) {
  return (len == 4 || (len == 5 && (line[4] == 0x0A || line[4] == 0x0D)) ||
          (len == 6 && line[4] == 0x0D && line[5] == 0x0A)) &&
         std::memcmp(line, "====", 4) == 0;
}

bool read_whole(const std::uint8_t* line, std::size_t len) {
  return is_begin(line, len) || is_begin_base64(line, len) ||
         (len >= 14 && std::memcmp(line, "uuencoded file", 14) == 0);
}

void read_rest_of_line(InStream& a, std::string& whole) {
  // A line feed at the end means that the line is already complete; reading on would swallow the
  // next one.
  if (whole.empty() || whole.back() == 0x0A) return;
  Line piece;
  for (std::size_t n; (n = a.read_line(piece.data())) > 0;) {
    // With 4059 characters held, 37 more are kept. After that nothing is appended, but reading
    // goes on to the line feed so that the stream stands at the next line.
    whole.append(reinterpret_cast<const char*>(piece.data()), std::min(n, kWholeLine - std::min(kWholeLine, whole.size())));
    if (piece[n - 1] == 0x0A) return;
  }
}

namespace {

bool blank(char ch) { return ch == ' ' || ch == '\t'; }

// Where the name field of a begin line starts, and where its mode word is.
std::size_t field_start(const std::string& line, std::size_t& mode_at, std::size_t& mode_end) {
  // For "begin 644 a b.txt" mode_at is 6, mode_end 9 and the result 10, so blanks inside the name
  // survive. The line feed stops the scan, and a missing mode shows as mode_at == mode_end.
  std::size_t i = 0;  // "begin" or "begin-base64"
  while (i < line.size() && !blank(line[i]) && line[i] != 0x0A) ++i;
  while (i < line.size() && blank(line[i])) ++i;
  mode_at = i;
  while (i < line.size() && !blank(line[i]) && line[i] != 0x0A) ++i;
  mode_end = i;
  while (i < line.size() && blank(line[i])) ++i;
  return i;
}

}  // namespace

std::string begin_field(const std::string& line) {
  std::size_t mode_at, mode_end;
  std::string field = line.substr(std::min(line.size(), field_start(line, mode_at, mode_end)));
  while (!field.empty() && (field.back() == 0x0A || field.back() == 0x0D)) field.pop_back();
  return field;
}

std::optional<unsigned> begin_mode(const std::string& line) {
  std::size_t mode_at, mode_end;
  field_start(line, mode_at, mode_end);
  // Six octal digits at most keep the value far from overflow. "644" runs through 6 and 52 to 420.
  if (mode_at == mode_end || mode_end - mode_at > 6) return std::nullopt;
  unsigned mode = 0;
  for (std::size_t i = mode_at; i < mode_end; ++i) {
    if (line[i] < '0' || line[i] > '7') return std::nullopt;
    mode = mode * 8 + static_cast<unsigned>(line[i] - '0');
  }
  return mode;
}

std::optional<std::string> begin_file_name(const std::string& field) {
  std::string name = field;
  while (!name.empty() && blank(name.back())) name.pop_back();
  // Only the last component: the decoded file lands in the input's directory.
  const std::size_t cut = name.find_last_of("/\\:");
  if (cut != std::string::npos) name.erase(0, cut + 1);
  // Tested after the cut, so that "a/.." and "a/" are refused too.
  if (name.empty() || name == "." || name == ".." || name == "-") return std::nullopt;
  // As unsigned char, bytes from 0x80 up are not negative and so pass the control test; names
  // outside ASCII stay usable.
  for (unsigned char ch : name) {
    if (ch < 0x20 || ch == 0x7F) return std::nullopt;
  }
  return name;
}

std::string section_heading(const std::string& name, unsigned number, char end) {
  // No blank is put before the name, so `name` must bring its own; parse_heading likewise returns
  // it with the blank.
  std::string heading = "uuencoded file" + name + ", section ";
  // One character whatever the number: 10 becomes ':', and parse_heading subtracts '0' to get 10
  // back.
  heading += static_cast<char>('0' + number);
  heading += end;
  return heading;
}

bool holds_old_section(const std::string& head) {
  const std::string opening = "\r\nuuencoded file";
  if (head.compare(0, opening.size(), opening) != 0) return false;
  // The heading must be complete within `head`; if its line end is cut off, the answer is false.
  const std::size_t end = head.find("\r\n", opening.size());
  if (end == std::string::npos) return false;
  const auto heading = parse_heading(head.substr(2, end - 2));
  return heading && heading->end == ':';
}

std::optional<Heading> parse_heading(const std::string& line) {
  std::string text = line;
  while (!text.empty() && (text.back() == 0x0A || text.back() == 0x0D)) text.pop_back();
  const std::string head = "uuencoded file", mid = ", section ";
  // The last ", section " counts, so a name may contain that text. In "uuencoded file r.bin,
  // section 2:" `at` is 20, and 20 + 10 + 2 is the whole length of 32.
  const std::size_t at = text.rfind(mid);
  if (text.compare(0, head.size(), head) != 0 || at == std::string::npos || at < head.size() ||
      at + mid.size() + 2 != text.size() || (text.back() != ':' && text.back() != '.')) {
    return std::nullopt;
  }
  return Heading{text.substr(head.size(), at - head.size()),
                 static_cast<unsigned char>(text[at + mid.size()] - '0'), text.back()};
}

bool step_section_name(std::string& name) {
  if (name.empty()) return false;
  char& c = name.back();
  bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  if (!hex) return false;
  // 'f' becomes 'g', which the next call refuses, so the steps end there.
  c = c == '9' ? 'a' : static_cast<char>(c + 1);
  return true;
}

bool step_part_number(std::string& name) {
  std::size_t i = name.size();
  while (i > 0 && name[i - 1] == '9') --i;
  // i now stands just behind the character that takes the carry. "r.099" becomes "r.100"; in
  // "r.999" that character is '.', so the name is left unchanged.
  if (i == 0 || name[i - 1] < '0' || name[i - 1] > '8') return false;
  ++name[i - 1];
  for (std::size_t j = i; j < name.size(); ++j) name[j] = '0';
  return true;
}

std::size_t find_first_data_line(InStream& a, std::uint8_t* c, std::string* begin_line, const TextLine* text) {
  BeginSearch search;
  for (;;) {
    std::size_t len = a.read_line(c);
    if (len == 0) return 0;
    switch (search.line(c, len)) {
      case BeginSearch::kData:
        return len;
      case BeginSearch::kBegin:
        // The begin line itself is never text; it is read whole.
        if (begin_line) {
          begin_line->assign(reinterpret_cast<const char*>(c), len);
          read_rest_of_line(a, *begin_line);
        } else if (c[len - 1] != 0x0A) {
          // Even when nobody wants the begin line, its tail must be consumed, or it would be taken
          // for the next line and tested as data.
          std::string rest(reinterpret_cast<const char*>(c), len);
          read_rest_of_line(a, rest);
        }
        continue;
      case BeginSearch::kOther:
        break;
    }
    if (text == nullptr) continue;
    if (starts_with(c, len, table_uu, 5)) {
      // The "table" block is dropped with its alphabet lines: "table" alone
      // is text, and a line that does not match is read again as any other.
      const std::string table(reinterpret_cast<const char*>(c), len);
      const std::int64_t after_table = a.tell();
      std::size_t next = a.read_line(c);
      if (starts_with(c, next, uu_tab1, 5)) {
        const std::int64_t after_first = a.tell();
        next = a.read_line(c);
        // Only the unmatched line is given back; "table" and the first alphabet line stay dropped.
        if (!starts_with(c, next, uu_tab2, 5)) a.seek(after_first);
        continue;
      }
      a.seek(after_table);
      // The look-ahead has overwritten c, so the saved line is put back before it is handed on.
      std::memcpy(c, table.data(), len);
      (*text)(c, len);
      continue;
    }
    (*text)(c, len);
  }
}

bool find_base64(InStream& a, std::string* begin_line) {
  Line line;
  bool after_begin = false;
  for (;;) {
    // Taken before each read, so that the first data line can be given back to the caller.
    const std::int64_t before = a.tell();
    const std::size_t len = a.read_line(line.data());
    if (len == 0) return false;
    if (after_begin && base64_line(line.data(), len)) {
      a.seek(before);  // the data start with this line
      return true;
    }
    // A line that fails as data may itself be a begin line. begin_line is overwritten by each
    // candidate, must not be null, and may hold a rejected one when the result is false.
    after_begin = is_begin_base64(line.data(), len);
    if (after_begin) {
      begin_line->assign(reinterpret_cast<const char*>(line.data()), len);
      read_rest_of_line(a, *begin_line);
    }
  }
}

bool mov_uue(std::uint8_t* c, int b, InStream& a, std::string* begin_line) {
  if (b == 3) return find_first_data_line(a, c, begin_line, nullptr) != 0;
  for (;;) {
    std::size_t len = a.read_line(c);
    if (len == 0) return false;
    // Mode 4 needs no begin line and leaves begin_line untouched. With a mode other than 3 or 4
    // the stream is read to its end and the result is false.
    if (b == 4 && uue_valid(c, len)) return true;
  }
}

}  // namespace yot
