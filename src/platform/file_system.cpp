/*
 * Serves files from disk or from memory behind one interface, and turns an input that can be read
 * only once into one that can be opened repeatedly. For such an input, spool_input drains the
 * source into a temporary file and hands its descriptor to a SpooledInput, which answers opens of
 * that one name and forwards other requests to the file system it was made from. Questions about
 * whether two names mean the same file are settled on disk by device and inode, in memory by the
 * name alone.
 */
#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace yot {
namespace {

// Inode numbers are unique only within one device, so both fields must match. Links and different
// spellings of a path then compare equal.
bool same_identity(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string temporary_directory() {
  const char* env = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset; used as it is, it would put the file in the root directory.
  return env != nullptr && *env != '\0' ? env : "/tmp";
}

// An unnamed file in `dir`, gone with its last descriptor.
int unnamed_temporary_file(const std::string& dir, SpoolFailure& failure) {
#ifdef O_TMPFILE
  // The folder's file system may refuse O_TMPFILE even where the flag is defined, so any failure
  // here falls through to a named file that is unlinked at once.
  const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
#endif
  std::string tmpl = dir + "/.yot-input-XXXXXX";
  // mkostemp writes the chosen name over the X's, so it needs a writable, terminated array.
  std::vector<char> t(tmpl.begin(), tmpl.end());
  t.push_back('\0');
  const int named = ::mkostemp(t.data(), O_CLOEXEC);
  if (named < 0) {
    failure = {dir, errno, false};
    return -1;
  }
  ::unlink(t.data());
  return named;
}

// Copies everything `from` gives into `to`; false with `failure` set when a
// read or a write fails.
bool copy_all(int from, int to, const std::string& from_name, const std::string& to_name,
              SpoolFailure& failure) {
  std::vector<char> block(1 << 16);
  for (;;) {
    const ssize_t n = ::read(from, block.data(), block.size());
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      failure = {from_name, errno, true};
      return false;
    }
    // A write may take less than it was given: if 40000 of 65536 bytes go out, the next round
    // writes the remaining 25536 from offset 40000.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(to, block.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        // A write that returns 0 sets no errno, so it is reported as a full disk instead of being
        // retried forever.
        failure = {to_name, w < 0 ? errno : ENOSPC, false};
        return false;
      }
      done += w;
    }
  }
}

// The copy of an input that is read once, served under the input's name.
class SpooledInput final : public FileSystem {
 public:
  // Takes ownership of `fd`, but only refers to `base`, which must outlive this object.
  SpooledInput(FileSystem& base, std::string name, int fd) : base_(base), name_(std::move(name)), fd_(fd) {}
  ~SpooledInput() override { ::close(fd_); }

  bool open_in(const std::string& path, bool text, InStream& in, std::size_t buffer) override {
    if (path != name_) return base_.open_in(path, text, in, buffer);
    // The stream closes the descriptor it is given, so each open gets a duplicate. Duplicates
    // share one file offset, left at the end by the copying; this does no harm because InStream
    // reads with explicit offsets.
    const int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return false;
    in.open_descriptor(fd, text, buffer);
    return true;
  }
  bool create_out(const std::string& path, OutStream& out, OutName how) override {
    return base_.create_out(path, out, how);
  }
  bool exists(const std::string& path) override { return base_.exists(path); }
  bool same_file(const std::string& a, const std::string& b) override { return base_.same_file(a, b); }
  bool is_stdout(const std::string& path) override { return base_.is_stdout(path); }
  bool is_special(const std::string& path) override { return base_.is_special(path); }
  bool is_stdin(const std::string& path) override { return base_.is_stdin(path); }
  std::unique_ptr<FileSystem> spool_input(const std::string&, SpoolFailure&) override { return nullptr; }

 private:
  FileSystem& base_;
  std::string name_;
  int fd_;
};

}  // namespace

bool FileSystem::open_in(const std::string& path, bool text, InStream& in, std::size_t buffer) {
  return in.open(path, text, buffer);
}

bool FileSystem::create_out(const std::string& path, OutStream& out, OutName how) {
  // A derived name that happens to lead to standard output is not redirected there; only "-" or a
  // typed name is.
  if (path == kStandardStream || (how == OutName::kTyped && is_stdout(path))) {
    out.create_descriptor(STDOUT_FILENO, path);
    return true;
  }
  return out.create(path, how == OutName::kTyped);
}

bool FileSystem::exists(const std::string& path) {
  struct stat st {};
  return path != kStandardStream && ::stat(path.c_str(), &st) == 0;
}

bool FileSystem::same_file(const std::string& a, const std::string& b) {
  // "-" as the input is the file open on descriptor 0 (a regular file only:
  // a terminal or /dev/null may well be both), as the output the one on 1.
  struct stat sa {
  }, sb{};
  const bool in = a == kStandardStream ? ::fstat(STDIN_FILENO, &sa) == 0 && S_ISREG(sa.st_mode)
                                       : ::stat(a.c_str(), &sa) == 0;
  const bool out = b == kStandardStream ? ::fstat(STDOUT_FILENO, &sb) == 0 : ::stat(b.c_str(), &sb) == 0;
  // An output that does not exist yet gives false, since its stat fails.
  return in && out && same_identity(sa, sb);
}

bool FileSystem::is_stdout(const std::string& path) {
  if (path == kStandardStream) return true;
  struct stat named {
  }, out{};
  return ::stat(path.c_str(), &named) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 && same_identity(named, out);
}

bool FileSystem::is_special(const std::string& path) { return is_stdout(path) || is_special_file(path); }

bool FileSystem::is_stdin(const std::string& path) {
  if (path == kStandardStream) return true;
  struct stat named {
  }, in{};
  // A regular file redirected to standard input gives false under its own name: it can be reopened
  // by path.
  return ::stat(path.c_str(), &named) == 0 && (S_ISFIFO(named.st_mode) || S_ISSOCK(named.st_mode)) &&
         ::fstat(STDIN_FILENO, &in) == 0 && same_identity(named, in);
}

std::unique_ptr<FileSystem> FileSystem::spool_input(const std::string& path, SpoolFailure& failure) {
  int from = STDIN_FILENO;
  if (path != kStandardStream) {
    struct stat st {};
    // A path that is missing or no FIFO returns null with `failure` untouched, which tells it
    // apart from a failed copy.
    if (::stat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) return nullptr;
    // Waits for a writer, as every reader of a FIFO does.
    from = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) {
      failure = {path, errno, false};
      return nullptr;
    }
  }
  const std::string dir = temporary_directory();
  const int copy = unnamed_temporary_file(dir, failure);
  const bool copied = copy >= 0 && copy_all(from, copy, path, dir, failure);
  // Descriptor 0 was not opened here and stays open; a FIFO's descriptor is released whether or
  // not the copy succeeded.
  if (from != STDIN_FILENO) ::close(from);
  if (!copied) {
    if (copy >= 0) ::close(copy);
    return nullptr;
  }
  return std::make_unique<SpooledInput>(*this, path, copy);
}

FileSystem& FileSystem::real() {
  static FileSystem fs;
  return fs;
}

bool MemoryFileSystem::open_in(const std::string& path, bool text, InStream& in, std::size_t buffer) {
  const bool standard = path == kStandardStream;
  auto it = files.find(path);
  // Standard input opens even when empty; a named file needs an entry.
  if (!standard && it == files.end()) return false;
  auto fail = read_error_at.find(path);
  in.open_memory(standard ? standard_input : it->second, text, in_buffer != 0 ? in_buffer : buffer,
                 fail == read_error_at.end() ? -1 : fail->second);
  return true;
}

bool MemoryFileSystem::create_out(const std::string& path, OutStream& out, OutName) {
  if (path == kStandardStream) {
    out.create_memory(&standard_output);
    return true;
  }
  // The entry in `files` is set when the stream calls this function, replacing earlier contents.
  // It captures `this`, so the file system must outlive the stream's use of it.
  out.create_memory([this, path](std::string&& data) { files[path] = std::move(data); });
  return true;
}

}  // namespace yot
