/*
 * Decodes one yEnc block from the input stream into a sink and compares the outcome with what the
 * block's keyword lines claim. decode() alternates between data(), which decodes up to a line that
 * opens with "=y", and keyword(), which takes that line and says whether the block is closed. The
 * place within a line is kept in at_ and a pending escape in state_, so both outlast a refill of
 * the stream's buffer. Decoded bytes gather in out_; flush() adds them to the CRC and the count,
 * so finish() flushes before it compares either.
 */
#include "source/yenc_decoder.h"

#include <algorithm>
#include <cstring>

#include "kernels/crc32.h"

namespace yot {
namespace {

// The decoder flushes its block when less room than this is left in it.
constexpr std::size_t kLeastRoom = 64 * 1024;

}  // namespace

YencResult YencDecoder::decode() {
  r_ = YencResult{};
  state_ = {};
  at_ = At::kStart;
  data_seen_ = begin_read_ = part_seen_ = false;
  filled_ = 0;
  const std::int64_t at = in_.tell();
  const std::size_t len = read_keyword(0);
  if (!is_ybegin(key_.data(), len)) {
    in_.seek(at);
    r_.bad_header = true;
    return r_;
  }
  take_begin(len);
  for (;;) {
    const Stop stop = data();
    if (stop == Stop::kEnd) r_.missing_end = true;
    if (stop != Stop::kKeyword || keyword(read_keyword(1))) break;
  }
  finish();
  return r_;
}

std::size_t YencDecoder::read_keyword(std::size_t have) {
  const std::size_t n = have + in_.read_line(key_.data() + have, key_.size() - 1 - have);
  // A full buffer without a line feed means the line goes on; its rest is passed over so that
  // data() resumes at a line start.
  long_ = n == key_.size() - 1 && key_[n - 1] != 0x0A;
  if (long_) pass_line();
  at_ = At::kStart;
  return n;
}

void YencDecoder::pass_line() {
  for (;;) {
    std::size_t n = 0;
    const std::uint8_t* p = in_.peek(n);
    if (n == 0) return;
    if (const void* lf = std::memchr(p, 0x0A, n)) {
      in_.skip(static_cast<std::size_t>(static_cast<const std::uint8_t*>(lf) - p) + 1);
      return;
    }
    in_.skip(n);
  }
}

void YencDecoder::take_begin(std::size_t len) {
  auto b = long_ ? std::nullopt : parse_ybegin(key_.data(), len);
  if (!b) {
    r_.bad_header = true;
    return;
  }
  r_.name = std::move(b->name);
  r_.size = b->size;
  r_.part = b->part;
  r_.total = b->total;
  begin_read_ = true;
}

void YencDecoder::take_part(std::size_t len) {
  part_seen_ = true;
  const auto p = long_ ? std::nullopt : parse_ypart(key_.data(), len);
  if (!p) {
    r_.bad_header = true;
    return;
  }
  r_.begin = p->begin;
  r_.end = p->end;
  // The size stays 0 when the begin line was unreadable, and every part would then seem to lie
  // beyond the end.
  if (begin_read_ && p->end > r_.size) r_.bad_header = true;
}

void YencDecoder::take_end(std::size_t len) {
  r_.found_end = true;
  const auto e = long_ ? std::nullopt : parse_yend(key_.data(), len);
  if (!e) {
    r_.bad_trailer = true;
    return;
  }
  r_.end_size = e->size;
  r_.pcrc32 = e->pcrc32;
  r_.crc32 = e->crc32;
  if (e->part && r_.part && *e->part != *r_.part) r_.bad_trailer = true;
}

bool YencDecoder::keyword(std::size_t len) {
  const std::uint8_t* k = key_.data();
  if (is_yend(k, len)) {
    take_end(len);
    return true;
  }
  if (is_ybegin(k, len)) {  // the next block: this one has no end
    // The line has been consumed, so the input goes back to its "=", where the next decode()
    // expects it.
    in_.seek(equals_at_);
    r_.missing_end = true;
    return true;
  }
  if (is_ypart(k, len) && !data_seen_ && !part_seen_) take_part(len);
  return false;
}

YencDecoder::Stop YencDecoder::data() {
  for (;;) {
    if (r_.write_failed) return Stop::kFailed;
    std::size_t n = 0;
    const std::uint8_t* p = in_.peek(n);
    if (n == 0) return Stop::kEnd;
    if (at_ == At::kInLine) {
      const std::size_t k = plain_end(p, n);
      put_data(p, k);
      in_.skip(k);
      continue;
    }
    // The line's first byte, or its second after a "=" or a ".".
    const std::uint8_t b = p[0];
    if (at_ == At::kEquals) {
      if (b == 'y') {
        // The "=" was skipped and the "y" is still unread; read_keyword(1) puts the rest of the
        // line after this byte.
        key_[0] = 0x3D;
        return Stop::kKeyword;
      }
      state_.escape = true;
    } else if (at_ == At::kDot) {
      if (b != 0x2E) put_byte(0x2E - 0x2A);  // a lone dot is data; of two, the first is dropped
    } else if (b == 0x3D || b == 0x2E) {
      equals_at_ = in_.tell();
      at_ = b == 0x3D ? At::kEquals : At::kDot;
      in_.skip(1);
      continue;
    }
    at_ = At::kInLine;
    data_seen_ = true;
  }
}

std::size_t YencDecoder::plain_end(const std::uint8_t* p, std::size_t n) {
  std::size_t i = 0;
  for (;;) {
    const void* lf = std::memchr(p + i, 0x0A, n - i);
    if (lf == nullptr) return n;
    i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(lf) - p) + 1;
    // At i == n the next line's first byte is not in the buffer yet, so data() judges it after the
    // next peek. In "ab\ncd\n=y" the first line feed is passed, as "c" follows, and 6 is returned.
    if (i == n || p[i] == 0x3D || p[i] == 0x2E) {
      at_ = At::kStart;
      return i;
    }
  }
}

void YencDecoder::put_data(const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    // At least kLeastRoom bytes are free after this, so k is above 0 and the loop advances even
    // when the write failed.
    if (out_.size() - filled_ < kLeastRoom) flush();
    // The kernel writes at most as many bytes as it reads.
    const std::size_t k = std::min(n, out_.size() - filled_);
    filled_ += kernels::yenc_decode(p, k, out_.data() + filled_, state_);
    p += k;
    n -= k;
  }
}

void YencDecoder::put_byte(std::uint8_t b) {
  if (filled_ == out_.size()) flush();
  out_[filled_++] = b;
}

void YencDecoder::flush() {
  if (filled_ == 0) return;
  r_.crc = kernels::crc32(r_.crc, out_.data(), filled_);
  r_.decoded += static_cast<std::int64_t>(filled_);
  if (!r_.write_failed && !sink_(out_.data(), filled_)) r_.write_failed = true;
  filled_ = 0;
}

bool YencDecoder::whole_file() const {
  if (!begin_read_) return false;
  if (r_.begin) return *r_.begin == 1 && *r_.end == r_.size;
  return !r_.part || r_.total == 1;
}

void YencDecoder::finish() {
  // The input ended right after a dot that opens a line, before data() could see what follows it.
  if (at_ == At::kDot) put_byte(0x2E - 0x2A);
  flush();
  state_ = {};  // an escape at the very end escapes nothing
  r_.read_error = in_.error();
  const std::int64_t d = r_.decoded;
  // A part from 101 to 200 must hold 200 - 101 + 1 = 100 bytes.
  r_.size_mismatch = (r_.end_size && d != *r_.end_size) || (r_.begin && d != *r_.end - *r_.begin + 1) ||
                     (whole_file() && d != r_.size);
  // The part's own CRC goes first; crc32 covers the whole file, so it is compared only when this
  // block holds all of it.
  const std::optional<std::uint32_t> want = r_.pcrc32 ? r_.pcrc32 : whole_file() ? r_.crc32 : std::nullopt;
  r_.crc_mismatch = want && *want != r_.crc;
}

}  // namespace yot
