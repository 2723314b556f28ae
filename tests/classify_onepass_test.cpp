// check_file reads its input once; here the straightforward form that reads it
// once for each test serves as the reference, on seeded random inputs, with
// tiny and large stream buffers and read errors anywhere. Compared: the kind,
// the output mode, and all 100 bytes of uue_base.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "classify/classifier.h"
#include "common/codes.h"
#include "platform/file_system.h"
#include "platform/in_stream.h"

namespace yot {
namespace {

// ---- the reference: one read of the file for each test ------------------

class Reference {
 public:
  Reference(Line& uue_base, std::uint8_t& state, FileSystem& fs)
      : uue_base_(uue_base), state_(state), fs_(fs) {}

  std::uint8_t check_file(const std::string& c) {
    if (check_bin(c) == IN_BINARY) return IN_BINARY;
    InStream in;
    if (!fs_.open_in(c, true, in)) return IN_NONE;
    std::uint8_t kind = uue_state(in);
    if (kind == IN_UUE || kind == IN_UUE_NEXT) return kind;
    std::uint8_t opens = 0, closes = 0, line_ends = 0;
    for (;;) {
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
    return short_hz(c) ? IN_HZ : IN_GB;
  }

 private:
  std::uint8_t check_bin(const std::string& s) {
    InStream in;
    if (!fs_.open_in(s, false, in)) return 0;
    bool nul = false, low = false, middle = false;
    for (int ch; (ch = in.get()) >= 0;) {
      nul |= ch == 0x00;
      low |= ch <= 0x06;
      middle |= ch >= 0x0E && ch <= 0x1F;
    }
    return nul || (low && middle) ? IN_BINARY : 0;
  }

  // 7-bit bytes and a "~{" outside a span that pairs (21-77, 21-7E) and "~}" follow.
  bool short_hz(const std::string& s) {
    InStream in;
    if (!fs_.open_in(s, false, in)) return false;
    std::string d;
    for (int ch; (ch = in.get()) >= 0;) d.push_back(static_cast<char>(ch));
    if (in.error()) return false;
    for (char ch : d) {
      if (static_cast<unsigned char>(ch) >= 0x80) return false;
    }
    const std::size_t n = d.size();
    bool in_span = false;
    for (std::size_t i = 0; i < n;) {
      const char c = d[i];
      const char next = i + 1 < n ? d[i + 1] : '\0';
      if (!in_span) {
        if (c != '~' || i + 1 >= n) {
          ++i;
        } else if (next == '{') {
          in_span = true;
          i += 2;
          std::size_t j = i, pairs = 0;
          while (j + 1 < n && !(d[j] == '~' && d[j + 1] == '}')) {
            const unsigned a = static_cast<unsigned char>(d[j]), b = static_cast<unsigned char>(d[j + 1]);
            if (a < 0x21 || a > 0x77 || b < 0x21 || b > 0x7E) break;
            ++pairs;
            j += 2;
          }
          if (j + 1 < n && d[j] == '~' && d[j + 1] == '}' && pairs > 0) return true;
        } else if (next == '\r') {
          i += i + 2 < n && d[i + 2] == '\n' ? 3 : 2;
        } else {
          i += next == '~' || next == '\n' || next == '}' ? 2 : 1;
        }
        continue;
      }
      // Inside a span, up to "~}" or a line end; "~~" gives a tilde and reads the second again.
      if (c == '\r' || c == '\n') {
        in_span = false;
        ++i;
      } else if (c == '~' && (next == '}' || next == '\n')) {
        in_span = false;
        i += 2;
      } else if (c == '~' && next == '\r') {
        in_span = false;
        i += i + 2 < n && d[i + 2] == '\n' ? 3 : 2;
      } else {
        i += c == '~' && next == '{' ? 2 : 1;
      }
    }
    return false;
  }

  // A line as the tests read it: a begin line or a heading whole (its first 99 characters seen).
  static std::size_t next_line(InStream& a, std::uint8_t* line) {
    const std::size_t len = a.read_line(line);
    if (len == 99 && line[98] != 0x0A && read_whole(line, len)) {
      std::string rest(reinterpret_cast<const char*>(line), len);
      read_rest_of_line(a, rest);
    }
    return len;
  }

  std::uint8_t uue_state(InStream& a) {
    std::uint8_t line[100];
    std::uint8_t result = 0;
    std::size_t len = 0;
    bool again = false;  // the line that failed a test is a begin line: it is examined again
    for (;;) {
      if (!again) len = next_line(a, line);
      again = false;
      if (len == 0) break;
      if (len == 1 && line[0] == 0x0A) continue;
      auto fails = [&] {
        again = len > 0 && is_begin(line, len);
        return true;
      };
      if (is_begin(line, len)) {
        len = next_line(a, line);
        if ((len == 0 || !uue_valid(line, len)) && fails()) continue;
        const bool zero = DEC(line[0]) == 0;  // empty data may end at once with "end"
        len = next_line(a, line);
        if ((len == 0 || !(uue_valid(line, len) || (zero && is_end_line(line, len)))) && fails()) continue;
        result = IN_UUE;
        break;
      }
      if (!uue_valid(line, len)) continue;
      std::uint8_t c1 = DEC(line[0]);
      len = next_line(a, line);
      if ((len == 0 || DEC(line[0]) != c1 || !uue_valid(line, len)) && fails()) continue;
      len = next_line(a, line);
      if ((len == 0 || !uue_valid(line, len)) && fails()) continue;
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

  void check_uubin(InStream& b) {
    std::uint8_t* line = uue_base_.data();
    bool nul = false, low = false, middle = false, empty = false;
    if (mov_uue(line, 3, b)) {
      empty = true;
      for (;;) {
        std::uint8_t f = line[0];
        if (f == 0x0A || f == ' ' || f == 0x60 || DEC(f) > 72) break;
        std::uint8_t n = DEC(f);
        empty = false;
        std::uint8_t decoded[80];
        const std::uint8_t* p = line + 1;
        for (int g = 0; g < (n + 2) / 3; ++g, p += 4) decode_group(p, decoded + 3 * g);
        for (int i = 0; i < n; ++i) {
          nul |= decoded[i] == 0x00;
          low |= decoded[i] <= 0x06;
          middle |= decoded[i] >= 0x0E && decoded[i] <= 0x1F;
        }
        if (next_line(b, line) == 0) break;
      }
    }
    if (nul || (low && middle) || empty) state_ = OUT_UUDECODE;
  }

  Line& uue_base_;
  std::uint8_t& state_;
  FileSystem& fs_;
};

// ---- random inputs mixing what the tests look at ------------------------

class Maker {
 public:
  explicit Maker(std::uint32_t seed) : rng_(seed) {}

  int pick(int n) { return static_cast<int>(rng_() % static_cast<std::uint32_t>(n)); }

  std::string input() {
    std::string s;
    int pieces = pick(4) == 0 ? pick(400) : pick(40);
    for (int i = 0; i < pieces; ++i) s += piece();
    // The last line without its line end: the line reader looks past the end of the file for it.
    if (pick(6) == 0) s += "\nbegin 644 f\nM" + std::string(60, 'A') + "\nM" + std::string(61, 'A') + (pick(2) ? "\x1A" : "");
    return s;
  }

 private:
  std::string line_end() {
    switch (pick(8)) {
      case 0:
        return "\r\n";
      case 1:
        return "";
      case 2:
        return "\r";
      case 3:
        return "\r\r\n";
      default:
        return "\n";
    }
  }

  char uu_char() { return static_cast<char>(0x20 + pick(0x41)); }

  // A data line of count n: the count character and 4 characters a group,
  // sometimes the short form, sometimes one character more or less.
  std::string data_line(int n) {
    std::string line(1, n == 0 && pick(2) ? '`' : static_cast<char>(0x20 + n));
    std::size_t chars = pick(3) ? 4 * ((n + 2) / 3) : 4 * n / 3;
    if (chars > 0 && pick(10) == 0) chars = chars + static_cast<std::size_t>(pick(3)) - 1;
    for (std::size_t i = 0; i < chars; ++i) line += uu_char();
    return line + line_end();
  }

  // A data line of real content, with control bytes of either class now and then.
  std::string encoded_line() {
    int n = 1 + pick(pick(3) ? 45 : 72);
    std::string data;
    for (int i = 0; i < n; ++i) {
      int r = pick(20);
      data += static_cast<char>(r == 0 ? pick(7) : r == 1 ? 0x0E + pick(18) : 0x20 + pick(0x5F));
    }
    std::string line(1, static_cast<char>(0x20 + n));
    for (int i = 0; i < n; i += 3) {
      unsigned char p[3] = {0, 0, 0};
      for (int k = 0; k < 3 && i + k < n; ++k) p[k] = static_cast<unsigned char>(data[i + k]);
      int v[4] = {p[0] >> 2, ((p[0] << 4) & 0x30) | (p[1] >> 4), ((p[1] << 2) & 0x3C) | (p[2] >> 6), p[2] & 0x3F};
      for (int x : v) line += x == 0 ? '`' : static_cast<char>(x + 0x20);
    }
    return line + line_end();
  }

  std::string begin_line() {
    return "begin 644 f" + std::string(static_cast<std::size_t>(pick(3) ? 1 : 95), 'x') + line_end();
  }

  std::string text_line() {
    static const char* const kBits[] = {"~{", "~}", "~", "~~", "{", "}", " ", "word", "\xB0\xA1", "begin"};
    std::string line;
    int n = pick(5) == 0 ? 60 + pick(150) : pick(12);
    int bits = pick(4) == 0 ? 10 : 6;  // the HZ pairs in one line of four
    while (static_cast<int>(line.size()) < n) line += kBits[10 - 1 - pick(bits)];
    return line + line_end();
  }

  std::string piece() {
    switch (pick(24)) {
      case 0: {
        // A begin line and a run of data lines, most often whole.
        std::string block = begin_line();
        for (int n = pick(3) ? 2 + pick(8) : pick(3); n > 0; --n) block += pick(2) ? encoded_line() : data_line(45);
        return block;
      }
      case 1:
        return begin_line();
      case 2:
      case 3:
      case 4:
      case 5:
        return data_line(pick(3) ? 45 : pick(80));
      case 6:
      case 7:
      case 8:
        return encoded_line();
      case 9:
        return std::string(pick(2) ? "`" : " ") + line_end();
      case 10:
        return "end" + line_end();
      case 11:
        return line_end();
      case 12:
        return std::string(1, "\x1A\r~\x00\x1F\x05"[pick(pick(3) ? 3 : 6)]);
      case 13:
        // A long data-like line, cut into pieces of 99 by the line reader.
        return std::string(1, 'M') + std::string(static_cast<std::size_t>(90 + pick(120)), 'A') + line_end();
      default:
        return text_line();
    }
  }

  std::mt19937 rng_;
};

struct Outcome {
  int kind;
  int state;
  std::string uue_base;
};

bool operator==(const Outcome& a, const Outcome& b) {
  return a.kind == b.kind && a.state == b.state && a.uue_base == b.uue_base;
}

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  os << "kind " << o.kind << " state " << o.state << " uue_base";
  for (unsigned char ch : o.uue_base) os << ' ' << std::hex << int(ch) << std::dec;
  return os;
}

Outcome reference(MemoryFileSystem& fs, const Line& start, std::uint8_t state) {
  Line uue_base = start;
  Reference check(uue_base, state, fs);
  int kind = check.check_file("in");
  return {kind, state, std::string(uue_base.begin(), uue_base.end())};
}

// The classifier's findings, applied as the program applies them.
Outcome classify(MemoryFileSystem& fs, const Line& start, std::uint8_t state) {
  const Classification found = Classifier(fs).check_file("in", start);
  const Line uue_base = found.last_line ? *found.last_line : start;
  return {found.kind, found.decodes ? int{OUT_UUDECODE} : state, std::string(uue_base.begin(), uue_base.end())};
}

TEST(CheckFileOnePass, AgreesWithOneReadPerTest) {
  constexpr std::size_t kBuffers[] = {1, 2, 3, 7, 64, 4096, 0};
  for (std::uint32_t seed = 1; seed <= 20000; ++seed) {
    Maker make(seed);
    MemoryFileSystem fs;
    std::string input = make.input();
    fs.files["in"] = input;
    fs.in_buffer = kBuffers[make.pick(7)];
    // A read error somewhere, or where the data end.
    int size = static_cast<int>(input.size());
    if (make.pick(4) == 0) fs.read_error_at["in"] = make.pick(2) ? make.pick(size + 1) : size;
    Line start;
    // Stale content from an earlier use of the line buffer.
    for (auto& b : start) b = static_cast<std::uint8_t>(make.pick(3) ? 0x20 + make.pick(0x41) : make.pick(256));
    std::uint8_t state = static_cast<std::uint8_t>(make.pick(2) ? OUT_HZ_ASCII : make.pick(8));
    Outcome expected = reference(fs, start, state);
    Outcome actual = classify(fs, start, state);
    ASSERT_EQ(actual, expected) << "seed " << seed << " buffer " << fs.in_buffer << " input size "
                                << input.size();
  }
}

// Hundreds of short lines between a long line and the data, in one buffer:
// the long line's end still shows through to the data lines that read it.
TEST(CheckFileOnePass, LongLineShowsThroughManyShortOnes) {
  const std::string line = "M" + std::string(60, 'A') + "\n";
  const std::string data = "begin 644 f\n" + line + line + "`\nend\n";
  for (std::size_t short_lines : {395, 396, 397, 800, 2500}) {
    for (std::size_t buffer : {4096, 0}) {
      std::string input = std::string(98, '`') + "\n";
      for (std::size_t i = 0; i < short_lines; ++i) input += std::string(1 + i % 7, 'w') + "\n";
      MemoryFileSystem fs;
      fs.files["in"] = input + data;
      fs.in_buffer = buffer;
      Line start{};
      const Outcome expected = reference(fs, start, OUT_HZ_ASCII);
      ASSERT_EQ(classify(fs, start, OUT_HZ_ASCII), expected) << short_lines << " short lines, buffer " << buffer;
    }
  }
}

TEST(CheckFileOnePass, MissingFileIsNone) {
  MemoryFileSystem fs;
  Line start{};
  Outcome expected = reference(fs, start, OUT_HZ_ASCII);
  EXPECT_EQ(expected.kind, IN_NONE);
  EXPECT_EQ(classify(fs, start, OUT_HZ_ASCII), expected);
}

}  // namespace
}  // namespace yot
