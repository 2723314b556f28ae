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
#include "platform/temp_files.h"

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
  if (open_ || finished_) discard();
}

OutStream::OutStream(OutStream&& other) noexcept
    : fd_(other.fd_),
      open_(other.open_),
      finished_(other.finished_),
      unnamed_(other.unnamed_),
      mode_(other.mode_),
      replaced_(other.replaced_),
      error_(other.error_),
      os_error_(other.os_error_),
      direct_(other.direct_),
      borrowed_(other.borrowed_),
      held_fd_(other.held_fd_),
      path_(std::move(other.path_)),
      target_(std::move(other.target_)),
      temp_path_(std::move(other.temp_path_)),
      sink_(other.sink_ == &other.memory_ ? &memory_ : other.sink_),
      done_(std::move(other.done_)),
      memory_(std::move(other.memory_)),
      buffer_(std::move(other.buffer_)),
      fill_(other.fill_) {
  other.reset();
}

bool OutStream::create(const std::string& path, bool follow_link, std::size_t buffer_size) {
  if (open_ || finished_) discard();
  reset();
  path_ = target_ = path;
  if (path.empty()) return fail(ENOENT);
  if (path.find('\0') != std::string::npos) return fail(EINVAL);
  struct stat st {};
  const bool exists = ::lstat(path.c_str(), &st) == 0;
  // A name that no file could take (too long, in no folder) fails now, not when it is put in place.
  if (!exists && errno != ENOENT) return fail(errno);
  if (exists) {
    if (S_ISDIR(st.st_mode)) return fail(EISDIR);
    // A typed name: a link to a device or pipe (/dev/stdout) is written
    // through, a link to a file is followed. A name of the program's own is
    // a new regular file: a link there is replaced, never followed, and a
    // device, pipe or socket there is refused.
    struct stat target {};
    const bool link = S_ISLNK(st.st_mode);
    const bool resolves = link && ::stat(path.c_str(), &target) == 0;
    if (!follow_link && is_special(st.st_mode)) return fail(kNotRegularFile);
    if (follow_link && resolves && is_special(target.st_mode)) {
      st = target;
    } else if (link && follow_link) {
      std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
      if (real == nullptr) return fail(errno);
      if (S_ISDIR(target.st_mode)) return fail(EISDIR);
      target_ = real.get();
      st = target;
    }
    direct_ = is_special(st.st_mode);
    // A file that is replaced keeps its rights: one that may not be written is refused.
    if (S_ISREG(st.st_mode)) {
      if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) return fail(errno);
      replaced_ = st;
    }
  }
  if (direct_) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) return fail(errno);
  } else {
    if (base_of(target_).empty()) return fail(EISDIR);
    if (!open_temporary(directory_of(target_))) return fail(errno);
  }
  open_ = true;
  buffer_.clear();
  buffer_.resize(buffer_size == 0 ? 1 : buffer_size);
  return true;
}

// Unnamed (O_TMPFILE) where the file system takes it and /proc lets the
// file be linked into place later; otherwise a short named file, whose name
// never makes a legal output name too long.
bool OutStream::open_temporary(const std::string& dir) {
#ifdef O_TMPFILE
  fd_ = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd_ >= 0) {
    const std::string proc = "/proc/self/fd/" + std::to_string(fd_);
    if (::access(proc.c_str(), F_OK) == 0) {
      unnamed_ = true;
      return true;
    }
    ::close(fd_);
  }
#endif
  std::string tmpl = dir + "/.yot-XXXXXX";
  std::vector<char> t(tmpl.begin(), tmpl.end());
  t.push_back('\0');
  fd_ = ::mkstemp(t.data());
  if (fd_ < 0) return false;
  temp_path_ = t.data();
  register_temporary(temp_path_.c_str());
  return true;
}

void OutStream::create_descriptor(int fd, const std::string& name, std::size_t buffer_size) {
  if (open_) discard();
  reset();
  path_ = target_ = name;
  fd_ = fd;
  direct_ = borrowed_ = true;
  open_ = true;
  buffer_.clear();
  buffer_.resize(buffer_size == 0 ? 1 : buffer_size);
}

bool OutStream::hold() {
  if (sink_ && !done_) {
    std::string* const sink = sink_;
    sink_ = &memory_;
    done_ = [sink](std::string&& data) { *sink += data; };
    return true;
  }
  if (!direct_ || held_fd_ >= 0) return true;
  const int fd = unnamed_temporary_file(temporary_directory());
  if (fd < 0) return fail(errno);
  held_fd_ = fd_;
  fd_ = fd;
  return true;
}

// The held bytes, copied to the special file.
bool OutStream::release_held() {
  if (::lseek(fd_, 0, SEEK_SET) != 0) return fail(errno);
  bool in_reading = false;
  const int error = copy_descriptor(fd_, held_fd_, in_reading);
  return error == 0 || fail(error);
}

void OutStream::set_mode(unsigned mode) { mode_ = static_cast<mode_t>(mode & 0777); }

void OutStream::create_memory(std::string* sink, std::size_t buffer_size) {
  if (open_) discard();
  reset();
  sink_ = sink;
  open_ = true;
  path_ = "(memory)";
  buffer_.clear();
  buffer_.resize(buffer_size == 0 ? 1 : buffer_size);
}

void OutStream::create_memory(std::function<void(std::string&&)> done, std::size_t buffer_size) {
  create_memory(static_cast<std::string*>(nullptr), buffer_size);
  sink_ = &memory_;  // collected in memory_ itself, handed over at commit
  done_ = std::move(done);
}

void OutStream::reset() {
  fd_ = held_fd_ = -1;
  open_ = finished_ = unnamed_ = false;
  mode_.reset();
  replaced_.reset();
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

bool OutStream::finish() {
  if (!open_) return !error_;
  flush();
  open_ = false;
  finished_ = true;
  // A finished section of a set waits without its buffer.
  decltype(buffer_)().swap(buffer_);
  if (sink_ || done_ || direct_) return !error_;
  // The rights of the file it replaces, or those that were asked for, or
  // those of an ordinary create.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const mode_t mode = mode_ ? *mode_ & ~mask : replaced_ ? replaced_->st_mode & 0777 : 0666 & ~mask;
  // Where the process may not give the file away, or set its bits, it keeps its own.
  if (replaced_ && ::fchown(fd_, replaced_->st_uid, replaced_->st_gid) != 0) errno = 0;
  if (::fchmod(fd_, mode) != 0) errno = 0;
  return !error_;
}

bool OutStream::publish() {
  if (!finished_) return !error_;
  finished_ = false;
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
  if (direct_) {
    if (held_fd_ >= 0) {
      if (!error_ && !release_held()) error_ = true;
      ::close(fd_);
      fd_ = held_fd_;
      held_fd_ = -1;
    }
    if (!borrowed_ && ::close(fd_) != 0) {
      error_ = true;
      os_error_ = errno;
    }
    fd_ = -1;
    return !error_;
  }
  if (!error_) {
    if (unnamed_) {
      if (!link_into_place()) {
        error_ = true;
        os_error_ = errno;
      }
    } else if (::rename(temp_path_.c_str(), target_.c_str()) != 0) {
      error_ = true;
      os_error_ = errno;
    }
  }
  if (::close(fd_) != 0 && !error_) {
    error_ = true;
    os_error_ = errno;
  }
  fd_ = -1;
  if (!temp_path_.empty()) {
    if (error_) ::unlink(temp_path_.c_str());
    unregister_temporary(temp_path_.c_str());
  }
  return !error_;
}

// An unnamed file takes the target's name at once when it is free; otherwise
// it gets a short name beside it, which is then renamed over it.
bool OutStream::link_into_place() {
  const std::string proc = "/proc/self/fd/" + std::to_string(fd_);
  if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno != EEXIST) return false;
  const std::string dir = directory_of(target_);
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    const std::string name = dir + "/.yot-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    if (!register_temporary(name.c_str())) return false;
    if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      const int error = errno;
      unregister_temporary(name.c_str());
      if (error == EEXIST) continue;
      errno = error;
      return false;
    }
    const bool placed = ::rename(name.c_str(), target_.c_str()) == 0;
    const int error = errno;
    if (!placed) ::unlink(name.c_str());
    unregister_temporary(name.c_str());
    errno = error;
    return placed;
  }
  errno = EEXIST;
  return false;
}

void OutStream::discard() {
  if (!open_ && !finished_) return;
  open_ = finished_ = false;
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
  if (held_fd_ >= 0) {
    ::close(fd_);
    fd_ = held_fd_;
    held_fd_ = -1;
  }
  if (!borrowed_) ::close(fd_);
  fd_ = -1;
  if (!temp_path_.empty()) {
    ::unlink(temp_path_.c_str());
    unregister_temporary(temp_path_.c_str());
  }
}

bool is_special_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && is_special(st.st_mode);
}

}  // namespace yot
