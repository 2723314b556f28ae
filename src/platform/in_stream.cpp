#include "platform/in_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/os_error.h"

namespace yot {

InStream::~InStream() { close(); }

bool InStream::open(const std::string& path, bool text, std::size_t buffer_size) {
  close();
  os_error_ = 0;
  // Only a regular file can be read again from its start, as classification
  // and conversion both do: a pipe would be drained by the first, a device
  // may never end. Opened without blocking, so that a FIFO is refused at once.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    os_error_ = errno;
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    os_error_ = S_ISDIR(st.st_mode) ? EISDIR : kNotRegularFile;
    ::close(fd);
    return false;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  open_descriptor(fd, text, buffer_size);
  return true;
}

void InStream::open_descriptor(int fd, bool text, std::size_t buffer_size) {
  close();
  fd_ = fd;
  // A small file needs no large buffer (nor the time to clear one).
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0) {
    const auto room = (static_cast<std::size_t>(st.st_size) + 4096) & ~std::size_t{4095};
    buffer_size = std::min(buffer_size, room);
  }
  start(false, text, buffer_size);
}

void InStream::start(bool memory, bool text, std::size_t buffer_size) {
  open_ = true;
  memory_ = memory;
  text_ = text;
  error_ = false;
  os_error_ = 0;
  capacity_ = buffer_size == 0 ? 1 : buffer_size;
  block_.reset(static_cast<std::uint8_t*>(::operator new[](capacity_, std::align_val_t{kAlign})));
  std::fill_n(block_.get(), capacity_, std::uint8_t{0});
  data_ = block_.get();
  pos_ = end_ = 0;
  base_ = 0;
}

void InStream::open_memory(std::string data, bool text, std::size_t buffer_size, std::int64_t fail_at) {
  close();
  fail_at_ = fail_at;
  if (fail_at >= 0 && static_cast<std::size_t>(fail_at) < data.size()) data.resize(fail_at);
  memory_data_ = std::move(data);
  // A memory stream still serves its bytes through a window of buffer_size,
  // so that tests exercise the same refill and seek paths as files do.
  start(true, text, buffer_size);
}

void InStream::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  open_ = false;
  pos_ = end_ = 0;
  base_ = 0;
}

bool InStream::refill() {
  if (!open_ || error_) return false;
  base_ += static_cast<std::int64_t>(end_);
  pos_ = end_ = 0;
  if (memory_) {
    if (base_ >= static_cast<std::int64_t>(memory_data_.size())) {
      if (fail_at_ >= 0) {
        error_ = true;
        os_error_ = EIO;
      }
      return false;
    }
    std::size_t n = std::min(capacity_, memory_data_.size() - static_cast<std::size_t>(base_));
    std::copy_n(memory_data_.data() + base_, n, block_.get());
    end_ = n;
    return true;
  }
  // Every read says where: streams that share a descriptor never move each other.
  for (;;) {
    ssize_t n = ::pread(fd_, block_.get(), capacity_, base_);
    if (n > 0) {
      end_ = static_cast<std::size_t>(n);
      if (meter_ != nullptr) meter_->store(static_cast<std::uint64_t>(base_) + end_, std::memory_order_relaxed);
      return true;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    error_ = true;
    os_error_ = errno;
    return false;
  }
}

std::size_t InStream::read_line(std::uint8_t* line, std::size_t limit) {
  std::size_t n = 0;
  bool done = false;
  while (n < limit && !done) {
    if (pos_ == end_ && !refill()) break;
    const std::uint8_t* p = data_ + pos_;
    std::size_t avail = end_ - pos_;
    // Fast path: the rest of the line lies in the buffer with nothing to drop.
    std::size_t span = std::min(avail, limit - n);
    const void* lf = std::memchr(p, 0x0A, span);
    std::size_t take = lf ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(lf) - p) + 1 : span;
    bool plain = !text_ || !std::memchr(p, 0x1A, take);
    const void* cr = plain && text_ ? std::memchr(p, 0x0D, take) : nullptr;
    if (plain && !cr) {
      std::memcpy(line + n, p, take);
      n += take;
      pos_ += take;
      if (lf) done = true;
      continue;
    }
    if (plain && lf && cr == static_cast<const std::uint8_t*>(lf) - 1) {
      // The usual CR LF: the CR is dropped, the line feed kept.
      std::memcpy(line + n, p, take - 2);
      n += take - 2;
      line[n++] = 0x0A;
      pos_ += take;
      done = true;
      continue;
    }
    std::size_t i = 0;
    while (i < avail && n < limit) {
      std::uint8_t b = p[i];
      if (text_ && b == 0x0D) {
        ++i;
        continue;
      }
      if (text_ && b == 0x1A) {  // the input ends here, for this read and every later one
        done = true;
        break;
      }
      line[n++] = b;
      ++i;
      if (b == 0x0A) {
        done = true;
        break;
      }
    }
    pos_ += i;
  }
  if (n > 0) line[n] = 0;
  return n;
}

bool InStream::seek_far(std::int64_t position) {
  if (!open_ || position < 0) return false;
  if (memory_ && position > static_cast<std::int64_t>(memory_data_.size())) return false;
  base_ = position;
  pos_ = end_ = 0;
  return true;
}

}  // namespace yot
