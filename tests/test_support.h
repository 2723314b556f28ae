// Helpers shared by the unit tests: run pieces of the system in memory.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "common/codes.h"
#include "common/modes.h"
#include "common/settings.h"
#include "convert/converter.h"
#include "output/writers.h"
#include "platform/file_system.h"
#include "platform/in_stream.h"
#include "source/char_source.h"
#include "source/code_decoder.h"
#include "source/hz_decoder.h"
#include "source/input_form.h"
#include "source/utf8_decoder.h"
#include "source/uue_decoder.h"

namespace yot::test {

// The bytes of a file ("" when it cannot be read).
inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The input side of a run over bytes in memory: the stream, the source and
// the input form of `in_state`. Further sections come from `fs`, which
// holds none unless a test puts them there.
struct Input {
  Input(const std::string& bytes, const Settings& settings, std::uint8_t in_state = IN_GB,
        std::size_t buffer = 4096, bool text = false, std::int64_t fail_at = -1, const std::string& name = "in") {
    in.open_memory(bytes, text, buffer, fail_at);
    switch (input_kind(in_state).form) {
      case FormKind::kPlain:
        form = std::make_unique<PlainText>(in, src.ring);
        break;
      case FormKind::kHz:
        form = std::make_unique<HzDecoder>(in, src.ring, settings);
        break;
      case FormKind::kUue: {
        auto d = std::make_unique<UueDecoder>(in, src.ring, fs, msg, name);
        uue = d.get();
        form = std::move(d);
        break;
      }
      case FormKind::kUtf8:
        form = std::make_unique<Utf8Decoder>(in, src.ring, policy(settings));
        break;
      case FormKind::kGb18030:
        form = std::make_unique<Gb18030Decoder>(in, src.ring, policy(settings));
        break;
      case FormKind::kBig5:
        form = std::make_unique<Big5Decoder>(in, src.ring, policy(settings));
        break;
    }
    src.start(in, *form);
  }
  static CharPolicy policy(const Settings& settings) {
    CharPolicy p;
    p.markers = settings.error_out != 0;
    return p;
  }
  std::string deliver_all() {
    std::string s;
    for (int c; (c = src.get_one()) >= 0;) s.push_back(static_cast<char>(c));
    return s;
  }

  MemoryFileSystem fs;
  std::ostringstream msg;
  InStream in;
  CharSource src;
  std::unique_ptr<InputForm> form;
  UueDecoder* uue = nullptr;
};

// Writers of the mode `state` into a string.
struct Output {
  explicit Output(const Settings& settings, std::uint8_t state = OUT_HZ_ASCII)
      : writers(output_mode(state), settings) {
    writers.out_file.create_memory(&result);
  }
  // What the writers wrote, with their trailer and what they still held.
  std::string finish() {
    writers.finish();
    writers.out_file.commit();
    return result;
  }
  std::string result;
  Writers writers;
};

// The bytes that the data lines of uuencoded output carry (up to the zero-count line).
inline std::string uudecode_lines(const std::string& text) {
  std::string data;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 2;
    const unsigned n = line.empty() ? 0 : DEC(static_cast<std::uint8_t>(line[0]));
    if (n == 0) break;
    for (std::size_t g = 0; 3 * g < n; ++g) {
      std::uint8_t three[3];
      decode_group(reinterpret_cast<const std::uint8_t*>(line.data()) + 1 + 4 * g, three);
      data.append(reinterpret_cast<const char*>(three), std::min<std::size_t>(3, n - 3 * g));
    }
  }
  return data;
}

// Converts `input` with one conversion loop (map_hz for the HZ modes, map_gb
// otherwise) and returns the body that the writers produce: the closing "~}"
// of an open span and the last partial line included (no header); for the
// uuencoded modes, the bytes that the data lines carry.
// `buffer` is the input stream's buffer size (tiny sizes exercise refills).
inline std::string convert_body(const std::string& input, Settings settings = {},
                                std::uint8_t state = OUT_HZ_ASCII, std::uint8_t in_state = IN_GB,
                                std::size_t buffer = 4096) {
  Input in(input, settings, in_state, buffer);
  Output out(settings, state);
  Converter conv(in.src, out.writers, settings);
  if (output_mode(state).loop == Loop::kHz) {
    conv.map_hz();
  } else {
    conv.map_gb();
  }
  const std::string body = out.finish();
  return output_mode(state).writer == WriterKind::kUue ? uudecode_lines(body) : body;
}

// GNU uuencode's lines: 45 bytes a line, a grave accent for 0.
inline std::string uu_lines(const std::string& data) {
  auto enc = [](unsigned v) { return static_cast<char>(v == 0 ? 0x60 : v + 0x20); };
  std::string out;
  for (std::size_t at = 0; at < data.size(); at += 45) {
    const std::size_t n = std::min<std::size_t>(45, data.size() - at);
    out += enc(static_cast<unsigned>(n));
    for (std::size_t i = 0; i < n; i += 3) {
      unsigned char b[3] = {0, 0, 0};
      for (std::size_t k = 0; k < 3 && i + k < n; ++k) b[k] = static_cast<unsigned char>(data[at + i + k]);
      out += enc(b[0] >> 2);
      out += enc(((b[0] << 4) | (b[1] >> 4)) & 0x3F);
      out += enc(((b[1] << 2) | (b[2] >> 6)) & 0x3F);
      out += enc(b[2] & 0x3F);
    }
    out += '\n';
  }
  return out;
}
// A whole uuencoded file: the begin line, the data lines, the zero-count line and "end".
inline std::string uuencoded(const std::string& name, const std::string& data) {
  return "begin 644 " + name + "\n" + uu_lines(data) + "`\nend\n";
}

// Bytes from a list of values, for writing GB pairs readably: bytes({0xB0, 0xA1}).
inline std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

// Bytes outside printable ASCII shown as \xNN, so that failures read well.
inline std::string shown(const std::string& s) {
  std::string r;
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      r += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      r += hex;
    }
  }
  return r;
}

}  // namespace yot::test
