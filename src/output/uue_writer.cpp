#include "output/uue_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/failure.h"
#include "kernels/uu_groups.h"
#include "platform/os_error.h"

namespace yot {

std::uint64_t sections_needed(std::uint64_t bytes, const Settings& settings) {
  if (settings.u_limit == 0 || settings.uue_line < 0) return 1;
  if (settings.uue_line < 2) return 0;
  // Every line but the last is counted: the first section takes uue_line of
  // them, the others uue_line - 2 (of 2, the second takes the rest).
  const std::uint64_t lines = (bytes + settings.uue_size - 1) / settings.uue_size;
  const std::uint64_t counted = lines == 0 ? 0 : lines - 1;
  const std::uint64_t first = static_cast<std::uint64_t>(settings.uue_line);
  if (counted <= first) return 1;
  const std::uint64_t later = first - 2;
  return later == 0 ? 2 : 1 + (counted - first + later - 1) / later;
}

void UueWriter::start(const std::string& out_name, OutName how, const std::string& true_name,
                      const std::string& in_name, unsigned mode) {
  mode_ = mode & 0777;
  line_count = 0;
  uue_byte = 0;
  first_lines_ = 0;
  finished_.clear();
  deferred_ = false;
  u_limit = settings_.u_limit != 0 ? 1 : 0;
  out_name_ = out_name;
  how_ = how;
  true_name_ = true_name;
  in_name_ = in_name;
}

void UueWriter::preamble() {
  const std::string CRLF = "\r\n";
  std::string p;
  if (u_limit != 0) p += section_heading(true_name_, u_limit, '.') + CRLF;
  // The begin line carries the input's permission bits, in octal as uuencode writes them.
  char mode[8];
  std::snprintf(mode, sizeof mode, "%o", mode_);
  p += std::string(table_uu) + CRLF + uu_tab1 + CRLF + uu_tab2 + CRLF + "begin " + mode + " " + true_name_ +
       CRLF;
  out_file_.write(p);
}

void UueWriter::out_enc(std::uint8_t n) { encode_line(buf, n); }

void UueWriter::encode_line(const std::uint8_t* bytes, std::uint8_t n) {
  // The line is made in the output's buffer where it has room.
  std::uint8_t local[1 + 4 * 22 + 2];
  std::uint8_t* const room = out_file_.room(sizeof local);
  std::uint8_t* const line = room ? room : local;
  std::size_t len = 0;
  line[len++] = ENC(n);
  const std::size_t whole = n / 3;
  kernels::encode_groups(bytes, whole, line + len);
  len += 4 * whole;
  if (n % 3 != 0) {
    // The bytes past the count are encoded as zeros, never as stale data.
    const std::size_t off = 3 * whole;
    std::uint8_t group[3] = {bytes[off], 0, 0};
    if (off + 1 < n) group[1] = bytes[off + 1];
    out_four(group, line + len);
    len += 4;
  }
  line[len++] = 0x0D;
  line[len++] = 0x0A;
  if (room) {
    out_file_.advance(len);
  } else {
    out_file_.write(local, len);
  }
}

void UueWriter::out_uue_block(const std::uint8_t* p, std::size_t n) {
  const std::size_t size = settings_.uue_size;
  // Whole lines with the byte after them in the block go out straight from it.
  while (line_count == 0 && n > size) {
    count_line();
    encode_line(p, static_cast<std::uint8_t>(size));
    p += size;
    n -= size;
  }
  while (n > 0) {
    if (line_count == size) full_line();
    std::size_t k = std::min(n, size - line_count);
    std::memcpy(buf + line_count, p, k);
    line_count += k;
    p += k;
    n -= k;
  }
}

void UueWriter::full_line() {
  count_line();
  out_enc(settings_.uue_size);
  line_count = 0;
}

// A full line is about to be written: it may start the next section. The
// first section is never closed before its second data line, however many
// text lines were copied into it, so that it is known as uuencoded data.
void UueWriter::count_line() {
  if (u_limit == 0) return;
  const bool due = uue_byte == settings_.uue_line || deferred_;
  if (due && (u_limit > 1 || first_lines_ >= 2)) {
    new_section();
    uue_byte = 3;
    deferred_ = false;
  } else {
    deferred_ = due;
    ++uue_byte;
  }
  if (u_limit == 1) ++first_lines_;
}

// The section written so far waits, finished, until the whole set is: a set
// goes into place as a whole, or not at all.
void UueWriter::new_section() {
  out_file_.write("\r\n\r\n", 4);
  if (!out_file_.finish()) {
    throw Failure{format_message("Fail to write output file", out_name_), 1,
                  reason_line(out_name_, out_file_.os_error())};
  }
  finished_.push_back({out_name_, std::make_unique<OutStream>(std::move(out_file_))});
  if (!step_section_name(out_name_)) {
    std::string reason = "yot: " + shown(out_name_) + ": a split set holds at most 17 files";
    if (expected_bytes_ && settings_.uue_line > 2) {
      reason += "; this one needs " + std::to_string(sections_needed(*expected_bytes_, settings_));
    }
    throw Failure{format_message("Unable to create next uuencoded file", out_name_), 1,
                  reason + ": raise uue_line\n"};
  }
  if (fs_.same_file(in_name_, out_name_)) {
    throw Failure{format_message("Output file is the input file", out_name_)};
  }
  if (!fs_.create_out(out_name_, out_file_, how_)) {
    throw Failure{format_message("Unable to create next uuencoded file", out_name_), 1,
                  reason_line(out_name_, out_file_.os_error())};
  }
  ++u_limit;
  out_file_.write("\r\n" + section_heading(true_name_, u_limit, ':') + "\r\n\r\n");
}

bool UueWriter::publish_sections() {
  // The first section last: until it is in place, the set is not found.
  for (auto it = finished_.rbegin(); it != finished_.rend(); ++it) {
    if (!it->stream->publish()) {
      failed_name_ = it->name;
      failed_error_ = it->stream->os_error();
      return false;
    }
  }
  finished_.clear();
  return true;
}

void UueWriter::finish() {
  if (line_count > 0) out_enc(static_cast<std::uint8_t>(line_count));
  out_file_.write(kClosing, sizeof kClosing);
}

}  // namespace yot
