// Buffered output stream that detects every write error, also the one found
// at close; a failed write ends the run (a Failure is thrown). A regular file
// is written to a temporary file in its directory (unnamed where the file
// system allows, so that nothing is left behind whatever ends the process)
// and put in place by commit(), so a failed run leaves an existing file of
// that name unchanged; a replaced file keeps its permission bits, and its
// owner and group where the process may set them, and one that the process
// may not write is refused. A symbolic link at the name is replaced, or,
// when asked, followed: its target is then replaced in the target's
// directory. Special files (devices, pipes) and a descriptor such as
// standard output are written directly. An in-memory variant collects the
// bytes for tests.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <new>
#include <utility>
#include <vector>

namespace yot {

// An allocator that leaves new elements as they are (no clearing) when made without a value.
template <class T>
struct UnsetAllocator {
  using value_type = T;
  UnsetAllocator() = default;
  template <class U>
  UnsetAllocator(const UnsetAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T))); }
  void deallocate(T* p, std::size_t) { ::operator delete(p); }
  template <class U>
  void construct(U* p) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
  template <class U>
  bool operator==(const UnsetAllocator<U>&) const {
    return true;
  }
};

class OutStream {
 public:
  static constexpr std::size_t kDefaultBuffer = 256 * 1024;

  OutStream() = default;
  ~OutStream();  // a file not put in place is discarded
  OutStream(const OutStream&) = delete;
  OutStream& operator=(const OutStream&) = delete;
  // A finished file handed on (a section of a set that waits for the rest).
  OutStream(OutStream&& other) noexcept;

  // Creates (or will replace) the file `path`; false when it cannot be
  // created (os_error() says why). With `follow_link`, a symbolic link at
  // `path` is resolved and its target replaced.
  bool create(const std::string& path, bool follow_link = false, std::size_t buffer_size = kDefaultBuffer);
  // Writes to the open descriptor `fd` (standard output), known as `name`;
  // it is never closed here.
  void create_descriptor(int fd, const std::string& name, std::size_t buffer_size = kDefaultBuffer);
  // Collects into memory; `sink` receives the bytes at commit.
  void create_memory(std::string* sink, std::size_t buffer_size = kDefaultBuffer);
  // Collects into memory and hands the whole file to `done` at commit only,
  // as a file put in place when complete (a discarded one leaves no trace).
  void create_memory(std::function<void(std::string&&)> done, std::size_t buffer_size = kDefaultBuffer);
  // What is written to a descriptor or a special file is held in an unnamed
  // temporary file and reaches it only when the stream is put in place, so
  // that a failed run writes nothing there; false when no temporary file
  // can be made (os_error() says why).
  bool hold();

  void put(std::uint8_t c) {
    if (fill_ == buffer_.size()) flush();
    buffer_[fill_++] = c;
  }
  void write(const std::uint8_t* p, std::size_t n);
  // Room for n bytes to be made in place (nullptr when the buffer is smaller
  // than n); advance(k) then takes the first k of them, as write would.
  std::uint8_t* room(std::size_t n) {
    if (n > buffer_.size()) return nullptr;
    if (fill_ + n > buffer_.size()) flush();
    return buffer_.data() + fill_;
  }
  void advance(std::size_t k) { fill_ += k; }
  // The bytes the buffer takes before it must be flushed.
  std::size_t spare() const { return buffer_.size() - fill_; }
  void write(const char* s, std::size_t n) { write(reinterpret_cast<const std::uint8_t*>(s), n); }
  void write(const std::string& s) { write(s.data(), s.size()); }

  // The permission bits of the file once in place: `mode` AND 0777, masked
  // with the umask (never setuid, setgid or sticky). A special file keeps its own.
  void set_mode(unsigned mode);
  // Flushes and closes the file for writing, without putting it in place;
  // false on any write error.
  bool finish();
  // Puts a finished file in place; false when that fails.
  bool publish();
  // Both; false on any write error (the file then does not replace an existing one).
  bool commit() { return finish() && publish(); }
  // Closes and removes what was written (for a failed run).
  void discard();
  bool is_open() const { return open_ || finished_; }
  bool error() const { return error_; }
  // The errno of a failed create, write, close or rename; 0 when none failed.
  int os_error() const { return os_error_; }
  const std::string& path() const { return path_; }

 private:
  void flush();
  void write_all(const std::uint8_t* p, std::size_t n);
  void reset();
  bool fail(int error) {
    os_error_ = error;
    return false;
  }
  // The temporary file beside the target: unnamed where the file system allows.
  bool open_temporary(const std::string& dir);
  bool release_held();
  bool link_into_place();

  int fd_ = -1;
  bool open_ = false;
  bool finished_ = false;  // written and closed for writing, not yet in place
  bool unnamed_ = false;   // the temporary file has no name until publish
  std::optional<mode_t> mode_;              // asked for by set_mode
  std::optional<struct stat> replaced_;  // the file that this one replaces
  bool error_ = false;
  int os_error_ = 0;
  bool direct_ = false;    // special file: written in place
  bool borrowed_ = false;  // a descriptor of the caller's: never closed
  int held_fd_ = -1;       // held: the special file, written from fd_ when put in place
  std::string path_;       // the name as given, for messages
  std::string target_;     // the file that the temporary file replaces
  std::string temp_path_;  // a named temporary file
  std::string* sink_ = nullptr;
  std::function<void(std::string&&)> done_;
  std::string memory_;
  // Bytes left as they are until written: a run that writes a little touches little of the buffer.
  std::vector<std::uint8_t, UnsetAllocator<std::uint8_t>> buffer_;
  std::size_t fill_ = 0;
};

// True when `path` is (or links to) a device, a pipe or a socket.
bool is_special_file(const std::string& path);

}  // namespace yot
