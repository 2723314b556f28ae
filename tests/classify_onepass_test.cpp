// check_file reads its input once; here the straightforward form that reads it
// once for each test serves as the reference, on seeded random inputs, with
// tiny and large stream buffers and read errors anywhere. Compared: the kind
// and the output mode.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <vector>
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
  Reference(std::uint8_t& state, FileSystem& fs) : state_(state), fs_(fs) {}

  std::uint8_t check_file(const std::string& c) {
    if (check_bin(c) == IN_BINARY) return IN_BINARY;
    InStream in;
    if (!fs_.open_in(c, true, in)) return IN_NONE;
    std::uint8_t kind = uue_state(in, c);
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

  // The lines as the tests read them: a begin line or a heading whole (its
  // first 99 characters are the line), then the lines after it.
  struct Read {
    std::string line;   // what read_line gave
    std::string whole;  // the whole line
  };
  static std::vector<Read> read_lines(InStream& a) {
    std::vector<Read> lines;
    std::uint8_t buf[100];
    for (std::size_t len; (len = a.read_line(buf)) > 0;) {
      Read r{std::string(reinterpret_cast<const char*>(buf), len), {}};
      r.whole = r.line;
      if (len == 99 && buf[98] != 0x0A && read_whole(buf, len)) read_rest_of_line(a, r.whole);
      lines.push_back(r);
    }
    return lines;
  }

  static const std::uint8_t* u(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }
  static bool valid(const std::string& l) { return uue_valid(u(l), l.size()); }
  static bool empty(const std::string& l) { return l == "\n"; }
  static bool end_line(const std::string& l) { return is_end_line(u(l), l.size()); }
  static bool begin(const std::string& l) { return is_begin(u(l), l.size()); }
  static bool chars(std::string l) {
    if (!l.empty() && l.back() == 0x0A) l.pop_back();
    for (const char ch : l) {
      if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) > 0x60) return false;
    }
    return true;
  }
  static bool later_heading(const std::string& whole) {
    const auto h = parse_heading(whole);
    return h && h->end == ':';
  }
  static bool field(const std::string& l) {
    std::size_t i = 0;
    while (i < l.size() && (std::isalnum(static_cast<unsigned char>(l[i])) || l[i] == '-')) ++i;
    return i > 0 && i < l.size() && l[i] == ':';
  }

  // Where the data that start at line i go on: the data lines (count above
  // 0) and what ends them, with the empty lines inside data passed over.
  struct Walk {
    std::vector<std::size_t> data;
    bool zero = false;        // a zero-count line closed them
    bool after_empty = false; // an empty line stood before the line that ended them
    std::size_t end = 0;      // the line that ended them (lines.size(): the end of the file)
  };
  static Walk walk(const std::vector<Read>& lines, std::size_t i) {
    Walk w;
    const std::size_t n = lines.size();
    for (;;) {
      if (i >= n) {
        w.end = n;
        return w;
      }
      const std::string& l = lines[i].line;
      if (empty(l)) {
        std::size_t k = i;
        while (k < n && empty(lines[k].line)) ++k;
        if (k < n && valid(lines[k].line)) {
          i = k;
          continue;
        }
        w.after_empty = true;
        w.end = k;
        return w;
      }
      if (valid(l) && DEC(u(l)[0]) != 0) {
        w.data.push_back(i++);
        continue;
      }
      if (valid(l)) {
        w.zero = true;
        std::size_t k = i + 1;
        while (k < n && empty(lines[k].line)) ++k;
        w.end = k;
        return w;
      }
      w.end = i;
      return w;
    }
  }

  // The line test reads the lines up to its result (all of them when it
  // has none, or finds it at the end of the file), then the stream goes back
  // to its start for what follows.
  std::uint8_t uue_state(InStream& a, const std::string& name) {
    InStream whole;
    fs_.open_in(name, true, whole);
    const std::vector<Read> lines = read_lines(whole);
    const std::size_t n = lines.size();
    std::size_t decided = n + 1;  // the line that decided a begin line and its data (n: the end of the file)
    // A begin line and its data; a begin line that made a test fail is examined again.
    std::size_t begin_data = n;
    for (std::size_t i = 0; i < n;) {
      if (!begin(lines[i].line)) {
        ++i;
        continue;
      }
      const std::size_t j = i + 1;
      if (j >= n || !valid(lines[j].line)) {
        i = j;
        continue;
      }
      begin_data = std::min(begin_data, j);
      const bool zero = DEC(u(lines[j].line)[0]) == 0;
      const bool one = chars(lines[j].line);
      if (j + 1 >= n) {
        if (!zero && one) decided = n;
        break;
      }
      const std::string& next = lines[j + 1].line;
      // The last line of a file cut short: no line end (a piece of a longer line has 99 characters).
      const bool cut = j + 2 == n && next.size() < 99 && next.back() != 0x0A &&
                       (chars(next) || (next.size() < 3 && std::string("end").compare(0, next.size(), next) == 0));
      if (valid(next) || (zero && (end_line(next) || cut)) || (!zero && one && (empty(next) || end_line(next) || cut))) {
        decided = j + 1;
        break;
      }
      i = j + 1;
    }
    // Damaged data after the first begin line and its data line: three full
    // data lines of uuencoders' characters further on, two of one count.
    for (std::size_t k = begin_data + 1; k + 2 < n && k + 2 < decided; ++k) {
      const std::string &x = lines[k].line, &y = lines[k + 1].line, &z = lines[k + 2].line;
      const int c = DEC(u(x)[0]);
      if (valid(x) && valid(y) && valid(z) && chars(x) && chars(y) && chars(z) && (c == 45 || c == 57) &&
          DEC(u(y)[0]) == c) {
        decided = k + 2;
        break;
      }
    }
    std::uint8_t result = decided <= n ? IN_UUE : later_section(lines) ? IN_UUE_NEXT : 0;
    std::uint8_t buf[100];
    for (std::size_t k = 0; decided >= n || k <= decided; ++k) {
      if (next_line(a, buf) == 0) break;
    }
    a.seek(0);
    if (result == IN_UUE) {
      check_uubin(read_lines(a));
      a.seek(0);
    }
    return result;
  }

  // A line as the tests read it: a begin line or a heading whole.
  static std::size_t next_line(InStream& a, std::uint8_t* line) {
    const std::size_t len = a.read_line(line);
    if (len == 99 && line[98] != 0x0A && read_whole(line, len)) {
      std::string rest(reinterpret_cast<const char*>(line), len);
      read_rest_of_line(a, rest);
    }
    return len;
  }

  bool later_section(const std::vector<Read>& lines) {
    const std::size_t n = lines.size();
    std::size_t i = 0;
    bool heading = false, mail = false, uuenview = false;
    while (i < n) {
      const std::string& l = lines[i].line;
      if (empty(l)) {
        ++i;
      } else if (valid(l) && chars(l)) {
        break;
      } else if (!heading && l.compare(0, 14, "uuencoded file") == 0) {
        if (!later_heading(lines[i].whole)) return false;
        heading = true;
        ++i;
      } else if (heading) {
        return false;
      } else if (!mail && (field(l) || (i == 0 && l.compare(0, 5, "From ") == 0))) {
        mail = true;
        for (++i; i < n && !empty(lines[i].line); ++i) {
          if (!field(lines[i].line) && lines[i].line[0] != ' ' && lines[i].line[0] != '\t') return false;
        }
      } else if (!uuenview && l.compare(0, 3, "_=_") == 0) {
        uuenview = true;
        for (++i; i < n && !empty(lines[i].line); ++i) {
          if (lines[i].line.compare(0, 3, "_=_") != 0) return false;
        }
      } else {
        return false;
      }
    }
    if (i >= n) return false;
    const Walk w = walk(lines, i);
    bool ok_chars = true;
    for (std::size_t k = i; k < std::min(w.end, n); ++k) ok_chars &= empty(lines[k].line) || chars(lines[k].line);
    const std::size_t count = w.data.size();
    const bool ends_well = w.end == n || end_line(lines[w.end].line) || later_heading(lines[w.end].whole) ||
                           lines[w.end].line == "-- \n" || lines[w.end].line == "-- " || count >= 16;
    if (!ok_chars || !ends_well) return false;
    if (heading) return count >= 1;
    if (count < 2 || (count == 2 && !w.zero)) return false;
    const int first = DEC(u(lines[w.data[0]].line)[0]);
    if (first != 45 && first != 57) return false;
    for (std::size_t k = 0; k + 1 < count; ++k) {
      if (DEC(u(lines[w.data[k]].line)[0]) != first) return false;
    }
    return true;
  }

  void check_uubin(const std::vector<Read>& lines) {
    bool nul = false, low = false, middle = false, empty_data = false;
    std::size_t i = 0;
    const std::size_t n = lines.size();
    for (; i + 1 < n; ++i) {
      if (begin(lines[i].line) && valid(lines[i + 1].line)) break;
    }
    if (i + 1 < n) {
      const Walk w = walk(lines, i + 1);
      empty_data = w.data.empty();
      for (std::size_t k : w.data) {
        std::string line = lines[k].line + std::string(8, '\0');
        const std::uint8_t count = DEC(u(line)[0]);
        std::uint8_t decoded[80];
        for (int g = 0; g < (count + 2) / 3; ++g) decode_group(u(line) + 1 + 4 * g, decoded + 3 * g);
        for (int b = 0; b < count; ++b) {
          nul |= decoded[b] == 0x00;
          low |= decoded[b] <= 0x06;
          middle |= decoded[b] >= 0x0E && decoded[b] <= 0x1F;
        }
      }
    }
    if (nul || (low && middle) || empty_data) state_ = OUT_UUDECODE;
  }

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
    // Now and then the opening of a later section and a run of full data lines.
    if (pick(3) == 0) s += opening() + full_run();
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

  // What may open a later section: empty lines, header lines, uuenview's lines, our heading.
  std::string opening() {
    std::string s;
    for (int n = pick(4); n > 0; --n) {
      switch (pick(7)) {
        case 0:
          s += line_end();
          break;
        case 1:
          s += "From someone@example.com Sat Jan  2 10:00:00 2027" + line_end();
          break;
        case 2:
          s += "Subject: part 2 of 3" + line_end() + (pick(2) ? " continued" + line_end() : "");
          break;
        case 3:
          s += "_=_ " + line_end() + "_=_ Part 002 of 003 of file f" + line_end();
          break;
        case 4:
          s += "uuencoded filef" + std::string(pick(3) ? 0 : 100, 'x') + ", section 2" + std::string(1, ":.:"[pick(3)]) +
               line_end();
          break;
        case 5:
          s += "Notes" + line_end();
          break;
        default:
          s += "\n";
      }
    }
    return s;
  }

  // Full data lines, a short one, a zero-count line and "end", each part now and then.
  std::string full_run() {
    std::string s;
    for (int n = pick(3) ? 1 + pick(5) : 14 + pick(5); n > 0; --n) s += pick(12) ? encoded_full() : line_end();
    if (pick(2)) s += data_line(1 + pick(44));
    if (pick(2)) s += "`" + line_end();
    if (pick(2)) s += "end" + line_end();
    if (pick(4) == 0) s += std::string(pick(2) ? "\n" : "") + "-- " + line_end() + "A User" + line_end();
    return s;
  }

  // A data line of count 45, of uuencoders' characters.
  std::string encoded_full() {
    std::string line = "M";
    for (int i = 0; i < 60; ++i) line += static_cast<char>(0x20 + pick(0x41));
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
      case 14:
        return full_run();
      case 15:
        return opening();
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
};

bool operator==(const Outcome& a, const Outcome& b) { return a.kind == b.kind && a.state == b.state; }

std::ostream& operator<<(std::ostream& os, const Outcome& o) { return os << "kind " << o.kind << " state " << o.state; }

Outcome reference(MemoryFileSystem& fs, std::uint8_t state) {
  Reference check(state, fs);
  int kind = check.check_file("in");
  return {kind, state};
}

// The classifier's findings, applied as the program applies them.
Outcome classify(MemoryFileSystem& fs, std::uint8_t state) {
  const Classification found = Classifier(fs).check_file("in");
  return {found.kind, found.decodes ? int{OUT_UUDECODE} : state};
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
    std::uint8_t state = static_cast<std::uint8_t>(make.pick(2) ? OUT_HZ_ASCII : make.pick(8));
    Outcome expected = reference(fs, state);
    Outcome actual = classify(fs, state);
    ASSERT_EQ(actual, expected) << "seed " << seed << " buffer " << fs.in_buffer << " input size "
                                << input.size();
  }
}

TEST(CheckFileOnePass, MissingFileIsNone) {
  MemoryFileSystem fs;
  Outcome expected = reference(fs, OUT_HZ_ASCII);
  EXPECT_EQ(expected.kind, IN_NONE);
  EXPECT_EQ(classify(fs, OUT_HZ_ASCII), expected);
}

}  // namespace
}  // namespace yot
