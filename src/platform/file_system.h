// Where files come from: the real file system, or a set of named byte blocks
// in memory (tests and fuzzing run whole conversions without touching disk).
// The name "-" stands for standard input (read) and standard output (written).
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/in_stream.h"
#include "platform/out_stream.h"

namespace yot {

inline constexpr const char* kStandardStream = "-";

// How an output name came about: typed by the user (a symbolic link there
// is followed, a name of standard output writes to it) or derived by the
// program (a link there is replaced, never followed).
enum class OutName : std::uint8_t { kDerived, kTyped };

// Why an input that is read once could not be copied: the name that failed
// (the input, or the folder of temporary files), errno, and whether reading
// the input failed.
struct SpoolFailure {
  std::string name;
  int error = 0;
  bool in_reading = false;
};

// Runs that put a set of files in place in one folder do so one after the
// other: an advisory lock on the folder, held while this object lives.
class FolderLock {
 public:
  explicit FolderLock(int fd) : fd_(fd) {}
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_;
};

// What tells a later section of a set of ours by the first `head_bytes` bytes of its file.
struct SectionTest {
  std::size_t head_bytes = 0;
  bool (*holds)(const std::string& head) = nullptr;
};

// A piece of an input made from others: the bytes [from, to) of `file`, or,
// when `file` is empty, the bytes given.
struct MadePiece {
  std::string file;
  std::int64_t from = 0, to = 0;
  std::string bytes;
};

// An entry of a folder, as a walk sees it: a link to a folder is not followed.
enum class EntryKind : std::uint8_t { kFile, kFolder, kFolderLink, kSpecial };
struct FolderEntry {
  std::string name;
  EntryKind kind = EntryKind::kFile;
};

class FileSystem;

// The bytes of `pieces` appended to `bytes`, read from `fs`; false when a
// read fails (`failure` says which file and why).
bool gather_into(FileSystem& fs, const std::vector<MadePiece>& pieces, std::string& bytes, SpoolFailure& failure);

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual bool open_in(const std::string& path, bool text, InStream& in,
                       std::size_t buffer = InStream::kDefaultBuffer);
  virtual bool create_out(const std::string& path, OutStream& out, OutName how = OutName::kDerived);
  virtual bool exists(const std::string& path);
  // True when the input `a` and the output `b` are the same existing file
  // ("-": the regular file open on standard input, the file open on standard output).
  virtual bool same_file(const std::string& a, const std::string& b);
  // True when `path`, typed as the output, is standard output: "-", or a
  // name of the file open on descriptor 1 (/dev/stdout, /proc/self/fd/1).
  virtual bool is_stdout(const std::string& path);
  // True when output to `path` goes to a device, a pipe or standard output.
  virtual bool is_special(const std::string& path);
  // True when `path`, as the input, is standard input: "-", or a name of the
  // pipe open on descriptor 0 (/dev/stdin in a pipeline).
  virtual bool is_stdin(const std::string& path);
  // The permission bits of the input `path` (0644 for standard input or a
  // copy of what was read once).
  virtual unsigned input_mode(const std::string& path);
  // The size of the input `path`, when it is known.
  virtual std::optional<std::uint64_t> input_size(const std::string& path);
  // The lock of the folder that holds `path` (nothing where there is none to take).
  virtual std::unique_ptr<FolderLock> lock_folder(const std::string& path);
  // When `path` holds a later section of a set of ours (as `test` tells it by
  // the file's first bytes), it is removed; false when it holds anything else.
  virtual bool remove_old_section(const std::string& path, const SectionTest& test);
  // An input that can be read only once (standard input, a pipe or FIFO) is
  // copied into an unnamed temporary file; the file system returned serves
  // the copy under the input's name and all else as this one does. Null for
  // any other input, or when the copy fails (`failure` then says why).
  virtual std::unique_ptr<FileSystem> spool_input(const std::string& path, SpoolFailure& failure);
  // An input made of `pieces`, in an unnamed temporary file, served under
  // `name` (all else as this file system does). Null when it cannot be made:
  // `failure` then says which name failed and why.
  virtual std::unique_ptr<FileSystem> serve_made(const std::string& name, const std::vector<MadePiece>& pieces,
                                                 SpoolFailure& failure);
  // True when `path` is a folder.
  virtual bool is_folder(const std::string& path);
  // True when `path` is an input made of pieces (serve_made): no files follow it as its sections.
  virtual bool is_made(const std::string&) { return false; }
  // The entries of the folder `path` in the byte order of their names; false (errno in `error`) when it
  // cannot be read.
  virtual bool list_folder(const std::string& path, std::vector<FolderEntry>& entries, int& error);
  // Makes the folder `path` and those above it; false (errno in `error`) when one cannot be made.
  virtual bool make_folders(const std::string& path, int& error);
  // When `path` was last changed (nanoseconds), if it exists.
  virtual std::optional<std::int64_t> modified(const std::string& path);
  // What tells two names of one file or folder apart from others ("" when `path` does not exist).
  virtual std::string identity(const std::string& path);

  static FileSystem& real();

  // Every input stream opened here reports where its reads have come to (a progress line's counter).
  std::atomic<std::uint64_t>* meter = nullptr;
};

// A file system that does what another does; one derived from it changes a little of it.
class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem& base) : base_(base) {}
  bool open_in(const std::string& path, bool text, InStream& in, std::size_t buffer) override {
    return base_.open_in(path, text, in, buffer);
  }
  bool create_out(const std::string& path, OutStream& out, OutName how) override {
    return base_.create_out(path, out, how);
  }
  bool exists(const std::string& path) override { return base_.exists(path); }
  bool same_file(const std::string& a, const std::string& b) override { return base_.same_file(a, b); }
  bool is_stdout(const std::string& path) override { return base_.is_stdout(path); }
  bool is_special(const std::string& path) override { return base_.is_special(path); }
  bool is_stdin(const std::string& path) override { return base_.is_stdin(path); }
  unsigned input_mode(const std::string& path) override { return base_.input_mode(path); }
  std::optional<std::uint64_t> input_size(const std::string& path) override { return base_.input_size(path); }
  std::unique_ptr<FolderLock> lock_folder(const std::string& path) override { return base_.lock_folder(path); }
  bool remove_old_section(const std::string& path, const SectionTest& test) override {
    return base_.remove_old_section(path, test);
  }
  bool is_folder(const std::string& path) override { return base_.is_folder(path); }
  bool is_made(const std::string& path) override { return base_.is_made(path); }
  bool list_folder(const std::string& path, std::vector<FolderEntry>& entries, int& error) override {
    return base_.list_folder(path, entries, error);
  }
  bool make_folders(const std::string& path, int& error) override { return base_.make_folders(path, error); }
  std::optional<std::int64_t> modified(const std::string& path) override { return base_.modified(path); }
  std::string identity(const std::string& path) override { return base_.identity(path); }
  FileSystem& base() { return base_; }

 protected:
  FileSystem& base_;
};

class MemoryFileSystem : public FileSystem {
 public:
  bool open_in(const std::string& path, bool text, InStream& in, std::size_t buffer) override;
  bool create_out(const std::string& path, OutStream& out, OutName how) override;
  bool exists(const std::string& path) override { return files.count(path) != 0; }
  bool same_file(const std::string& a, const std::string& b) override { return a == b && exists(a); }
  bool is_stdout(const std::string& path) override { return path == kStandardStream; }
  bool is_special(const std::string& path) override { return path == kStandardStream; }
  bool is_stdin(const std::string& path) override { return path == kStandardStream; }
  unsigned input_mode(const std::string& path) override {
    const auto it = modes.find(path);
    return it == modes.end() ? 0644 : it->second;
  }
  std::optional<std::uint64_t> input_size(const std::string& path) override {
    const auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return it->second.size();
  }
  std::unique_ptr<FolderLock> lock_folder(const std::string&) override { return nullptr; }
  bool remove_old_section(const std::string& path, const SectionTest& test) override;
  std::unique_ptr<FileSystem> spool_input(const std::string&, SpoolFailure&) override { return nullptr; }
  std::unique_ptr<FileSystem> serve_made(const std::string& name, const std::vector<MadePiece>& pieces,
                                         SpoolFailure& failure) override;
  bool is_folder(const std::string& path) override;
  bool list_folder(const std::string& path, std::vector<FolderEntry>& entries, int& error) override;
  bool make_folders(const std::string& path, int& error) override;
  std::optional<std::int64_t> modified(const std::string& path) override {
    const auto it = mtimes.find(path);
    if (it != mtimes.end()) return it->second;
    return exists(path) ? std::optional<std::int64_t>(0) : std::nullopt;
  }
  std::string identity(const std::string& path) override { return exists(path) || is_folder(path) ? path : ""; }

  std::map<std::string, std::string> files;
  std::set<std::string> folders;              // folders without files in them (those with files are implied)
  std::map<std::string, std::int64_t> mtimes;  // when a file was changed (0 when not given)
  std::set<std::string> specials;             // names of devices, FIFOs and sockets that a walk meets
  std::map<std::string, int> folder_errors;   // a folder that cannot be listed, and why (errno)
  std::map<std::string, unsigned> modes;  // the permission bits of a file (0644 when not given)
  std::string standard_input;
  std::string standard_output;
  std::size_t in_buffer = 0;                          // nonzero: every input stream gets this buffer size
  std::map<std::string, std::int64_t> read_error_at;  // a read of that file fails at that offset
  std::map<std::string, int> read_error_opens;        // ...in that many opens of it only (else in all)
};

}  // namespace yot
