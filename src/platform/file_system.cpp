/*
 * Implements the real file system over POSIX calls and the in-memory one over maps of names,
 * together with two wrappers that serve a single extra input. A wrapper answers for its one name,
 * from a temporary file's descriptor or from a string, and passes the operations it overrides on
 * to its base for other names. The real spool_input and both kinds of serve_made build their
 * result as such a wrapper. It holds a reference to its base, so the base must outlive it. Pieces
 * are read through the virtual open_in, so a piece may itself name an input that a wrapper serves.
 */
#include "platform/file_system.h"

#include <fcntl.h>
#include <dirent.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/temp_files.h"

namespace yot {
namespace {

// Inode numbers are unique only within one device, so both numbers have to match.
bool same_identity(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The copy of an input that is read once, served under the input's name.
class SpooledInput final : public ForwardingFileSystem {
 public:
  // Takes over `fd`, which the destructor closes, so the caller must not close it after this.
  // `made` is what is_made answers for the served name: true for an input built from pieces, false
  // for a plain copy.
  SpooledInput(FileSystem& base, std::string name, int fd, bool made = false)
      : ForwardingFileSystem(base), name_(std::move(name)), fd_(fd), made_(made) {}
  ~SpooledInput() override { ::close(fd_); }

  bool open_in(const std::string& path, bool text, InStream& in, std::size_t buffer) override {
    if (path != name_) return base_.open_in(path, text, in, buffer);
    // The stream closes the descriptor it is given, so it gets a duplicate and `fd_` stays open
    // for later opens. Duplicates share one file offset, but InStream reads with pread at its own
    // position, so several streams can read the copy at once, and it does not matter that writing
    // left the offset at the end.
    const int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return false;
    // The inherited `meter` of this object is a separate field from the base's, so the one set on
    // the base is passed on.
    in.set_meter(base_.meter);
    in.open_descriptor(fd, text, buffer);
    return true;
  }
  unsigned input_mode(const std::string& path) override {
    return path == name_ ? 0644 : base_.input_mode(path);
  }
  std::optional<std::uint64_t> input_size(const std::string& path) override {
    struct stat st {};
    if (path != name_) return base_.input_size(path);
    if (::fstat(fd_, &st) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
  }
  // The served input is already a copy that can be read again, so it needs no second one.
  std::unique_ptr<FileSystem> spool_input(const std::string&, SpoolFailure&) override { return nullptr; }
  // The served name counts as a file here, even if the base has a folder of that name.
  bool is_folder(const std::string& path) override { return path != name_ && base_.is_folder(path); }
  bool is_made(const std::string& path) override { return path == name_ ? made_ : base_.is_made(path); }
  bool list_folder(const std::string& path, std::vector<FolderEntry>& entries, int& error) override {
    if (path == name_) {
      error = ENOTDIR;
      return false;
    }
    return base_.list_folder(path, entries, error);
  }

 private:
  std::string name_;
  int fd_;
  bool made_;
};

// An input made in memory, served under its name over a memory file system.
class MadeInMemory final : public MemoryFileSystem {
 public:
  MadeInMemory(MemoryFileSystem& base, std::string name, std::string bytes)
      : base_(base), name_(std::move(name)), bytes_(std::move(bytes)) {}
  bool open_in(const std::string& path, bool text, InStream& in, std::size_t buffer) override {
    if (path != name_) return base_.open_in(path, text, in, buffer);
    // The stream receives its own copy of the bytes. A nonzero `in_buffer` on the base wins over
    // the caller's size, as it does for the files of the base.
    in.open_memory(bytes_, text, base_.in_buffer != 0 ? base_.in_buffer : buffer);
    return true;
  }
  bool create_out(const std::string& path, OutStream& out, OutName how) override {
    return base_.create_out(path, out, how);
  }
  bool exists(const std::string& path) override { return path == name_ || base_.exists(path); }
  bool same_file(const std::string& a, const std::string& b) override { return base_.same_file(a, b); }
  unsigned input_mode(const std::string& path) override { return path == name_ ? 0644 : base_.input_mode(path); }
  std::optional<std::uint64_t> input_size(const std::string& path) override {
    return path == name_ ? std::optional<std::uint64_t>(bytes_.size()) : base_.input_size(path);
  }
  bool remove_old_section(const std::string& path, const SectionTest& test) override {
    return base_.remove_old_section(path, test);
  }
  bool is_folder(const std::string& path) override { return base_.is_folder(path); }
  bool is_made(const std::string& path) override { return path == name_ || base_.is_made(path); }
  // The pieces are read from this input; the new one is served over the same memory.
  std::unique_ptr<FileSystem> serve_made(const std::string& name, const std::vector<MadePiece>& pieces,
                                         SpoolFailure& failure) override {
    // Reading goes through this object, so a piece may come from the input made earlier. The
    // result is built over `base_` instead, so it does not depend on this object's lifetime, and
    // it serves the new name but not the earlier one.
    std::string bytes;
    if (!gather_into(*this, pieces, bytes, failure)) return nullptr;
    return std::make_unique<MadeInMemory>(base_, name, std::move(bytes));
  }

 private:
  // The named files live in this object's maps, not in those the wrapper inherits, which is why
  // the overrides above go through it.
  MemoryFileSystem& base_;
  std::string name_;
  std::string bytes_;
};

// Appends the bytes of each piece to `put`; 0, or the errno of the read that failed (`failed` its file).
template <typename Put>
int gather(FileSystem& fs, const std::vector<MadePiece>& pieces, Put put, std::string& failed) {
  // Pieces are handled in order, and `put` must leave its reason in errno when it returns false.
  for (const MadePiece& piece : pieces) {
    if (piece.file.empty()) {
      if (!put(reinterpret_cast<const std::uint8_t*>(piece.bytes.data()), piece.bytes.size())) return errno;
      continue;
    }
    // Set before the open, so that a failed open, seek or read can be reported under this name.
    failed = piece.file;
    InStream in;
    if (!fs.open_in(piece.file, false, in) || !in.seek(piece.from)) return in.os_error() != 0 ? in.os_error() : EIO;
    // Each turn takes what the stream has buffered, cut to what the piece still needs. For the
    // bytes [100, 250) and a buffer of 64 the turns take 64, 64 and 22 bytes. An empty range
    // copies nothing, though its file must still open.
    for (std::int64_t left = piece.to - piece.from; left > 0;) {
      std::size_t n = 0;
      const std::uint8_t* p = in.peek(n);
      // No bytes while some are still wanted means a read error or a file that ends before `to`;
      // the latter sets no error of its own and is reported as EIO.
      if (n == 0) return in.os_error() != 0 ? in.os_error() : EIO;
      n = static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(n)));
      if (!put(p, n)) return errno;
      // Comes after `put`, because `p` points into the stream's buffer.
      in.skip(n);
      left -= static_cast<std::int64_t>(n);
    }
    // Cleared so that a later failure on literal bytes is not put down to this file.
    failed.clear();
  }
  return 0;
}

}  // namespace

std::unique_ptr<FileSystem> FileSystem::serve_made(const std::string& name, const std::vector<MadePiece>& pieces,
                                                   SpoolFailure& failure) {
  const std::string dir = temporary_directory();
  const int fd = unnamed_temporary_file(dir);
  if (fd < 0) {
    failure = {dir, errno, false};
    return nullptr;
  }
  auto put = [fd](const std::uint8_t* p, std::size_t n) {
    // write may take only part of the bytes: if 6 of 10 go out, the next turn writes the other 4
    // from where it stopped. A call interrupted by a signal is repeated.
    while (n > 0) {
      const ssize_t w = ::write(fd, p, n);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      p += w;
      n -= static_cast<std::size_t>(w);
    }
    return true;
  };
  std::string failed;
  if (const int error = gather(*this, pieces, put, failed); error != 0) {
    // An empty `failed` means that no input file was being handled, so the temporary folder is
    // named instead.
    failure = {failed.empty() ? dir : failed, error, !failed.empty()};
    ::close(fd);
    return nullptr;
  }
  // The wrapper owns `fd` from here on, so this path does not close it.
  return std::make_unique<SpooledInput>(*this, name, fd, true);
}

bool FileSystem::list_folder(const std::string& path, std::vector<FolderEntry>& entries, int& error) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) {
    error = errno;
    return false;
  }
  entries.clear();
  for (;;) {
    // Reset on every turn, since the lstat and stat calls below may leave a value behind that
    // would look like a readdir error.
    errno = 0;  // readdir says an error only through errno
    const dirent* e = ::readdir(dir);
    if (e == nullptr) break;
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string full = path + "/" + name;
    struct stat st {};
    // An entry that vanished since readdir returned it is left out and does not fail the listing.
    if (::lstat(full.c_str(), &st) != 0) continue;
    FolderEntry entry{name, EntryKind::kFile};
    if (S_ISDIR(st.st_mode)) {
      entry.kind = EntryKind::kFolder;
    } else if (S_ISLNK(st.st_mode)) {
      // lstat described the link itself; stat describes what it points to. A link to a folder
      // becomes kFolderLink and one to a device, pipe or socket kSpecial, while a link to a
      // regular file, or one whose target cannot be reached, stays kFile.
      struct stat target {};
      if (::stat(full.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) entry.kind = EntryKind::kFolderLink;
      else if (::stat(full.c_str(), &target) == 0 && !S_ISREG(target.st_mode)) entry.kind = EntryKind::kSpecial;
    } else if (!S_ISREG(st.st_mode)) {
      entry.kind = EntryKind::kSpecial;
    }
    entries.push_back(std::move(entry));
  }
  // Saved before closedir, which may change errno. It is 0 when the loop ended at the end of the
  // folder.
  error = errno;
  ::closedir(dir);
  // readdir gives no particular order, so sorting makes the result repeatable. After a read error
  // the entries found so far are still in the list, though the result is false.
  std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return error == 0;
}

bool FileSystem::make_folders(const std::string& path, int& error) {
  std::string at;
  std::size_t from = 0;
  // Each turn makes one longer prefix: "a/b" gives "a", then "a/b", after which `from` is 4, past
  // the size of 3, and the loop ends. The leading slash of an absolute path gives an empty prefix,
  // which is skipped.
  while (from <= path.size()) {
    const std::size_t slash = path.find('/', from);
    at = path.substr(0, slash == std::string::npos ? path.size() : slash);
    from = slash == std::string::npos ? path.size() + 1 : slash + 1;
    if (at.empty() || at == "." || at == "..") continue;
    // EEXIST is accepted because the upper folders usually exist, and another process may make one
    // at the same moment.
    if (::mkdir(at.c_str(), 0777) != 0 && errno != EEXIST) {
      error = errno;
      return false;
    }
  }
  // EEXIST is also what mkdir says when a plain file has the name, so the end result is checked
  // here.
  if (!is_folder(path)) {
    error = ENOTDIR;
    return false;
  }
  return true;
}


std::optional<std::int64_t> FileSystem::modified(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  // Widened before multiplying, so the product is computed in 64 bits. A time of 2 s and 5 ns
  // gives 2000000005.
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

std::string FileSystem::identity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  // The colon keeps the two numbers apart: device 1 with inode 23 gives "1:23", device 12 with
  // inode 3 gives "12:3".
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

bool MemoryFileSystem::is_folder(const std::string& path) {
  if (folders.count(path) != 0) return true;
  // The slash belongs to the search key: "a.txt" sorts before "a/", so a search for "a" alone
  // could stop at "a.txt" and miss "a/x". The first name not below "a/" starts with it exactly
  // when some file lies in that folder.
  const std::string prefix = path + "/";
  const auto it = files.lower_bound(prefix);
  return it != files.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

bool MemoryFileSystem::list_folder(const std::string& path, std::vector<FolderEntry>& entries, int& error) {
  // Looked up first, so a planned error is reported even for a folder that has no other entry
  // here.
  if (const auto it = folder_errors.find(path); it != folder_errors.end()) {
    error = it->second;
    return false;
  }
  if (!is_folder(path)) {
    error = ENOENT;
    return false;
  }
  const std::string prefix = path + "/";
  // The map merges names that occur more than once and yields them in byte order, as the real
  // listing does.
  std::map<std::string, EntryKind> found;
  auto add = [&](const std::string& name, bool file) {
    if (name.compare(0, prefix.size(), prefix) != 0 || name.size() == prefix.size()) return;
    const std::string rest = name.substr(prefix.size());
    const std::size_t slash = rest.find('/');
    if (slash != std::string::npos) {
      // A deeper name shows only its first part: when listing "d", the file "d/a/x" yields the
      // folder "a". The assignment overrides an earlier kind, whereas the emplace below keeps the
      // one already found.
      found[rest.substr(0, slash)] = EntryKind::kFolder;
    } else {
      found.emplace(rest, file ? (specials.count(name) ? EntryKind::kSpecial : EntryKind::kFile) : EntryKind::kFolder);
    }
  };
  for (const auto& [name, content] : files) add(name, true);
  for (const std::string& name : folders) add(name, false);
  // A special name need not have an entry in `files`, so these are added on their own.
  for (const std::string& name : specials) add(name, true);
  entries.clear();
  for (const auto& [name, kind] : found) entries.push_back({name, kind});
  return true;
}

bool MemoryFileSystem::make_folders(const std::string& path, int&) {
  folders.insert(path);
  return true;
}

bool FileSystem::is_folder(const std::string& path) {
  struct stat st {};
  // "-" means a standard stream here, even if a folder of that name exists.
  return path != kStandardStream && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool gather_into(FileSystem& fs, const std::vector<MadePiece>& pieces, std::string& bytes, SpoolFailure& failure) {
  std::string failed;
  auto put = [&bytes](const std::uint8_t* p, std::size_t n) {
    bytes.append(reinterpret_cast<const char*>(p), n);
    return true;
  };
  if (const int error = gather(fs, pieces, put, failed); error != 0) {
    // This `put` cannot report failure, so an error from gather comes from reading a piece. The
    // bytes appended before it remain in `bytes`.
    failure = {failed, error, true};
    return false;
  }
  return true;
}

std::unique_ptr<FileSystem> MemoryFileSystem::serve_made(const std::string& name, const std::vector<MadePiece>& pieces,
                                                         SpoolFailure& failure) {
  std::string bytes;
  if (!gather_into(*this, pieces, bytes, failure)) return nullptr;
  return std::make_unique<MadeInMemory>(*this, name, std::move(bytes));
}

bool FileSystem::open_in(const std::string& path, bool text, InStream& in, std::size_t buffer) {
  in.set_meter(meter);
  return in.open(path, text, buffer);
}

bool FileSystem::create_out(const std::string& path, OutStream& out, OutName how) {
  // A typed name of standard output, such as /dev/stdout, is written through descriptor 1 itself.
  // Opening it by name could give a separate file offset when output is redirected to a file. A
  // derived name gets no such check.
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

// Compares what the names lead to, not their spelling, so hard links and symbolic links to one
// file count as the same. If either side cannot be examined the answer is false.
bool FileSystem::same_file(const std::string& a, const std::string& b) {
  // "-" as the input is the file open on descriptor 0 (a regular file only:
  // a terminal or /dev/null may well be both), as the output the one on 1.
  struct stat sa {
  }, sb{};
  const bool in = a == kStandardStream ? ::fstat(STDIN_FILENO, &sa) == 0 && S_ISREG(sa.st_mode)
                                       : ::stat(a.c_str(), &sa) == 0;
  const bool out = b == kStandardStream ? ::fstat(STDOUT_FILENO, &sb) == 0 : ::stat(b.c_str(), &sb) == 0;
  return in && out && same_identity(sa, sb);
}

bool FileSystem::is_stdout(const std::string& path) {
  if (path == kStandardStream) return true;
  struct stat named {
  }, out{};
  return ::stat(path.c_str(), &named) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 && same_identity(named, out);
}

bool FileSystem::is_special(const std::string& path) { return is_stdout(path) || is_special_file(path); }

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);  // closing it lets the lock go
}

std::unique_ptr<FolderLock> FileSystem::lock_folder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // The folder part of the name: "a" gives ".", "/a" gives "/", and "d/a" gives "d".
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  // Blocks while another holder has the lock, and starts again when a signal interrupts the wait.
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  return std::make_unique<FolderLock>(fd);
}

bool FileSystem::remove_old_section(const std::string& path, const SectionTest& test) {
  struct stat st {};
  // lstat, so a symbolic link is refused and not followed to its target.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string head(test.head_bytes, '\0');
  const ssize_t n = ::read(fd, head.data(), head.size());
  ::close(fd);
  // The head is shorter than `head_bytes` for a short file and empty when the read fails, so
  // `test.holds` must cope with any length.
  head.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return test.holds(head) && ::unlink(path.c_str()) == 0;
}

bool MemoryFileSystem::remove_old_section(const std::string& path, const SectionTest& test) {
  const auto it = files.find(path);
  if (it == files.end() || !test.holds(it->second.substr(0, test.head_bytes))) return false;
  files.erase(it);
  return true;
}

std::optional<std::uint64_t> FileSystem::input_size(const std::string& path) {
  struct stat st {};
  // Only a regular file's st_size tells how many bytes a reader will get.
  if (path == kStandardStream || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

unsigned FileSystem::input_mode(const std::string& path) {
  struct stat st {};
  if (path == kStandardStream || ::stat(path.c_str(), &st) != 0) return 0644;
  // Drops the file type and the set-id and sticky bits: 0104755 becomes 0755.
  return st.st_mode & 0777;
}

bool FileSystem::is_stdin(const std::string& path) {
  if (path == kStandardStream) return true;
  struct stat named {
  }, in{};
  // Limited to pipes and sockets. A regular file redirected to standard input can be opened by its
  // name and read again, so it gives false here.
  return ::stat(path.c_str(), &named) == 0 && (S_ISFIFO(named.st_mode) || S_ISSOCK(named.st_mode)) &&
         ::fstat(STDIN_FILENO, &in) == 0 && same_identity(named, in);
}

std::unique_ptr<FileSystem> FileSystem::spool_input(const std::string& path, SpoolFailure& failure) {
  int from = STDIN_FILENO;
  if (path != kStandardStream) {
    struct stat st {};
    // Returns null with `failure` untouched, which is how a caller tells an input that needs no
    // copy from a copy that failed.
    if (::stat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) return nullptr;
    // Waits for a writer, as every reader of a FIFO does.
    from = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) {
      failure = {path, errno, false};
      return nullptr;
    }
  }
  const std::string dir = temporary_directory();
  const int copy = unnamed_temporary_file(dir);
  bool in_reading = false;
  const int error = copy < 0 ? errno : copy_descriptor(from, copy, in_reading);
  // The input is named only when reading it failed; if the temporary file could not be made or
  // written, its folder is named.
  if (error != 0) failure = {copy < 0 || !in_reading ? dir : path, error, in_reading};
  const bool copied = error == 0;
  // Standard input was not opened here and stays open.
  if (from != STDIN_FILENO) ::close(from);
  if (!copied) {
    if (copy >= 0) ::close(copy);
    return nullptr;
  }
  return std::make_unique<SpooledInput>(*this, path, copy);
}

FileSystem& FileSystem::real() {
  // Made on the first call and shared by all callers, so a `meter` set on it applies to all of
  // them.
  static FileSystem fs;
  return fs;
}

bool MemoryFileSystem::open_in(const std::string& path, bool text, InStream& in, std::size_t buffer) {
  const bool standard = path == kStandardStream;
  auto it = files.find(path);
  if (!standard && it == files.end()) return false;
  auto fail = read_error_at.find(path);
  auto times = read_error_opens.find(path);
  // Without a count, every open of the file fails at the offset. With a count of 2 the first two
  // opens fail there and the third reads normally, so each open uses up one.
  const bool fails = fail != read_error_at.end() && (times == read_error_opens.end() || times->second-- > 0);
  in.open_memory(standard ? standard_input : it->second, text, in_buffer != 0 ? in_buffer : buffer,
                 fails ? fail->second : -1);
  return true;
}

bool MemoryFileSystem::create_out(const std::string& path, OutStream& out, OutName) {
  if (path == kStandardStream) {
    out.create_memory(&standard_output);
    return true;
  }
  // The name gets its new content only when the stream hands over its data; until then an old
  // entry stays as it was. `path` is captured by value, as the stream may outlive the argument,
  // but this file system must outlive the stream.
  out.create_memory([this, path](std::string&& data) { files[path] = std::move(data); });
  return true;
}

}  // namespace yot
