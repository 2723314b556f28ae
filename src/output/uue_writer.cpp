#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "common/failure.h"
#include "output/writers.h"

namespace yot {

bool step_section_name(std::string& name) {
  if (name.empty()) return false;
  char& c = name.back();
  bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  if (!hex) return false;
  c = c == '9' ? 'a' : static_cast<char>(c + 1);
  return true;
}

namespace {

// ENC of every 6-bit value, looked up.
constexpr auto kEnc = [] {
  std::array<std::uint8_t, 64> t{};
  for (int i = 0; i < 64; ++i) t[i] = Writers::ENC(static_cast<std::uint8_t>(i));
  return t;
}();

}  // namespace

// The four characters of the group of 3 bytes at p, into the line at c.
void Writers::out_four(const std::uint8_t* p, std::uint8_t* c) {
  const std::uint32_t v = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
  c[0] = kEnc[v >> 18];
  c[1] = kEnc[(v >> 12) & 0x3F];
  c[2] = kEnc[(v >> 6) & 0x3F];
  c[3] = kEnc[v & 0x3F];
}

namespace {

// The eight characters of the two groups of 3 bytes at p, into c (8 bytes
// are read at p).
void out_eight(const std::uint8_t* p, std::uint8_t* c) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::little) {
#if defined(__GNUC__)
    v = __builtin_bswap64(v);
#else
    std::uint64_t r = 0;
    for (int i = 0; i < 8; ++i) r = (r << 8) | ((v >> (8 * i)) & 0xFF);
    v = r;
#endif
  }
  // The first byte highest: the 48 bits of the two groups at the top.
  for (int i = 0; i < 8; ++i) c[i] = kEnc[(v >> (58 - 6 * i)) & 0x3F];
}

}  // namespace

void Writers::out_enc(std::uint8_t n) { encode_line(buf, n); }

void Writers::encode_line(const std::uint8_t* bytes, std::uint8_t n) {
  // The line is made in the output's buffer where it has room.
  std::uint8_t local[1 + 4 * 22 + 2];
  std::uint8_t* const room = out_file.room(sizeof local);
  std::uint8_t* const line = room ? room : local;
  std::size_t len = 0;
  line[len++] = ENC(n);
  std::size_t whole = n - n % 3;
  std::size_t off = 0;
  for (; off + 8 <= whole; off += 6, len += 8) out_eight(bytes + off, line + len);
  for (; off < whole; off += 3, len += 4) out_four(bytes + off, line + len);
  for (off = whole; off < n; off += 3) {
    // The bytes past the count are encoded as zeros, never as stale data.
    std::uint8_t group[3] = {bytes[off], 0, 0};
    if (off + 1 < n) group[1] = bytes[off + 1];
    if (off + 2 < n) group[2] = bytes[off + 2];
    out_four(group, line + len);
    len += 4;
  }
  line[len++] = 0x0D;
  line[len++] = 0x0A;
  if (room) {
    out_file.advance(len);
  } else {
    out_file.write(local, len);
  }
}

void Writers::out_uue_block(const std::uint8_t* p, std::size_t n) {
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

void Writers::full_line() {
  count_line();
  out_enc(settings_.uue_size);
  line_count = 0;
}

// A full line is about to be written: it may start the next section.
void Writers::count_line() {
  if (u_limit == 0) return;
  if (uue_byte == settings_.uue_line) {
    new_section();
    uue_byte = 3;
  } else {
    ++uue_byte;
  }
}

void Writers::new_section() {
  out_file.write("\r\n\r\n", 4);
  if (!out_file.commit()) throw Failure{format_message("Fail to write output file", out_name)};
  if (!step_section_name(out_name)) {
    throw Failure{format_message("Unable to create next uuencoded file", out_name)};
  }
  if (fs_.same_file(out_name, in_name)) {
    throw Failure{format_message("Output file is the input file", out_name)};
  }
  if (!fs_.create_out(out_name, out_file)) {
    throw Failure{format_message("Unable to create next uuencoded file", out_name)};
  }
  ++u_limit;
  std::string heading = "\r\nuuencoded file" + true_name + ", section ";
  heading += static_cast<char>('0' + u_limit);
  heading += ":\r\n\r\n";
  out_file.write(heading);
}

}  // namespace yot
