// One yEnc block read from a stream: its "=ybegin" line, an "=ypart" line
// for a part of a split file, the data lines, and the "=yend" line that
// closes it. The bytes go to a sink in large blocks, their CRC32 and count
// are kept, and the result says what the keyword lines claim and where the
// data disagree with them. Any line that opens with "=y" is a keyword line
// (no yEnc writer starts a data line so); one that this system does not
// know is passed over. A data line that opens with ".." is read as opening
// with ".", as news readers undo the doubling of a leading dot.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "formats/yenc_format.h"
#include "kernels/yenc.h"
#include "platform/in_stream.h"

namespace yot {

struct YencResult {
  // What "=ybegin" says (name and size are the whole file's).
  std::string name;
  std::int64_t size = 0;
  std::optional<std::int64_t> part, total;
  // What "=ypart" says: where the part lies in the file, from 1, both included.
  std::optional<std::int64_t> begin, end;
  // What the data hold.
  std::int64_t decoded = 0;
  std::uint32_t crc = 0;
  // What "=yend" says.
  std::optional<std::int64_t> end_size;
  std::optional<std::uint32_t> pcrc32, crc32;
  bool found_end = false;

  // "=ybegin" or "=ypart" could not be read, or they contradict each other
  // (a part beyond the file's end); the data are decoded all the same.
  bool bad_header = false;
  // "=yend" could not be read, or it names another part.
  bool bad_trailer = false;
  // The data are not as long as the keyword lines say, or their CRC32 differs.
  bool size_mismatch = false;
  bool crc_mismatch = false;
  // The input ended, or another block began, before "=yend".
  bool missing_end = false;
  bool read_error = false;
  bool write_failed = false;

  bool ok() const {
    return !bad_header && !bad_trailer && !size_mismatch && !crc_mismatch && !missing_end && !read_error &&
           !write_failed;
  }
};

class YencDecoder {
 public:
  // Takes a block of decoded bytes; false when it could not be written,
  // which stops the decoding.
  using Sink = std::function<bool(const std::uint8_t*, std::size_t)>;
  static constexpr std::size_t kBlock = 256 * 1024;
  // The longest keyword line read; a longer one is unreadable.
  static constexpr std::size_t kMaxKeywordLine = 4096;

  // `in` is read in binary mode: every CR and LF is the data's own.
  YencDecoder(InStream& in, Sink sink) : in_(in), sink_(std::move(sink)), out_(kBlock) {}

  // Reads the block whose "=ybegin" line stands at the input's position, up
  // to its "=yend" line, after which the input then stands; at another
  // "=ybegin" the input stays on it, and after a failed write it stands
  // inside the block. When the input does not stand on an "=ybegin" line,
  // the result has bad_header and the input stays where it stood.
  YencResult decode();

 private:
  // Where the input stands against the lines of the data.
  enum class At {
    kInLine,  // inside a line
    kStart,   // at the start of a line, nothing of it read
    kEquals,  // after the "=" that opens a line
    kDot,     // after the "." that opens a line
  };
  enum class Stop { kKeyword, kEnd, kFailed };

  // Reads a line into key_ after its first `have` bytes (already there);
  // its length. A line longer than key_ holds is passed over and unreadable.
  std::size_t read_keyword(std::size_t have);
  void pass_line();
  void take_begin(std::size_t len);
  void take_part(std::size_t len);
  void take_end(std::size_t len);
  // The keyword line in key_: true when it closes the block.
  bool keyword(std::size_t len);
  // The data lines up to a keyword line (its "=" then read), the end of the
  // input, or a failed write.
  Stop data();
  // Where the plain data in p[0..n) end: at the start of a line that opens
  // with "=" or ".", or at n.
  std::size_t plain_end(const std::uint8_t* p, std::size_t n);
  void put_data(const std::uint8_t* p, std::size_t n);
  void put_byte(std::uint8_t b);
  void flush();
  void finish();
  // The block holds the whole file: not split, or its one part.
  bool whole_file() const;

  InStream& in_;
  Sink sink_;
  std::vector<std::uint8_t> out_;
  std::size_t filled_ = 0;
  std::array<std::uint8_t, kMaxKeywordLine + 1> key_{};
  bool long_ = false;  // the keyword line in key_ was too long to read
  kernels::YencState state_;
  At at_ = At::kStart;
  std::int64_t equals_at_ = 0;  // where the "=" that opens the line stands
  bool data_seen_ = false;      // a data line came after the keyword lines
  bool begin_read_ = false;     // the "=ybegin" line was read
  bool part_seen_ = false;      // an "=ypart" line came before the data
  YencResult r_;
};

}  // namespace yot
