// Buffered input stream over a file or a block of memory, in binary mode or
// in the text mode of the original platform (every CR dropped, 0x1A ends the
// input). Positions are byte offsets in the underlying data, exact in both
// modes; stepping back inside the buffer costs no system call.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>

namespace yot {

class InStream {
 public:
  static constexpr std::size_t kDefaultBuffer = 256 * 1024;

  InStream() = default;
  ~InStream();
  InStream(const InStream&) = delete;
  InStream& operator=(const InStream&) = delete;

  // Opens a regular file for reading; false when it cannot be opened or is
  // no regular file (os_error() then says why).
  bool open(const std::string& path, bool text, std::size_t buffer_size = kDefaultBuffer);
  // Reads the regular file open on `fd`, from its start; the stream owns `fd`.
  void open_descriptor(int fd, bool text, std::size_t buffer_size = kDefaultBuffer);
  // Reads from memory instead of a file (tests, fuzzing). With `fail_at` set,
  // a read error happens when the input reaches that offset.
  void open_memory(std::string data, bool text, std::size_t buffer_size = kDefaultBuffer,
                   std::int64_t fail_at = -1);
  void close();
  bool is_open() const { return open_; }
  bool error() const { return error_; }
  // The errno of a failed open or read (or kNotRegularFile); 0 when none failed.
  int os_error() const { return os_error_; }

  // Next byte 0..255, or -1 at the end of input (or on a read error).
  int get() {
    for (;;) {
      if (pos_ == end_ && !refill()) return -1;
      std::uint8_t b = data_[pos_];
      if (text_) {
        if (b == 0x0D) {
          ++pos_;
          continue;
        }
        if (b == 0x1A) return -1;  // stays at the 0x1A: every further read ends too
      }
      ++pos_;
      return b;
    }
  }

  // Reads a line of at most `limit` characters into `line`, keeping the line
  // feed when it fits, and stores a terminator after it. Returns the number of
  // characters read, 0 at the end of input. Bytes past the terminator are kept.
  std::size_t read_line(std::uint8_t* line, std::size_t limit = 99);

  std::int64_t tell() const { return base_ + static_cast<std::int64_t>(pos_); }
  // Absolute and relative repositioning; false when the target is outside the data.
  bool seek(std::int64_t position) {
    if (position >= base_ && position <= base_ + static_cast<std::int64_t>(end_) && open_) {
      pos_ = static_cast<std::size_t>(position - base_);  // inside the buffer: no system call
      return true;
    }
    return seek_far(position);
  }
  bool seek_relative(std::int64_t offset) { return seek(tell() + offset); }

  // For the fast paths: the bytes buffered ahead of the read position.
  const std::uint8_t* peek(std::size_t& available) {
    if (pos_ == end_) refill();
    available = end_ - pos_;
    return data_ + pos_;
  }
  void skip(std::size_t n) { pos_ += n; }
  bool text_mode() const { return text_; }
  // Where the reads have come to, for a progress line (a counter that outlives the stream).
  void set_meter(std::atomic<std::uint64_t>* meter) { meter_ = meter; }

 private:
  bool refill();
  void start(bool memory, bool text, std::size_t buffer_size);
  bool seek_far(std::int64_t position);

  int fd_ = -1;
  bool open_ = false;
  bool text_ = false;
  bool error_ = false;
  int os_error_ = 0;
  bool memory_ = false;
  std::string memory_data_;
  // The buffer starts on a cache line: the kernel copies into an unaligned
  // buffer several times slower.
  static constexpr std::size_t kAlign = 64;
  struct AlignedDelete {
    void operator()(std::uint8_t* p) const { ::operator delete[](p, std::align_val_t{kAlign}); }
  };
  std::unique_ptr<std::uint8_t[], AlignedDelete> block_;
  std::size_t capacity_ = 0;
  const std::uint8_t* data_ = nullptr;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::int64_t base_ = 0;  // offset of data_[0] in the file
  std::int64_t fail_at_ = -1;
  std::atomic<std::uint64_t>* meter_ = nullptr;
};

}  // namespace yot
