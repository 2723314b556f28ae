// One whole conversion in memory, chosen by a block of bytes, and the checks
// that every run must pass. Shared by the libFuzzer target and by the test
// that replays the seed corpus.
//
// Layout of the bytes:
//   0  input kind: (value & 3F) % 6, or 6 (UTF-8) from 3C on, 7 (GB18030)
//      at 38-39, 8 (Big5) at 3A-3B; 0 lets classification decide, the
//      others force in_over=1 in_state=kind. Bit 6: the
//      exact conversion (exact=1). Bit 7: the input is the rest of the bytes
//      uuencoded (begin line "begin 644 x.bin", GNU-style lines; bit 6 then
//      means CR LF line ends instead), and classification decides.
//   1  output mode: value % 9, or 9 (UTF-8) from FC on, 10 (GB18030) at
//      F8-FB; 0 is the default, the others force out_over=1 state=mode
//   2  input stream buffer: 0 the default, otherwise 1 + (value - 1) % 64
//   3  flags: bit 0 two names; bit 1 repeat with the default buffer and
//      compare; bit 2 repeat with the text uuencoded and written as HZ and
//      compare; bit 3 repeat in the plain GB mode that matches a uuencoded GB
//      mode and compare; bits 4-5 the input name; bits 6-7 the output name
//   4  number of setting items: value % 16
//   then two bytes per item: setting (value % 15), value
//   the rest: the input file.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "charset/big5.h"
#include "charset/gb18030.h"
#include "charset/gb2312.h"
#include "charset/utf8.h"
#include "classify/archive_scan.h"
#include "classify/classifier.h"
#include "mail/mail_reader.h"
#include "common/codes.h"
#include "common/settings.h"
#include "convert/converter.h"
#include "driver/program.h"
#include "output/writers.h"
#include "platform/file_system.h"

namespace yot::fuzz {

struct Config {
  std::uint8_t kind = 0;  // 0: classified; else the forced in_state
  bool wrapped = false;   // the input is `payload` uuencoded
  bool exact = false;     // the exact conversion
  std::string payload;
  std::uint8_t mode = 0;  // 0: default; else the preset state
  std::size_t in_buffer = 0;
  bool two_names = false;
  bool diff_buffer = false;
  bool diff_uue_text = false;
  bool diff_gb_mode = false;
  std::string in_name = "in.txt";
  std::string out_name;
  std::string settings;  // the YOT_SETTINGS text
  Settings values;       // the same, parsed
  std::string input;
};

struct Outcome {
  int status = 0;
  std::string messages;
  std::map<std::string, std::string> files;
};

namespace detail {

inline const char* const kInNames[] = {"in.txt", "in", "a.b.c", "LONGNAME123.text"};
inline const char* const kOutNames[] = {"out.txt", "out.uu0", "out.hz", "o9"};
inline const char* const kStateNames[] = {
    "",          "OUT_UUE_GB",   "OUT_GB",       "OUT_UUE_GB_FULL", "OUT_GB_FULL",
    "OUT_HZ_GB", "OUT_HZ_ASCII", "OUT_UUENCODE", "OUT_UUDECODE",    "OUT_UTF8", "OUT_GB18030"};
inline const char* const kSettingNames[15] = {"line_size", "hz_mask",  "old",      "fix",     "wrap_up",
                                              "error_out", "tab_size", "ch_case",  "punch",   "number",
                                              "letter",    "skip_it",  "uue_size", "u_limit", "uue_line"};

// A value within the range of the setting, from one byte.
inline std::string setting_value(int index, std::uint8_t v) {
  const std::string name = kSettingNames[index];
  if (name == "line_size") return std::to_string(8 + v % 88);
  if (name == "uue_size") return std::to_string(1 + v % 63);
  if (name == "uue_line") {
    if (v == 0x80) return "-32768";
    if (v == 0x7F) return "32767";
    return std::to_string(static_cast<std::int8_t>(v));
  }
  return std::to_string(v);
}

inline std::string hex(const std::string& s, std::size_t limit = 200) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < s.size() && i < limit; ++i) {
    if (i) out += ' ';
    out += digits[static_cast<std::uint8_t>(s[i]) >> 4];
    out += digits[static_cast<std::uint8_t>(s[i]) & 0x0F];
  }
  if (s.size() > limit) out += " ...";
  return out;
}

inline bool starts_with(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

constexpr std::uint8_t ENC(std::uint8_t v) { return v == 0 ? 0x60 : static_cast<std::uint8_t>(v + 0x20); }
constexpr std::uint8_t DEC(std::uint8_t c) { return static_cast<std::uint8_t>((c - 0x20) & 0x3F); }

// GNU-style uuencoding (45-byte lines, LF line ends) of `data`.
inline std::string uuencode(const std::string& data, const std::string& name) {
  std::string out = "begin 644 " + name + "\n";
  for (std::size_t off = 0; off < data.size(); off += 45) {
    const std::size_t n = std::min<std::size_t>(45, data.size() - off);
    out += static_cast<char>(ENC(static_cast<std::uint8_t>(n)));
    for (std::size_t g = 0; g < n; g += 3) {
      std::uint8_t p[3] = {0, 0, 0};
      for (std::size_t k = 0; k < 3 && g + k < n; ++k) p[k] = static_cast<std::uint8_t>(data[off + g + k]);
      out += static_cast<char>(ENC(p[0] >> 2));
      out += static_cast<char>(ENC(static_cast<std::uint8_t>(((p[0] << 4) & 0x30) | (p[1] >> 4))));
      out += static_cast<char>(ENC(static_cast<std::uint8_t>(((p[1] << 2) & 0x3C) | (p[2] >> 6))));
      out += static_cast<char>(ENC(p[2] & 0x3F));
    }
    out += '\n';
  }
  return out + "`\nend\n";
}

// HZ encoding of 8-bit text, when the text has one: GB pairs (lead A1-F7,
// second byte A1-FE) in spans closed before every line end, every other byte
// 7-bit, "~" as "~~". Returns false when a byte has no HZ form.
inline bool hz_encode(const std::string& in, std::string& out) {
  out.clear();
  bool span = false;
  for (std::size_t i = 0; i < in.size();) {
    const auto a = static_cast<std::uint8_t>(in[i]);
    if (a >= 0x80) {
      if (a < 0xA1 || a > 0xF7 || i + 1 >= in.size()) return false;
      const auto b = static_cast<std::uint8_t>(in[i + 1]);
      if (b < 0xA1 || b > 0xFE) return false;
      if (!span) out += "~{";
      span = true;
      out += static_cast<char>(a & 0x7F);
      out += static_cast<char>(b & 0x7F);
      i += 2;
      continue;
    }
    if (span) out += "~}";
    span = false;
    out += a == '~' ? std::string("~~") : std::string(1, static_cast<char>(a));
    ++i;
  }
  if (span) out += "~}";
  return true;
}

// Strict decoding of the data lines of one file from `pos`, as our writer
// writes them: count character, complete groups, zero padding, CR LF.
// Appends the bytes to `data`; stops before the first line that is not a
// data line of count 1 or more. Returns an error text, or "".
inline std::string take_data_lines(const std::string& f, std::size_t& pos, std::string& data,
                                   std::size_t line_bytes, bool& short_seen) {
  for (;;) {
    std::size_t eol = f.find("\r\n", pos);
    if (eol == std::string::npos) return "";
    const std::string line = f.substr(pos, eol - pos);
    if (line.empty() || line[0] == 0x60) return "";
    const auto c0 = static_cast<std::uint8_t>(line[0]);
    if (c0 < 0x21 || c0 > 0x5F) return "";
    const std::size_t n = DEC(c0);
    if (short_seen) return "a data line follows a short one";
    if (n > line_bytes) return "a data line longer than uue_size";
    if (n < line_bytes) short_seen = true;
    if (line.size() != 1 + 4 * ((n + 2) / 3))
      return "data line of count " + std::to_string(n) + " has " + std::to_string(line.size()) +
             " characters";
    std::string bytes;
    for (std::size_t g = 1; g < line.size(); g += 4) {
      std::uint8_t v[4];
      for (int k = 0; k < 4; ++k) {
        const auto ch = static_cast<std::uint8_t>(line[g + k]);
        if (ch < 0x21 || ch > 0x60)
          return "character " + hex(std::string(1, static_cast<char>(ch))) + " in a data line";
        v[k] = DEC(ch);
      }
      bytes += static_cast<char>((v[0] << 2) | (v[1] >> 4));
      bytes += static_cast<char>(((v[1] << 4) | (v[2] >> 2)) & 0xFF);
      bytes += static_cast<char>(((v[2] << 6) | v[3]) & 0xFF);
    }
    for (std::size_t k = n; k < bytes.size(); ++k) {
      if (bytes[k] != 0) return "the last group of a line encodes stale bytes past its count";
    }
    data += bytes.substr(0, n);
    pos = eol + 2;
  }
}

inline std::string true_name_of(const std::string& in_name) {
  std::string c = in_name, tn;
  Program::true_it(c, 0, tn);
  return tn;
}

inline std::string stem_of(const std::string& in_name) {
  std::string c = in_name, tn;
  Program::true_it(c, 1, tn);
  return c;
}

}  // namespace detail

inline Config decode(const std::uint8_t* data, std::size_t size) {
  std::size_t i = 0;
  auto next = [&]() -> std::uint8_t { return i < size ? data[i++] : 0; };
  Config c;
  const std::uint8_t k = next();
  c.kind = (k & 0x3F) >= 0x3C   ? static_cast<std::uint8_t>(IN_UTF8)
           : (k & 0x3F) >= 0x3A ? static_cast<std::uint8_t>(IN_BIG5)
           : (k & 0x3F) >= 0x38 ? static_cast<std::uint8_t>(IN_GB18030)
                                : static_cast<std::uint8_t>((k & 0x3F) % 6);
  c.wrapped = k & 0x80;
  c.exact = !c.wrapped && (k & 0x40);
  if (c.wrapped) c.kind = 0;
  const std::uint8_t m = next();
  c.mode = m >= 0xFC   ? static_cast<std::uint8_t>(OUT_UTF8)
           : m >= 0xF8 ? static_cast<std::uint8_t>(OUT_GB18030)
                       : static_cast<std::uint8_t>(m % 9);
  const std::uint8_t b = next();
  c.in_buffer = b == 0 ? 0 : 1 + (b - 1) % 64;
  const std::uint8_t flags = next();
  c.two_names = flags & 0x01;
  c.diff_buffer = flags & 0x02;
  c.diff_uue_text = flags & 0x04;
  c.diff_gb_mode = flags & 0x08;
  c.in_name = detail::kInNames[(flags >> 4) & 3];
  if (c.two_names) c.out_name = detail::kOutNames[(flags >> 6) & 3];
  std::string s;
  if (c.kind != 0) s += "in_over=1 in_state=" + std::to_string(c.kind) + " ";
  if (c.mode != 0) s += std::string("out_over=1 state=") + detail::kStateNames[c.mode] + " ";
  if (c.exact) s += "exact=1 ";
  const int items = next() % 16;
  for (int k = 0; k < items; ++k) {
    const int index = next() % 15;
    s += std::string(detail::kSettingNames[index]) + "=" + detail::setting_value(index, next()) + " ";
  }
  if (!s.empty()) s.pop_back();
  c.settings = s;
  parse_settings(c.settings, c.values);
  if (i < size) c.input.assign(reinterpret_cast<const char*>(data) + i, size - i);
  if (c.wrapped) {
    c.payload = c.input;
    c.input = detail::uuencode(c.payload, "x.bin");
    if (k & 0x40) {
      std::string crlf;
      for (char ch : c.input) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
      c.input = crlf;
    }
  }
  return c;
}

inline std::string describe(const Config& c) {
  std::ostringstream o;
  o << "YOT_SETTINGS=\"" << c.settings << "\" args: " << c.in_name;
  if (c.two_names) o << " " << c.out_name;
  o << "; buffer " << (c.in_buffer == 0 ? std::string("default") : std::to_string(c.in_buffer));
  if (c.diff_buffer) o << "; compared with the default buffer";
  if (c.diff_uue_text) o << "; compared with the text uuencoded";
  if (c.diff_gb_mode) o << "; compared with the plain GB mode";
  if (c.wrapped)
    o << "; the input uuencoded from (" << c.payload.size() << " bytes): " << detail::hex(c.payload);
  o << "; input (" << c.input.size() << " bytes): " << detail::hex(c.input);
  return o.str();
}

// Runs the program once over a memory file system holding `files`.
inline Outcome run(std::map<std::string, std::string> files, const std::vector<std::string>& args,
                   const std::string& settings, std::size_t in_buffer) {
  MemoryFileSystem memory_fs;
  memory_fs.files = std::move(files);
  memory_fs.in_buffer = in_buffer;
  std::ostringstream msg;
  Program program(msg, memory_fs);
  Outcome out;
  out.status = program.main(args, settings.c_str());
  out.messages = msg.str();
  out.files = std::move(memory_fs.files);
  return out;
}

inline std::vector<std::string> args_of(const Config& c) {
  std::vector<std::string> args{c.in_name};
  if (c.two_names) args.push_back(c.out_name);
  return args;
}

// The checks of HZ text written with the default mask: 7-bit, every line
// ended by CR LF, every span opened on a line closed on it, "~" outside a span
// only as "~~", as an escape or as the continuation mark, and the widths of
// the writer. Returns an error text, or "".
inline std::string check_hz_body(const std::string& body, std::size_t line_size, bool old) {
  std::size_t pos = 0;
  int line_number = 0;
  while (pos <= body.size()) {
    std::size_t eol = body.find("\r\n", pos);
    const bool ended = eol != std::string::npos;
    const std::string line = body.substr(pos, ended ? eol - pos : std::string::npos);
    ++line_number;
    const std::string where = " in body line " + std::to_string(line_number) + ": " + detail::hex(line);
    bool in_span = false;
    bool mark = false;
    for (std::size_t j = 0; j < line.size();) {
      const auto b = static_cast<std::uint8_t>(line[j]);
      if (b >= 0x80) return "8-bit byte" + where;
      if (!in_span) {
        if (b == '~') {
          if (j + 1 == line.size()) {
            if (!(ended && old)) return "lone \"~\" at the end of a line" + where;
            mark = true;
            ++j;
            continue;
          }
          const char n = line[j + 1];
          if (n == '{') {
            in_span = true;
          } else if (n != '~') {
            return "\"~\" outside a span followed by " + detail::hex(std::string(1, n)) + where;
          }
          j += 2;
          continue;
        }
        if (b < 0x20) return "control byte outside a span" + where;
        ++j;
        continue;
      }
      if (b == '~' && j + 1 < line.size() && line[j + 1] == '}') {
        in_span = false;
        j += 2;
        continue;
      }
      if (j + 1 >= line.size()) return "odd byte left in a span" + where;
      const auto b2 = static_cast<std::uint8_t>(line[j + 1]);
      // What Python's hz codec reads: a GB2312 character, first byte 21-77, second 21-7E.
      if (b < 0x21 || b > 0x77 || b2 < 0x21 || b2 > 0x7E) return "pair outside 21-77 21-7E in a span" + where;
      if (!gb_assigned(static_cast<std::uint8_t>(b | 0x80), static_cast<std::uint8_t>(b2 | 0x80))) {
        return "pair that GB2312 does not assign in a span" + where;
      }
      j += 2;
    }
    if (in_span) return "span still open at the end of a line" + where;
    const std::size_t most = line_size + 2 + (old ? 1 : 0);
    if (line.size() > most) {
      return "line of " + std::to_string(line.size()) + " bytes, more than " + std::to_string(most) + where;
    }
    std::size_t width = line.size() - (mark ? 1 : 0);
    if (width >= 2 && line.compare(width - 2, 2, "~}") == 0) width -= 2;
    if (width > line_size) {
      return "line wider than line_size before its closing \"~}\" and mark (" + std::to_string(width) + ")" +
             where;
    }
    if (!ended) break;
    pos = eol + 2;
  }
  return "";
}

// The hanzi (rows 16 and on) of 8-bit text, in order, after the variant
// substitutions, paired as the conversion pairs bytes: every byte 81-FF
// leads a pair, which a second byte below 80 spoils alone.
inline std::string hanzi_of_gb(const std::string& in) {
  std::string out;
  for (std::size_t i = 0; i < in.size();) {
    int a = static_cast<std::uint8_t>(in[i]);
    if (a <= 0x80 || i + 1 >= in.size()) {
      ++i;
      continue;
    }
    int b = static_cast<std::uint8_t>(in[i + 1]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    i += 2;
    if (!gb_assigned(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b))) continue;
    Converter::fan(a, b);
    if (a >= 0xB0) {
      out += static_cast<char>(a & 0x7F);
      out += static_cast<char>(b & 0x7F);
    }
  }
  return out;
}

// The hanzi of an HZ body written with the default mask.
inline std::string hanzi_of_hz(const std::string& body) {
  std::string out;
  bool in_span = false;
  for (std::size_t j = 0; j < body.size();) {
    if (!in_span) {
      if (body[j] == '~' && j + 1 < body.size() && body[j + 1] == '{') {
        in_span = true;
        j += 2;
      } else {
        j += body[j] == '~' && j + 1 < body.size() && body[j + 1] == '~' ? 2 : 1;
      }
      continue;
    }
    if (body[j] == '~' && j + 1 < body.size() && body[j + 1] == '}') {
      in_span = false;
      j += 2;
      continue;
    }
    if (j + 1 < body.size() && static_cast<std::uint8_t>(body[j]) >= 0x30) out += body.substr(j, 2);
    j += 2;
  }
  return out;
}

// The input's phrase: a GB18030 text without four-byte codes is a GBK file,
// uuencoded text is named by the encoding of what it holds.
inline std::string in_phrase(std::uint8_t in_state, const Classification& found) {
  const char* held = found.text == IN_UTF8      ? "UTF-8 file"
                     : found.text == IN_BIG5    ? "Big5 file"
                     : found.text == IN_GB18030 ? (found.gbk ? "GBK file" : "GB18030 file")
                                                : "GB file";
  switch (in_state) {
    case IN_UUE:
      return std::string("uuencoded ") + held;
    case IN_GB:
      return "GB file";
    case IN_BINARY:
      return "binary file";
    case IN_UTF8:
      return "UTF-8 file";
    case IN_GB18030:
      return found.gbk ? "GBK file" : "GB18030 file";
    case IN_BIG5:
      return "Big5 file";
    default:
      return "HZ file";
  }
}

inline std::string header_of(const std::string& out_phrase, std::uint8_t in_state, const Classification& found) {
  return "\r\nHere is a " + out_phrase + " converted from " + in_phrase(in_state, found) + ".\r\n\r\n";
}

// The encoding that a run reads its text in: the input kind's, or that of the text uuencoded data hold.
inline std::uint8_t text_reading(std::uint8_t in_state, const Classification& found) {
  return in_state == IN_UUE ? found.text : in_state;
}

// The characters of text in GB18030, Big5 or UTF-8 (`reading`), every
// invalid byte and NUL dropped, as the exact conversion reads them: a reading
// of its own, from the tables alone. False when the text holds anything dropped.
inline bool characters_of(const std::string& in, std::uint8_t reading, std::u32string& out) {
  out.clear();
  bool whole = true;
  const auto* p = reinterpret_cast<const std::uint8_t*>(in.data());
  const std::size_t n = in.size();
  std::size_t i = 0;
  if (reading == IN_UTF8 && n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) i = 3;
  while (i < n) {
    const std::uint8_t b = p[i];
    std::uint32_t cp = 0;
    std::size_t len = 1;
    if (b < 0x80) {
      cp = b;
    } else if (reading == IN_UTF8) {
      const int k = utf8_length(b);
      if (k > 0 && i + static_cast<std::size_t>(k) <= n) {
        const std::int32_t v = utf8_decode(p + i, k);
        if (v >= 0) {
          cp = static_cast<std::uint32_t>(v);
          len = static_cast<std::size_t>(k);
        }
      }
    } else if (i + 1 < n && b != 0x80 && b != 0xFF) {
      const std::uint8_t t = p[i + 1];
      if (reading == IN_BIG5) {
        if ((t >= 0x40 && t <= 0x7E) || (t >= 0xA1 && t <= 0xFE)) {
          cp = big5_pair(b, t);
          len = 2;
        }
      } else if ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFE)) {
        cp = gb18030_two(b, t);
        len = 2;
      } else if (t >= 0x30 && t <= 0x39 && i + 3 < n && p[i + 2] >= 0x81 && p[i + 2] <= 0xFE &&
                 p[i + 3] >= 0x30 && p[i + 3] <= 0x39) {
        cp = gb18030_four(p + i);
        len = 4;
      }
    }
    if (cp == 0) {
      whole = false;
    } else {
      out.push_back(static_cast<char32_t>(cp));
    }
    i += len;
  }
  return whole;
}

// The characters in UTF-8 or, with `gb18030`, in GB18030.
inline std::string form_of(const std::u32string& text, bool gb18030) {
  std::string out;
  for (const char32_t cp : text) {
    std::uint8_t q[4];
    const int n = gb18030 ? unicode_to_gb18030(cp, q) : utf8_encode(cp, q);
    out.append(reinterpret_cast<const char*>(q), static_cast<std::size_t>(n));
  }
  return out;
}

// The body of an output, from the blank line after its description on; all
// of it in the exact conversion, which writes no description.
inline std::string body_of(const std::string& f, bool exact) {
  const std::size_t h = exact ? std::string::npos : f.find("\r\n\r\n");
  return h == std::string::npos ? f : f.substr(h);
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
inline bool valid_utf8(const std::string& s) {
  static const std::uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<std::uint8_t>(s[i]);
    const std::size_t n = b < 0x80                 ? 1
                          : b >= 0xC2 && b <= 0xDF ? 2
                          : b >= 0xE0 && b <= 0xEF ? 3
                          : b >= 0xF0 && b <= 0xF4 ? 4
                                                   : 0;
    if (n == 0 || i + n > s.size()) return false;
    std::uint32_t cp = n == 1 ? b : b & (0x7Fu >> n);
    for (std::size_t k = 1; k < n; ++k) {
      const auto t = static_cast<std::uint8_t>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = cp << 6 | (t & 0x3F);
    }
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

// GB2312 text in UTF-8, by the table of assigned pairs; false when a byte
// 80-FF is no part of an assigned pair.
inline bool utf8_of_gb(const std::string& gb, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < gb.size();) {
    const auto a = static_cast<std::uint8_t>(gb[i]);
    if (a < 0x80) {
      out += gb[i++];
      continue;
    }
    if (i + 1 >= gb.size() || !gb_assigned(a, static_cast<std::uint8_t>(gb[i + 1]))) return false;
    const std::uint32_t cp = gb_to_unicode(a, static_cast<std::uint8_t>(gb[i + 1]));
    if (cp < 0x800) {
      out += static_cast<char>(0xC0 | cp >> 6);
    } else {
      out += static_cast<char>(0xE0 | cp >> 12);
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    }
    out += static_cast<char>(0x80 | (cp & 0x3F));
    i += 2;
  }
  return true;
}

// The checks of HZ written by the exact conversion with the default mask:
// 7-bit, "~" outside a span only as "~~" or an escape, only GB2312
// characters in spans, no empty span, a span closed only before an ASCII
// byte and at the end. Returns an error text, or "".
inline std::string check_exact_hz(const std::string& f) {
  bool in_span = false;
  for (std::size_t j = 0; j < f.size();) {
    const auto b = static_cast<std::uint8_t>(f[j]);
    const char n = j + 1 < f.size() ? f[j + 1] : '\0';
    const std::string where =
        " at byte " + std::to_string(j) + ": " + detail::hex(f.substr(j < 20 ? 0 : j - 20, 44));
    if (b >= 0x80) return "8-bit byte" + where;
    if (!in_span) {
      if (b == '~' && n == '{') {
        if (f.compare(j + 2, 2, "~}") == 0) return "empty span" + where;
        in_span = true;
      } else if (b == '~' && n != '~') {
        return "\"~\" outside a span followed by " + detail::hex(std::string(1, n)) + where;
      }
      j += b == '~' ? 2 : 1;
      continue;
    }
    if (b == '~' && n == '}') {
      if (j + 2 == f.size() || f.compare(j + 2, 2, "~{") != 0) {
        in_span = false;
        j += 2;
        continue;
      }
      return "a span closed and opened again at once" + where;
    }
    const auto b2 = static_cast<std::uint8_t>(n);
    if (b < 0x21 || b > 0x77 || b2 < 0x21 || b2 > 0x7E) return "pair outside 21-77 21-7E in a span" + where;
    if (!gb_assigned(static_cast<std::uint8_t>(b | 0x80), static_cast<std::uint8_t>(b2 | 0x80)))
      return "pair that GB2312 does not assign in a span" + where;
    j += 2;
  }
  return in_span ? "a span still open at the end" : "";
}

// Decodes the uuencoded output of a binary input (all its section files)
// strictly; returns an error text, or "".
inline std::string check_uu0(const Config& c, const Outcome& o, const std::string& first_name,
                             std::uint8_t in_state, const Classification& found) {
  const Settings& s = c.values;
  const std::string tn = detail::true_name_of(c.in_name);
  std::string name = first_name;
  std::string data;
  bool short_seen = false;
  for (int section = 1;; ++section) {
    auto it = o.files.find(name);
    if (it == o.files.end()) return "section file " + name + " missing";
    const std::string& f = it->second;
    std::string prefix;
    if (section == 1) {
      prefix = header_of("uuencoded file", in_state, found);
      if (s.u_limit) prefix += "uuencoded file" + tn + ", section 1.\r\n";
      prefix +=
          "table\r\n`!\"#$%&'()*+,-./0123456789:;<=>?\r\n@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_\r\nbegin 644 " +
          tn + "\r\n";
    } else {
      prefix = "\r\nuuencoded file" + tn + ", section " + static_cast<char>('0' + section) + ":\r\n\r\n";
    }
    if (!detail::starts_with(f, prefix))
      return name + " does not begin with its heading: " + detail::hex(f, 120);
    std::size_t pos = prefix.size();
    std::string e = detail::take_data_lines(f, pos, data, s.uue_size, short_seen);
    if (!e.empty()) return name + ": " + e;
    std::string rest = f.substr(pos);
    if (rest == "`\r\nend\r\n") break;
    if (rest != "\r\n\r\n" || s.u_limit == 0) return name + " ends with " + detail::hex(rest, 60);
    std::string stepped = name;
    if (!step_section_name(stepped)) return "a section after " + name + " that cannot be named";
    name = stepped;
  }
  std::string after = name;
  if (step_section_name(after) && o.files.count(after) != 0) return "a section file after the last: " + after;
  if (data != c.input) return "uuencoded data decode to other bytes: " + detail::hex(data);
  return "";
}

// A failed run changes no file that existed: run again over old files at
// every name the first run wrote, or would have written, they all stand.
// Only a decoded file may be left new, and then its end was reported missing.
inline std::string check_failed_run(const Config& c, const Outcome& o, const std::string& out_name) {
  std::map<std::string, std::string> old{{c.in_name, c.input}};
  for (const auto& [name, content] : o.files) {
    if (name == c.in_name) continue;
    if (o.messages.find("Missing ") == std::string::npos)
      return "a failed run left " + name + ": " + o.messages;
    old[name] = "old\n";
  }
  if (!out_name.empty() && out_name != c.in_name) old[out_name] = "old\n";
  const Outcome again = run(old, args_of(c), c.settings, c.in_buffer);
  if (again.status == 0) return "";  // a file at the output's name may change what the run does
  if (again.files != old) {
    for (const auto& [name, content] : again.files) {
      auto it = old.find(name);
      if (it == old.end()) return "a failed run over old files created " + name;
      if (it->second != content) return "a failed run changed the old " + name;
    }
    return "a failed run removed an old file";
  }
  return "";
}

// A uuencoded binary cut short after any byte from the end of its first data
// line on is known as one, and decodes whole or says that its end is missing.
// With an empty line put between two of its data lines it decodes whole.
inline std::string check_cut_uuencoding(const Config& c) {
  const std::string out = c.two_names ? c.out_name : "x.bin";
  const std::size_t begin_end = c.input.find('\n') + 1;
  const std::size_t first_end = c.input.find('\n', begin_end) + 1;
  const std::size_t cut = (c.payload.size() * 7919 + c.input.size() / 3) % (c.input.size() + 1);
  const std::map<std::string, std::string> files{{c.in_name, c.input.substr(0, cut)}};
  if (c.kind == 0) {
    MemoryFileSystem probe_fs;
    probe_fs.files = files;
    probe_fs.in_buffer = c.in_buffer;
    const Classification found = Classifier(probe_fs).check_file(c.in_name);
    // Cut inside its first data line it is no uuencoded file any more (but
    // for a cut that takes no more than the line end and a group's padding).
    if (found.kind != IN_UUE) {
      if (cut < first_end) return "";
      return "a uuencoding cut after its first data line is not known as one, cut at " + std::to_string(cut);
    }
    if (!found.decodes && c.mode != OUT_UUDECODE) return "";
  }
  const Outcome o = run(files, args_of(c), c.settings, c.in_buffer);
  auto it = o.files.find(out);
  if (o.status == 0 && (it == o.files.end() || it->second != c.payload))
    return "a cut uuencoding decodes with status 0 to other bytes, cut at " + std::to_string(cut);
  if (o.status != 0 && o.messages.find("Missing end of uuencoded file: ") == std::string::npos &&
      o.messages.find("Missing next section of uuencoded file: ") == std::string::npos)
    return "a cut uuencoding failed without saying that its end is missing: " + o.messages;
  // An empty line between data lines, as a mailer may put it there.
  std::size_t at = first_end;
  for (std::size_t k = c.payload.size() % 7; k > 0 && at < c.input.size(); --k) at = c.input.find('\n', at) + 1;
  if (at >= c.input.size() || c.input.compare(at, 3, "end") == 0) return "";
  std::string spaced = c.input;
  spaced.insert(at, c.input[first_end - 2] == '\r' ? "\r\n" : "\n");
  const Outcome e = run({{c.in_name, spaced}}, args_of(c), c.settings, c.in_buffer);
  auto f = e.files.find(out);
  if (e.status != 0 || f == e.files.end() || f->second != c.payload)
    return "an empty line between data lines changes the decoding: " + e.messages;
  return "";
}

// Text without a begin line that a data line follows is never taken for
// uuencoded data with a begin line; taken for a later section, its first
// line after empty lines and header lines is a data line of uuencoders'
// characters.
inline std::string check_text_stays_text(const Config& c, std::uint8_t in_state) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < c.input.size();) {
    std::size_t end = c.input.find('\n', at);
    end = end == std::string::npos ? c.input.size() : end + 1;
    std::string line = c.input.substr(at, end - at);
    std::erase(line, '\r');
    lines.push_back(line);
    at = end;
  }
  auto data = [](const std::string& l) {
    if (!uue_valid(reinterpret_cast<const std::uint8_t*>(l.data()), l.size()) || l == "\n") return false;
    for (std::size_t i = 0; i + 1 < l.size(); ++i) {
      if (static_cast<std::uint8_t>(l[i]) < 0x20 || static_cast<std::uint8_t>(l[i]) > 0x60) return false;
    }
    return true;
  };
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (detail::starts_with(lines[i], "begin-base64 ")) return "";  // base64 data, whatever follows
    if (detail::starts_with(lines[i], "begin") &&
        uue_valid(reinterpret_cast<const std::uint8_t*>(lines[i + 1].data()), lines[i + 1].size()))
      return "";
  }
  if (in_state == IN_UUE) return "text without a begin line and its data taken for uuencoded data";
  if (in_state != IN_UUE_NEXT) return "";
  for (const std::string& l : lines) {
    if (l == "\n" || l[0] == ' ' || l[0] == '\t' || detail::starts_with(l, "_=_") ||
        detail::starts_with(l, "uuencoded file") || detail::starts_with(l, "From ") ||
        (l.find(':') != std::string::npos && !data(l)))
      continue;
    return data(l) ? "" : "a later section whose first line is no data line: " + detail::hex(l);
  }
  return "a later section without data lines";
}

// HZ of the exact conversion (default mask): no description, the form that
// RFC 1843 writes; read and written again exactly it stays the same, and when
// nothing was dropped or marked it reads back to the text it came from.
inline std::string check_exact(const Config& c, const std::string& f, std::uint8_t in_state,
                               const std::string& messages, bool copied_text) {
  const Settings& s = c.values;
  if (s.hz_mask != 0x7F || copied_text) return "";
  std::string e = check_exact_hz(f);
  if (!e.empty()) return "exact HZ: " + e;
  const Outcome again =
      run({{"again.hz", f}}, {"again.hz", "again2.hz"}, "exact=1 in_over=1 in_state=IN_HZ", c.in_buffer);
  auto it = again.files.find("again2.hz");
  if (again.status != 0 || it == again.files.end() || it->second != f)
    return "exact HZ read and written again changes: " +
           (it == again.files.end() ? again.messages : detail::hex(it->second));
  if (messages.find("Dropped ") != std::string::npos || s.error_out) return "";
  const char* back_state = nullptr;
  if (in_state == IN_GB) back_state = "OUT_GB";
  // U+00B7 and U+2014 share GB2312 forms with other characters, and a BOM is dropped.
  const bool ambiguous = detail::starts_with(c.input, "\xEF\xBB\xBF") ||
                         c.input.find("\xC2\xB7") != std::string::npos ||
                         c.input.find("\xE2\x80\x94") != std::string::npos;
  if (in_state == IN_UTF8 && !ambiguous) back_state = "OUT_UTF8";
  if (back_state == nullptr) return "";
  const Outcome back =
      run({{"back.hz", f}}, {"back.hz", "back.txt"},
          std::string("exact=1 in_over=1 in_state=IN_HZ out_over=1 state=") + back_state, c.in_buffer);
  auto b = back.files.find("back.txt");
  if (back.status != 0 || b == back.files.end() || b->second != c.input)
    return "exact HZ does not read back to its text: " +
           (b == back.files.end() ? back.messages : detail::hex(b->second));
  return "";
}

// The output of a text read as GB2312 text is in UTF-8 (or GB18030) character
// for character what the same run writes in GB2312; that of a text read as
// characters (UTF-8, GBK, GB18030, Big5) keeps every character, exactly as
// the text's own reading gives them.
inline std::string check_unicode_output(const Config& c, const std::string& f, std::uint8_t in_state,
                                        const Classification& found, bool gb18030) {
  const char* phrase = gb18030 ? "GB18030 file" : "UTF-8 file";
  const std::string header = c.exact ? std::string() : header_of(phrase, in_state, found);
  if (!detail::starts_with(f, header)) return std::string(phrase) + " output begins " + detail::hex(f, 80);
  const std::string body = f.substr(header.size());
  if (!gb18030 && !valid_utf8(body)) return "UTF-8 output that is no valid UTF-8: " + detail::hex(body);
  const std::uint8_t reading = text_reading(in_state, found);
  if (reading == IN_UTF8 || reading == IN_GB18030 || reading == IN_BIG5) {
    std::u32string text;
    if (!c.exact || in_state == IN_UUE || c.values.error_out != 0) return "";
    characters_of(c.input, reading, text);
    const std::string expected = form_of(text, gb18030);
    if (expected != body)
      return std::string(phrase) + " output unlike the text's characters: " + detail::hex(body) + " against " +
             detail::hex(expected);
    return "";
  }
  const Outcome g = run({{c.in_name, c.input}}, {c.in_name, "same.gb"},
                        c.settings + " out_over=1 state=OUT_GB", c.in_buffer);
  auto it = g.files.find("same.gb");
  if (g.status != 0 || it == g.files.end()) return "the same run into GB2312 failed: " + g.messages;
  const std::string gb_header = c.exact ? std::string() : header_of("GB file", in_state, found);
  if (!detail::starts_with(it->second, gb_header)) return "GB output begins " + detail::hex(it->second, 80);
  std::string expected;
  if (gb18030) {
    expected = it->second.substr(gb_header.size());
  } else if (!utf8_of_gb(it->second.substr(gb_header.size()), expected)) {
    return "GB output with a byte of no assigned pair: " + detail::hex(it->second);
  }
  if (expected != body)
    return std::string(phrase) + " output unlike the GB output: " + detail::hex(body) + " against " +
           detail::hex(expected);
  return "";
}

// The body of a run on text read as characters (UTF-8, GBK, GB18030, Big5)
// equals that of the same run on the same text in GB2312, when every
// character has a GB2312 form (the UTF-8 output writing U+00B7 and U+2014 for
// the pairs that GB2312 text gives as U+30FB and U+2015).
inline std::string check_as_gb(const Config& c, const std::string& f, const std::string& out_name,
                               std::uint8_t reading, bool utf8_output) {
  const Outcome g = run({{"u.txt", c.input}}, {"u.txt", "u.gb"},
                        "exact=1 in_over=1 in_state=" + std::to_string(reading) + " out_over=1 state=OUT_GB",
                        c.in_buffer);
  auto gb = g.files.find("u.gb");
  if (g.status != 0 || gb == g.files.end() || g.messages.find("Dropped ") != std::string::npos) return "";
  if (utf8_output && (c.input.find("\xE3\x83\xBB") != std::string::npos || c.input.find("\xE2\x80\x95") != std::string::npos))
    return "";  // U+30FB or U+2015 in UTF-8 text
  const Outcome d =
      run({{c.in_name, gb->second}}, args_of(c), c.settings + " in_over=1 in_state=IN_GB", c.in_buffer);
  auto it = d.files.find(out_name);
  if (d.status != 0 || it == d.files.end()) return "the same text in GB2312 failed: " + d.messages;
  std::string expected = body_of(it->second, false);
  if (utf8_output) {
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"\xE3\x83\xBB", "\xC2\xB7"},
                                   {"\xE2\x80\x95", "\xE2\x80\x94"}}) {
      for (std::size_t at = 0; (at = expected.find(from, at)) != std::string::npos; at += to.size())
        expected.replace(at, from.size(), to);
    }
  }
  if (body_of(f, false) != expected)
    return "text read as characters converts unlike the same text in GB2312: " + detail::hex(body_of(f, false)) +
           " against " + detail::hex(expected);
  return "";
}

// The input is read as an archive: a mail, or what the archive scan finds.
inline bool archive_input(const Config& c) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(c.input.data());
  if (looks_like_mail(p, std::min<std::size_t>(c.input.size(), 64 * 1024))) return true;
  MemoryFileSystem fs;
  fs.files[c.in_name] = c.input;
  if (holds_yenc(p, std::min<std::size_t>(c.input.size(), 64 * 1024))) return true;
  return scan_archive(fs, {c.in_name}, false).is_archive();
}

// Every check of one run; returns the first violation, or "".
inline std::string check(const Config& c) {
  using namespace detail;
  const Settings& s = c.values;
  const std::map<std::string, std::string> start{{c.in_name, c.input}};
  const Outcome o = run(start, args_of(c), c.settings, c.in_buffer);

  // What the program settles before the run, found the same way.
  std::uint8_t state = c.mode != 0 ? c.mode : static_cast<std::uint8_t>(OUT_HZ_ASCII);
  std::uint8_t in_state = c.kind;
  Classification found;
  if (c.kind == 0) {
    MemoryFileSystem probe_fs;
    probe_fs.files = start;
    probe_fs.in_buffer = c.in_buffer;
    found = Classifier(probe_fs).check_file(c.in_name);
    in_state = found.kind;
    if (found.decodes) state = OUT_UUDECODE;
  }
  if (in_state == IN_BINARY) state = OUT_UUENCODE;
  if (c.kind == 0) {
    std::string e = check_text_stays_text(c, in_state);
    if (!e.empty()) return e;
  }

  // A section length whose set could not be found again is refused before any file is opened.
  if (sections_undecodable(s)) {
    if (o.status != 1 || o.messages.find("Bad setting in YOT_SETTINGS: ") == std::string::npos ||
        o.files != start)
      return "an undecodable section length was not refused: " + o.messages;
    return "";
  }
  // Status and messages.
  if (o.status != 0 && o.status != 1) return "exit status " + std::to_string(o.status);
  if (o.status == 1) {
    static const char* const known[] = {"Not the first section of uuencoded file: ",
                                        "Output file is the input file: ",
                                        "Unable to create next uuencoded file: ",
                                        "Missing next section of uuencoded file: ",
                                        "Missing end of uuencoded file: ",
                                        "Fail to read file: ",
                                        "Fail to write output file: ",
                                        "Missing part ",
                                        "Bad data in ",
                                        "Missing end of yEnc data: ",
                                        "Input holds "};
    bool found = false;
    for (const char* k : known) found = found || o.messages.find(k) != std::string::npos;
    if (!found) return "exit status 1 without a known message: " + o.messages;
  }
  // Names and the input.
  for (const auto& [name, content] : o.files) {
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos) {
      return "output name outside the input's directory: \"" + name + "\"";
    }
  }
  auto in_it = o.files.find(c.in_name);
  if (in_it == o.files.end() || in_it->second != c.input) return "the input file was changed";
  // An archive (a mail with MIME content, several files, parts, yEnc) gives
  // files of its own names: the checks above are what holds for them all.
  if (c.kind == 0 && archive_input(c)) return "";
  if (in_state == IN_UUE_NEXT && !c.two_names) {
    if (o.status != 1 || o.files.size() != 1) return "a later section was not refused";
    return "";
  }

  const bool one_output = state != OUT_UUDECODE && !(state == OUT_UUENCODE && s.u_limit) &&
                          !((state == OUT_UUE_GB || state == OUT_UUE_GB_FULL) && s.u_limit);
  std::string out_name = c.out_name;
  if (!c.two_names) {
    const std::string stem = stem_of(c.in_name);
    if (state == OUT_UUDECODE) {
      out_name.clear();  // the begin line names it
    } else if (state == OUT_UUENCODE) {
      out_name = c.in_name + ".uu0";  // a uuencoded file keeps the whole name of what it holds
    } else if (c.mode == 0) {
      out_name = stem + ".hz";
    } else if (state == OUT_GB || state == OUT_GB_FULL) {
      out_name = stem + ".gb";
    } else if (state == OUT_UUE_GB || state == OUT_UUE_GB_FULL) {
      out_name = stem + ".ug0";
    } else if (state == OUT_UTF8) {
      out_name = stem + ".utf8";
    } else if (state == OUT_GB18030) {
      out_name = stem + ".gb18030";
    } else {
      out_name = stem + ".hz";
    }
  }
  // A well-formed uuencoded file is recognised as such and decodes exactly
  // when its content is binary; uuencoded text converts like the text.
  if (c.wrapped && !c.payload.empty()) {
    bool nul = false, low = false, middle = false;
    for (char ch : c.payload) {
      const auto b = static_cast<std::uint8_t>(ch);
      nul = nul || b == 0x00;
      low = low || b <= 0x06;
      middle = middle || (b >= 0x0E && b <= 0x1F);
    }
    if (in_state != IN_UUE) return "a uuencoded file classified as kind " + std::to_string(in_state);
    // (The preset OUT_UUDECODE decodes text as well.)
    if (c.mode != OUT_UUDECODE && (state == OUT_UUDECODE) != (nul || (low && middle))) {
      return "uuencoded content of the wrong kind";
    }
    const bool plain_output = state == OUT_HZ_ASCII || state == OUT_GB || state == OUT_GB_FULL ||
                              state == OUT_UTF8 || state == OUT_GB18030;
    if ((state == OUT_UUDECODE || plain_output) && o.status != 0) {
      return "decoding a uuencoded file failed: " + o.messages;
    }
    if (state == OUT_UUDECODE) {
      std::string e = check_cut_uuencoding(c);
      if (!e.empty()) return e;
      auto it = o.files.find(c.two_names ? c.out_name : "x.bin");
      if (it == o.files.end() || it->second != c.payload) {
        return "a uuencoded binary decodes to other bytes: " +
               (it == o.files.end() ? std::string("(no output)") : hex(it->second));
      }
    } else if (plain_output) {
      // The text read as the uuencoded text was.
      Config plain = c;
      plain.settings += " in_over=1 in_state=" + std::to_string(found.text);
      const Outcome d = run({{c.in_name, c.payload}}, args_of(c), plain.settings, c.in_buffer);
      auto a = o.files.find(out_name), b = d.files.find(out_name);
      if (a == o.files.end() || b == d.files.end()) return "uuencoded text: output " + out_name + " missing";
      if (body_of(a->second, c.exact) != body_of(b->second, c.exact)) {
        return "uuencoded text converts unlike the text: " + hex(a->second) + " against " + hex(b->second);
      }
    }
  }
  if (o.status != 0) {
    std::string e = check_failed_run(c, o, out_name);
    if (!e.empty()) return e;
    if (state == OUT_UUENCODE && s.u_limit == 0 && in_state != IN_UUE)
      return "a binary input failed: " + o.messages;
    if ((state == OUT_HZ_ASCII || state == OUT_GB || state == OUT_GB_FULL || state == OUT_UTF8 ||
         state == OUT_GB18030) &&
        (in_state == IN_GB || in_state == IN_HZ || in_state == IN_UTF8 || in_state == IN_GB18030 ||
         in_state == IN_BIG5)) {
      return "a text run failed: " + o.messages;
    }
    // Uuencoded data that stop without an end line may go on in a next
    // section file, named by stepping the input name's last character; none
    // exists in these runs, which is reported. A name that cannot be stepped
    // has no further sections: its data just end.
    const std::size_t missing = o.messages.find("Missing next section of uuencoded file: ");
    if (missing != std::string::npos) {
      std::string next = c.in_name;
      if (!yot::step_section_name(next)) {
        return "uuencoded data without an end line failed: " + o.messages.substr(missing);
      }
      if (o.messages.substr(missing) != "Missing next section of uuencoded file: " + next + ".\n") {
        return "the missing section has another name: " + o.messages.substr(missing);
      }
    }
    return "";
  }
  if (one_output && o.files.size() != 2) return std::to_string(o.files.size() - 1) + " output files for one";
  if (!out_name.empty() && o.files.count(out_name) == 0) return "output " + out_name + " missing";

  // HZ output.
  const bool copied_text = in_state == IN_UUE && !s.skip_it && !c.wrapped;  // text before uuencoded data
  if (state == OUT_HZ_ASCII && c.exact) {
    std::string e = check_exact(c, o.files.at(out_name), in_state, o.messages, copied_text);
    if (!e.empty()) return e;
  } else if (state == OUT_HZ_ASCII) {
    const std::string& f = o.files.at(out_name);
    const bool seven = s.hz_mask == 0x7F;
    const std::string header = header_of(seven ? "7-bit HZ file" : "8-bit HZ file", in_state, found);
    if (!starts_with(f, header)) return "HZ output begins " + hex(f, 80);
    const std::string body = f.substr(header.size());
    // Text before uuencoded data is copied as it stands, not converted.
    if (seven && !copied_text) {
      std::string e = check_hz_body(body, s.line_size, s.old != 0);
      if (!e.empty()) return e;
      if (in_state == IN_GB && hanzi_of_hz(body) != hanzi_of_gb(c.input)) {
        return "the hanzi changed: " + hex(hanzi_of_hz(body)) + " for " + hex(hanzi_of_gb(c.input));
      }
      // Our own HZ reader takes the hanzi back out of it.
      if (in_state == IN_GB) {
        const Outcome back = run({{"back.hz", f}}, {"back.hz", "back.gb"},
                                 "in_over=1 in_state=IN_HZ out_over=1 state=OUT_GB", c.in_buffer);
        auto it = back.files.find("back.gb");
        if (back.status != 0 || it == back.files.end())
          return "reading the HZ output back failed: " + back.messages;
        if (hanzi_of_gb(it->second) != hanzi_of_gb(c.input)) {
          return "reading the HZ output back changes the hanzi: " + hex(it->second);
        }
      }
    }
  }
  // UTF-8 and GB18030 output: the GB output of the same run character for
  // character, or the text's own characters.
  if ((state == OUT_UTF8 || state == OUT_GB18030) && !copied_text) {
    std::string e = check_unicode_output(c, o.files.at(out_name), in_state, found, state == OUT_GB18030);
    if (!e.empty()) return e;
  }
  // Text read as characters converts as the same text in GB2312 does.
  const bool text_output =
      state == OUT_HZ_ASCII || state == OUT_GB || state == OUT_GB_FULL || state == OUT_UTF8;
  if ((in_state == IN_UTF8 || in_state == IN_GB18030 || in_state == IN_BIG5) && !c.exact && text_output) {
    std::string e = check_as_gb(c, o.files.at(out_name), out_name, in_state, state == OUT_UTF8);
    if (!e.empty()) return e;
  }
  // Uuencoded output of a binary input.
  // (Only a file read whole in binary mode: a uuencoded input is read from its data on.)
  if (state == OUT_UUENCODE && in_state != IN_UUE) {
    std::string e = check_uu0(c, o, out_name, in_state, found);
    if (!e.empty()) return e;
    // Our own decoder reads it back, across the sections too.
    std::map<std::string, std::string> sections;
    for (const auto& [name, content] : o.files) {
      if (name != c.in_name) sections[name] = content;
    }
    const Outcome back =
        run(sections, {out_name}, "in_over=1 in_state=IN_UUE out_over=1 state=OUT_UUDECODE", c.in_buffer);
    const std::string tn = true_name_of(c.in_name);
    auto it = back.files.find(tn);
    if (back.status != 0 || it == back.files.end() || it->second != c.input) {
      return "yot does not decode its own uuencoded output back: status " + std::to_string(back.status) +
             " " + back.messages +
             (it == back.files.end() ? std::string(" (no output)") : " got " + hex(it->second));
    }
  }
  // The same run with the default buffer gives the same result.
  if (c.diff_buffer && c.in_buffer != 0) {
    const Outcome d = run(start, args_of(c), c.settings, 0);
    if (d.status != o.status || d.messages != o.messages || d.files != o.files) {
      for (const auto& [name, content] : o.files) {
        auto it = d.files.find(name);
        if (it == d.files.end())
          return "buffer size changes the result: " + name + " only with the small buffer";
        if (it->second != content) {
          return "buffer size changes " + name + ": " + hex(content) + " against " + hex(it->second);
        }
      }
      return "buffer size changes the result: status " + std::to_string(o.status) + " / " +
             std::to_string(d.status);
    }
  }
  // The text uuencoded converts to the same body.
  if (c.diff_uue_text && in_state == IN_GB && text_output) {
    std::string settings = c.settings + " in_over=1 in_state=IN_UUE";
    const Outcome d = run({{c.in_name, uuencode(c.input, "x")}}, args_of(c), settings, c.in_buffer);
    const std::string& f = o.files.at(out_name);
    auto it = d.files.find(out_name);
    if (d.status != 0 || it == d.files.end()) return "the uuencoded text failed: " + d.messages;
    if (body_of(f, c.exact) != body_of(it->second, c.exact)) {
      return "uuencoding the text changes the body: " + hex(body_of(f, c.exact)) + " against " +
             hex(body_of(it->second, c.exact));
    }
  }
  // The text written as HZ converts to the same body (a final CR is no line
  // end in HZ input, and wrap_up joins lines, so those are left out).
  std::string hz_text;
  if (c.diff_uue_text && in_state == IN_GB && text_output && !s.wrap_up &&
      !(c.input.size() > 0 && c.input.back() == '\r') && hz_encode(c.input, hz_text)) {
    std::string settings = c.settings + " in_over=1 in_state=IN_HZ";
    const Outcome d = run({{c.in_name, hz_text}}, args_of(c), settings, c.in_buffer);
    const std::string& f = o.files.at(out_name);
    auto it = d.files.find(out_name);
    if (d.status != 0 || it == d.files.end()) return "the HZ form of the text failed: " + d.messages;
    if (body_of(f, c.exact) != body_of(it->second, c.exact)) {
      return "the HZ form of the text changes the body: " + hex(body_of(f, c.exact)) + " against " +
             hex(body_of(it->second, c.exact)) + " (HZ input " + hex(hz_text) + ")";
    }
  }
  // Uuencoded GB output holds the plain GB output's body.
  if (c.diff_gb_mode && (state == OUT_UUE_GB_FULL || state == OUT_UUE_GB) && s.u_limit == 0 &&
      in_state != IN_UUE) {
    const std::string& f = o.files.at(out_name);
    const std::string head = c.exact ? std::string() : header_of("uuencoded GB file", in_state, found);
    const std::string pre =
        "table\r\n`!\"#$%&'()*+,-./0123456789:;<=>?\r\n@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_\r\nbegin 644 " +
        true_name_of(c.in_name) + "\r\n";
    if (!starts_with(f, head + pre)) return "uuencoded GB output begins " + hex(f, 120);
    std::size_t pos = head.size() + pre.size();
    std::string data;
    bool short_seen = false;
    std::string e = take_data_lines(f, pos, data, s.uue_size, short_seen);
    if (!e.empty()) return "uuencoded GB output: " + e;
    if (f.substr(pos) != "`\r\nend\r\n") return "uuencoded GB output ends " + hex(f.substr(pos), 60);
    if (state == OUT_UUE_GB_FULL) {
      std::string settings = c.settings + " out_over=1 state=OUT_GB_FULL";
      Config g = c;
      g.two_names = true;
      g.out_name = "plain.gb";
      const Outcome d = run(start, args_of(g), settings, c.in_buffer);
      auto it = d.files.find("plain.gb");
      if (d.status != 0 || it == d.files.end()) return "the plain GB run failed: " + d.messages;
      const std::string plain =
          it->second.substr(std::min(it->second.size(), c.exact ? 0 : header_of("GB file", in_state, found).size()));
      if (plain != data)
        return "uuencoded GB data differ from the plain GB body: " + hex(data) + " against " + hex(plain);
    }
  }
  return "";
}

inline std::string one_run(const std::uint8_t* data, std::size_t size) { return check(decode(data, size)); }

}  // namespace yot::fuzz
