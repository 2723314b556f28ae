#include "classify/classifier.h"

#include <cstring>

namespace yot {
namespace {

constexpr std::uint8_t LF = 0x0A;
constexpr std::uint8_t kMaxCount = 72;

bool is_low_control(std::uint8_t b) { return b <= 0x06; }
bool is_middle_control(std::uint8_t b) { return b >= 0x0E && b <= 0x1F; }
bool only_line_end(const std::uint8_t* line, std::size_t len) { return len == 1 && line[0] == LF; }

}  // namespace

std::string begin_word(const std::uint8_t* line, std::size_t len) {
  auto blank = [](std::uint8_t ch) { return ch == ' ' || ch == '\t'; };
  auto word_end = [&](std::uint8_t ch) { return blank(ch) || ch == LF; };
  std::size_t i = 0;
  for (int word = 0; word < 2; ++word) {
    while (i < len && !word_end(line[i])) ++i;
    while (i < len && blank(line[i])) ++i;
  }
  std::size_t start = i;
  while (i < len && !word_end(line[i])) ++i;
  return std::string(reinterpret_cast<const char*>(line) + start, i - start);
}

std::size_t name_position(const std::string& path) {
  std::size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? 0 : sep + 1;
}

bool Classifier::uue_valid(const std::uint8_t* line, std::size_t len) {
  if (len < 2) return false;
  std::size_t count = CharSource::DEC(line[0]);
  std::size_t chars = len - 2;
  // Groups packed 4 characters for 3 bytes, a remainder dropped; or complete
  // groups with the last one filled out, as encoders write short last lines.
  return count == 3 * chars / 4 || chars == 4 * ((count + 2) / 3);
}

bool Classifier::is_begin(const std::uint8_t* line, std::size_t len) {
  return len >= 6 && std::memcmp(line, "begin ", 6) == 0;
}

bool Classifier::mov_uue(std::uint8_t* c, int b, InStream& a, std::string* begin_line) {
  for (;;) {
    std::size_t len = a.read_line(c);
    if (len == 0) return false;
    if (only_line_end(c, len)) continue;
    if (b == 3) {
      if (!is_begin(c, len)) continue;
      if (begin_line) begin_line->assign(reinterpret_cast<const char*>(c), len);
      len = a.read_line(c);
      if (len > 0 && uue_valid(c, len)) return true;
      if (len == 0) return false;
    } else if (b == 4) {
      if (uue_valid(c, len)) return true;
    }
  }
}

std::uint8_t Classifier::check_bin(const std::string& s) {
  InStream in;
  if (!fs_.open_in(s, false, in)) return 0;
  bool low = false, middle = false;
  // Once both classes are seen the answer cannot change: stop reading.
  while (!(low && middle)) {
    std::size_t n = 0;
    const std::uint8_t* p = in.peek(n);
    if (n == 0) break;
    std::uint8_t l = 0, m = 0;
    for (std::size_t i = 0; i < n; ++i) {
      l |= static_cast<std::uint8_t>(p[i] <= 0x06);
      m |= static_cast<std::uint8_t>(static_cast<std::uint8_t>(p[i] - 0x0E) <= 0x1F - 0x0E);
    }
    low |= l != 0;
    middle |= m != 0;
    in.skip(n);
  }
  return low && middle ? IN_BINARY : 0;
}

std::uint8_t Classifier::check_file(const std::string& c) {
  if (check_bin(c) == IN_BINARY) return IN_BINARY;
  InStream in;
  if (!fs_.open_in(c, true, in)) return IN_NONE;
  std::uint8_t kind = uue_state(in);
  if (kind == IN_UUE || kind == IN_UUE_NEXT) return kind;
  // The HZ scan; its counters count modulo 256.
  std::uint8_t opens = 0, closes = 0, line_ends = 0;
  for (;;) {
    // Only a "~" matters: pass over everything before the next one (or a 0x1A, which ends the text).
    std::size_t n = 0;
    const std::uint8_t* p = in.peek(n);
    if (n == 0) break;
    const void* tilde = std::memchr(p, '~', n);
    std::size_t skip = tilde ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(tilde) - p) : n;
    if (std::memchr(p, 0x1A, skip)) break;
    in.skip(skip);
    if (!tilde) continue;
    int ch = in.get();
    if (ch < 0) break;
    if (ch != '~') continue;
    int d = in.get();
    if (d < 0) break;
    if (d == '{') {
      ++opens;
    } else if (d == '}') {
      ++closes;
    } else if (d == 0x0A || d == 0x0D) {
      ++line_ends;
    } else if (d == '~') {
      in.seek_relative(-1);
    }
    if (opens >= 5 && (closes >= 2 || line_ends >= 3)) return IN_HZ;
  }
  return IN_GB;
}

std::uint8_t Classifier::uue_state(InStream& a) {
  std::uint8_t line[100];
  std::uint8_t result = 0;
  for (;;) {
    std::size_t len = a.read_line(line);
    if (len == 0) break;
    if (only_line_end(line, len)) continue;
    if (is_begin(line, len)) {
      len = a.read_line(line);
      if (len == 0 || !uue_valid(line, len)) continue;
      len = a.read_line(line);
      if (len == 0 || !uue_valid(line, len)) continue;
      result = IN_UUE;
      break;
    }
    if (!uue_valid(line, len)) continue;
    std::uint8_t c1 = CharSource::DEC(line[0]);
    len = a.read_line(line);
    if (len == 0 || CharSource::DEC(line[0]) != c1 || !uue_valid(line, len)) continue;
    len = a.read_line(line);
    if (len == 0 || !uue_valid(line, len)) continue;
    result = IN_UUE_NEXT;
    break;
  }
  a.seek(0);
  if (result == IN_UUE) {
    check_uubin(a);
    a.seek(0);
  }
  return result;
}

void Classifier::check_uubin(InStream& b) {
  std::uint8_t* line = uue_base_.data();
  bool low = false, middle = false;
  if (mov_uue(line, 3, b)) {
    for (;;) {
      std::uint8_t f = line[0];
      // A terminator, or a count the line buffer cannot hold, ends the scan.
      if (f == LF || f == ' ' || f == 0x60 || CharSource::DEC(f) > kMaxCount) break;
      std::uint8_t n = CharSource::DEC(f);
      // Once both classes are found, the lines are only read on to the stop.
      if (low && middle) n = 0;
      std::uint8_t decoded[80];
      const std::uint8_t* p = line + 1;
      for (int g = 0; g < (n + 2) / 3; ++g, p += 4) CharSource::decode_group(p, decoded + 3 * g);
      for (int i = 0; i < n; ++i) {
        low |= is_low_control(decoded[i]);
        middle |= is_middle_control(decoded[i]);
      }
      if (b.read_line(line) == 0) break;
    }
  }
  if (low && middle) state_ = OUT_UUDECODE;
}

std::optional<std::string> Classifier::get_name(const std::string& in_name, std::string* message) {
  InStream in;
  if (!fs_.open_in(in_name, true, in)) {
    if (message) *message = "Fail to open file: " + in_name + ".\n";
    return std::nullopt;
  }
  std::uint8_t* line = uue_base_.data();
  for (;;) {
    std::int64_t before = in.tell();
    std::size_t len = in.read_line(line);
    if (len == 0) return std::nullopt;
    if (!is_begin(line, len)) continue;
    std::int64_t after = in.tell();
    std::size_t next = in.read_line(line);
    if (next == 0 || !uue_valid(line, next)) {
      in.seek(after);
      continue;
    }
    in.seek(before);
    len = in.read_line(line);
    std::string name = begin_word(line, len);
    // Only the last component: the decoded file lands in the input's directory.
    std::size_t cut = name.find_last_of("/\\:");
    if (cut != std::string::npos) name.erase(0, cut + 1);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    return name;
  }
}

std::uint8_t Classifier::check_in(const std::string& c, CharSource& src, const std::string& heading) {
  std::uint8_t scratch_state = state_;
  Classifier probe(uue_base_, scratch_state, fs_);
  std::uint8_t kind = probe.check_file(c);
  bool by_heading = kind != IN_UUE_NEXT;
  if (by_heading && (heading.empty() || kind == IN_NONE || kind == IN_BINARY)) return 0;
  src.in_file.close();
  if (!fs_.open_in(c, true, src.in_file)) return 0;
  std::uint8_t* line = uue_base_.data();
  if (by_heading) {
    // Our own section heading, as the first line that is not blank.
    std::size_t len;
    do {
      len = src.in_file.read_line(line);
    } while (len > 0 && only_line_end(line, len));
    std::string first(reinterpret_cast<const char*>(line), len);
    if (len == 0 || first != heading + "\n") return 0;
  }
  if (!mov_uue(line, 4, src.in_file)) return 0;
  return CharSource::DEC(line[0]);
}

}  // namespace yot
