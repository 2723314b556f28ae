// One conversion run: reset, open, header, text before uuencoded data,
// preamble, the loop that the output mode selects, trailer, close.
#include <algorithm>
#include <cstring>
#include <vector>

#include "common/failure.h"
#include "driver/program.h"

namespace yot {
namespace {

constexpr const char* t_he = "Here is a ";
constexpr const char* t_uu = "uuencoded GB file";
constexpr const char* the_uu = "uuencoded file";
constexpr const char* t_gb = "GB file";
constexpr const char* t_hz = "HZ file";
constexpr const char* t_co = " converted from ";
constexpr const char* t_bb = "binary file";
constexpr const char* the_se = ", section ";
constexpr const char* table_uu = "table";
constexpr const char* begin_uu = "begin 644 ";
// The alphabet lines: 0x60 and 0x21-0x3F, then 0x40-0x5F.
constexpr const char* uu_tab1 = "`!\"#$%&'()*+,-./0123456789:;<=>?";
constexpr const char* uu_tab2 = "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_";
constexpr const char* CRLF = "\r\n";

bool starts_with(const std::uint8_t* line, std::size_t len, const char* prefix, std::size_t n) {
  return len >= n && std::memcmp(line, prefix, n) == 0;
}

// Decoded bytes are gathered into blocks larger than the output's buffer, so
// that each block goes out in one write without another copy; blocks of any
// size give the same file. Whole lines decode in runs, the rest byte by byte.
void uudecode_all(CharSource& src, OutStream& out) {
  std::vector<std::uint8_t> block(2 * OutStream::kDefaultBuffer);
  std::size_t fill = 0;
  auto make_room = [&](std::size_t need) {
    if (block.size() - fill >= need) return;
    out.write(block.data(), fill);
    fill = 0;
  };
  for (;;) {
    std::size_t n = 0;
    for (const std::uint8_t* p = src.peek(n); n > 0; p = src.peek(n)) {
      n = std::min(n, block.size());
      make_room(n);
      std::memcpy(block.data() + fill, p, n);
      fill += n;
      src.skip(n);
    }
    make_room(CharSource::kLineRoom);
    if (std::size_t d = src.decode_lines(block.data() + fill, block.size() - fill); d > 0) {
      fill += d;
      continue;
    }
    int c = src.get_one();
    if (c < 0) break;
    make_room(1);
    block[fill++] = static_cast<std::uint8_t>(c);
  }
  out.write(block.data(), fill);
}

}  // namespace

void Program::treat_all(const std::string& a, const std::string& b) {
  out_.line_count = 0;
  out_.uue_byte = 0;
  out_.u_limit = settings_.u_limit != 0 ? 1 : 0;
  out_.out_name = b;
  out_.true_name = true_name;
  out_.in_name = a;
  src_.reset();
  current_input_ = a;
  src_.next_section = [this] { return next_section(); };

  if (!fs_.open_in(a, src_.in_state == IN_UUE, src_.in_file, in_buffer)) {
    throw Failure{format_message("Fail to open original file", a)};
  }
  const bool replaces = fs_.exists(b);
  if (!fs_.create_out(b, out_.out_file)) {
    src_.in_file.close();
    throw Failure{format_message("Fail to create output file", b)};
  }
  write_header();
  if (src_.in_state == IN_UUE) find_first_data_line();
  const std::uint8_t state = out_.state;
  if (state == OUT_UUE_GB || state == OUT_UUE_GB_FULL || state == OUT_UUENCODE) write_preamble();
  run_loop();
  write_trailer();
  out_.write_buf();

  bool read_error = src_.in_file.error();
  src_.in_file.close();
  if (read_error) {
    out_.out_file.discard();
    throw Failure{format_message("Fail to read file", current_input_)};
  }
  for (const auto& section : sections_read_) {
    if (fs_.same_file(section, b)) {
      // The output would replace a section file that this run has read.
      out_.out_file.discard();
      throw Failure{format_message("Output file is the input file", b)};
    }
  }
  if (status_ != 0 && replaces) {
    // Data is missing: what was decoded must not replace an existing file.
    out_.out_file.discard();
    return;
  }
  if (!out_.out_file.commit()) throw Failure{format_message("Fail to write output file", out_.out_name)};
}

void Program::write_header() {
  const std::uint8_t state = out_.state;
  if (state == OUT_UUDECODE) return;
  std::string header = std::string(CRLF) + t_he;
  if (state == OUT_UUE_GB || state == OUT_UUE_GB_FULL) {
    header += t_uu;
  } else if (state == OUT_UUENCODE) {
    header += the_uu;
  } else if (state == OUT_GB || state == OUT_GB_FULL) {
    header += t_gb;
  } else {
    std::string t_7b = "8-bit ";
    t_7b[0] = settings_.hz_mask == 0x7F ? '7' : '8';
    header += t_7b + t_hz;
  }
  header += t_co;
  switch (src_.in_state) {
    case IN_UUE:
      header += t_uu;
      break;
    case IN_GB:
      header += t_gb;
      break;
    case IN_BINARY:
      header += t_bb;
      break;
    default:
      header += t_hz;
      break;
  }
  header += std::string(".") + CRLF + CRLF;
  out_.out_file.write(header);
}

void Program::find_first_data_line() {
  std::uint8_t* line = src_.uue_base.data();
  InStream& in = src_.in_file;
  bool found = false;
  std::string begin_line;
  if (settings_.skip_it != 0 || out_.state == OUT_UUDECODE) {
    found = Classifier::mov_uue(line, 3, in, &begin_line);
  } else {
    for (;;) {
      std::size_t len = in.read_line(line);
      if (len == 0) break;
      if (Classifier::is_begin(line, len)) {
        begin_line.assign(reinterpret_cast<const char*>(line), len);
        std::int64_t after = in.tell();
        std::size_t next = in.read_line(line);
        if (next > 0 && Classifier::uue_valid(line, next)) {
          found = true;
          break;
        }
        in.seek(after);
        continue;
      }
      if (starts_with(line, len, table_uu, 5)) {
        // The "table" block and its two alphabet lines are dropped.
        std::int64_t mark = in.tell();
        len = in.read_line(line);
        if (starts_with(line, len, uu_tab1, 5)) {
          mark = in.tell();
          len = in.read_line(line);
          if (starts_with(line, len, uu_tab2, 5)) continue;
        }
        in.seek(mark);
        continue;
      }
      if (line[len - 1] == 0x0A) {
        out_.out_file.write(line, len - 1);
        out_.out_file.write(CRLF, 2);
        ++out_.uue_byte;
      } else {
        out_.out_file.write(line, len);
      }
    }
  }
  if (!found) {
    src_.uue_ended = true;
    return;
  }
  begin_name_ = begin_word(reinterpret_cast<const std::uint8_t*>(begin_line.data()), begin_line.size());
  std::uint8_t n = CharSource::DEC(line[0]);
  if (n == 0) {
    // A zero-count first data line ends the data like any terminator.
    src_.skip_to_end();
    src_.uue_ended = true;
    return;
  }
  src_.decode_line(n);
}

void Program::write_preamble() {
  std::string p;
  if (out_.u_limit != 0) {
    p += std::string(the_uu) + true_name + the_se;
    p += static_cast<char>('0' + out_.u_limit);
    p += std::string(".") + CRLF;
  }
  p += std::string(table_uu) + CRLF + uu_tab1 + CRLF + uu_tab2 + CRLF + begin_uu + true_name + CRLF;
  out_.out_file.write(p);
}

void Program::run_loop() {
  Converter conv(src_, out_, settings_);
  switch (out_.state) {
    case OUT_UUENCODE: {
      InStream& in = src_.in_file;
      if (in.text_mode()) {
        for (int c; (c = in.get()) >= 0;) out_.out_uue(static_cast<std::uint8_t>(c));
        break;
      }
      for (;;) {
        std::size_t n = 0;
        const std::uint8_t* p = in.peek(n);
        if (n == 0) break;
        out_.out_uue_block(p, n);
        in.skip(n);
      }
      break;
    }
    case OUT_UUDECODE:
      out_.write_buf();
      uudecode_all(src_, out_.out_file);
      break;
    case OUT_HZ_ASCII:
      conv.map_hz();
      break;
    default:
      conv.map_gb();
      break;
  }
}

void Program::write_trailer() {
  const std::uint8_t state = out_.state;
  if (state == OUT_UUE_GB || state == OUT_UUE_GB_FULL || state == OUT_UUENCODE) {
    // The last data line only when it holds a byte; then the zero-count line and "end".
    if (out_.line_count > 0) out_.out_enc(static_cast<std::uint8_t>(out_.line_count));
    static constexpr std::uint8_t closing[8] = {0x60, 0x0D, 0x0A, 'e', 'n', 'd', 0x0D, 0x0A};
    std::memcpy(out_.buf, closing, sizeof closing);
    out_.line_count = sizeof closing;
  } else if (state == OUT_HZ_GB) {
    out_.append('~');
    out_.append('}');
  }
}

std::uint8_t Program::next_section() {
  std::string next = current_input_;
  // A name that cannot be stepped has no further sections: the data just ends.
  if (!step_section_name(next)) return 0;
  // Our own writer heads each further section so, even one too short for the
  // data-line test. The first file is section 1; each one read since counts one more.
  std::string heading;
  if (!begin_name_.empty()) {
    const std::size_t number = sections_read_.size() + 2;
    heading = std::string(the_uu) + begin_name_ + the_se + static_cast<char>('0' + number) + ":";
  }
  std::uint8_t n = fs_.exists(next) ? cls_.check_in(next, src_, heading) : 0;
  if (n == 0) {
    msg_ << format_message("Missing next section of uuencoded file", next);
    status_ = 1;
    return 0;
  }
  current_input_ = next;
  sections_read_.push_back(next);
  return n;
}

}  // namespace yot
