#include "platform/out_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/failure.h"
#include "platform/os_error.h"

namespace yot {
namespace {

std::string directory_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool is_special(mode_t mode) { return S_ISCHR(mode) || S_ISFIFO(mode) || S_ISSOCK(mode) || S_ISBLK(mode); }

std::string base_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

OutStream::~OutStream() {
  if (open_) discard();
}

bool OutStream::create(const std::string& path, bool follow_link, std::size_t buffer_size) {
  if (open_) discard();
  reset();
  path_ = target_ = path;
  if (path.empty()) return fail(ENOENT);
  if (path.find('\0') != std::string::npos) return fail(EINVAL);
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return fail(EISDIR);
    // A link to a device or pipe (/dev/stdout) is written through; a link to
    // a file or to nothing is replaced, or followed when asked.
    struct stat target {};
    const bool link = S_ISLNK(st.st_mode);
    const bool resolves = link && ::stat(path.c_str(), &target) == 0;
    if (resolves && is_special(target.st_mode)) {
      st = target;
    } else if (link && follow_link) {
      std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
      if (real == nullptr) return fail(errno);
      if (S_ISDIR(target.st_mode)) return fail(EISDIR);
      target_ = real.get();
    }
    direct_ = is_special(st.st_mode);
  }
  if (direct_) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  } else {
    std::string name = base_of(target_);
    if (name.empty()) return fail(EISDIR);
    std::string tmpl = directory_of(target_) + "/." + name + ".yot-XXXXXX";
    std::vector<char> t(tmpl.begin(), tmpl.end());
    t.push_back('\0');
    fd_ = ::mkstemp(t.data());
    if (fd_ >= 0) {
      temp_path_ = t.data();
      // mkstemp makes the file 0600; give it the mode an ordinary create would.
      set_mode(0666);
    }
  }
  if (fd_ < 0) return fail(errno);
  open_ = true;
  buffer_.assign(buffer_size == 0 ? 1 : buffer_size, 0);
  return true;
}

void OutStream::create_descriptor(int fd, const std::string& name, std::size_t buffer_size) {
  if (open_) discard();
  reset();
  path_ = target_ = name;
  fd_ = fd;
  direct_ = borrowed_ = true;
  open_ = true;
  buffer_.assign(buffer_size == 0 ? 1 : buffer_size, 0);
}

void OutStream::set_mode(unsigned mode) {
  if (fd_ < 0 || direct_) return;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd_, static_cast<mode_t>(mode & 0777) & ~mask);
}

void OutStream::create_memory(std::string* sink, std::size_t buffer_size) {
  if (open_) discard();
  reset();
  sink_ = sink;
  open_ = true;
  path_ = "(memory)";
  buffer_.assign(buffer_size == 0 ? 1 : buffer_size, 0);
}

void OutStream::create_memory(std::function<void(std::string&&)> done, std::size_t buffer_size) {
  create_memory(static_cast<std::string*>(nullptr), buffer_size);
  sink_ = &memory_;  // collected in memory_ itself, handed over at commit
  done_ = std::move(done);
}

void OutStream::reset() {
  fd_ = -1;
  open_ = false;
  error_ = false;
  os_error_ = 0;
  direct_ = borrowed_ = false;
  path_.clear();
  target_.clear();
  temp_path_.clear();
  sink_ = nullptr;
  done_ = nullptr;
  memory_.clear();
  fill_ = 0;
}

void OutStream::write(const std::uint8_t* p, std::size_t n) {
  if (n >= buffer_.size()) {
    flush();
    if (sink_ || fd_ < 0) {
      memory_.append(reinterpret_cast<const char*>(p), n);
      return;
    }
    write_all(p, n);
    return;
  }
  if (fill_ + n > buffer_.size()) flush();
  std::memcpy(buffer_.data() + fill_, p, n);
  fill_ += n;
}

void OutStream::flush() {
  if (fill_ == 0) return;
  if (sink_) {
    memory_.append(reinterpret_cast<const char*>(buffer_.data()), fill_);
    fill_ = 0;
    return;
  }
  write_all(buffer_.data(), fill_);
  fill_ = 0;
}

void OutStream::write_all(const std::uint8_t* p, std::size_t n) {
  std::size_t done = 0;
  while (done < n && !error_ && fd_ >= 0) {
    ssize_t w = ::write(fd_, p + done, n - done);
    if (w > 0) {
      done += static_cast<std::size_t>(w);
    } else if (w < 0 && errno == EINTR) {
      continue;
    } else {
      error_ = true;
      os_error_ = w < 0 ? errno : ENOSPC;
    }
  }
  // Nothing more can reach the file: the run ends here, not at its end (a
  // closed pipe would otherwise take the whole input first).
  if (error_)
    throw Failure{format_message("Fail to write output file", path_), 1, reason_line(path_, os_error_)};
}

bool OutStream::commit() {
  if (!open_) return !error_;
  flush();
  open_ = false;
  if (done_) {
    done_(std::move(memory_));
    memory_.clear();
    return true;
  }
  if (sink_) {
    *sink_ += memory_;
    memory_.clear();
    return true;
  }
  if (!borrowed_ && ::close(fd_) != 0) {
    error_ = true;
    os_error_ = errno;
  }
  fd_ = -1;
  if (direct_) return !error_;
  if (!error_ && ::rename(temp_path_.c_str(), target_.c_str()) != 0) {
    error_ = true;
    os_error_ = errno;
  }
  if (error_) ::unlink(temp_path_.c_str());
  return !error_;
}

void OutStream::discard() {
  if (!open_) return;
  open_ = false;
  fill_ = 0;
  if (done_) {
    memory_.clear();
    return;
  }
  if (sink_) {
    // Tests see what a failed run had written so far.
    *sink_ += memory_;
    memory_.clear();
    return;
  }
  if (!borrowed_) ::close(fd_);
  fd_ = -1;
  if (!direct_) ::unlink(temp_path_.c_str());
}

bool is_special_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && is_special(st.st_mode);
}

}  // namespace yot
