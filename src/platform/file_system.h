// Where files come from: the real file system, or a set of named byte blocks
// in memory (tests and fuzzing run whole conversions without touching disk).
#pragma once
#include <map>
#include <string>

#include "platform/in_stream.h"
#include "platform/out_stream.h"

namespace yot {

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual bool open_in(const std::string& path, bool text, InStream& in,
                       std::size_t buffer = InStream::kDefaultBuffer);
  virtual bool create_out(const std::string& path, OutStream& out);
  virtual bool exists(const std::string& path);
  // True when both names refer to the same existing file.
  virtual bool same_file(const std::string& a, const std::string& b);

  static FileSystem& real();
};

class MemoryFileSystem : public FileSystem {
 public:
  bool open_in(const std::string& path, bool text, InStream& in, std::size_t buffer) override;
  bool create_out(const std::string& path, OutStream& out) override;
  bool exists(const std::string& path) override { return files.count(path) != 0; }
  bool same_file(const std::string& a, const std::string& b) override { return a == b && exists(a); }

  std::map<std::string, std::string> files;
  std::size_t in_buffer = 0;  // nonzero: every input stream gets this buffer size
  std::map<std::string, std::int64_t> read_error_at;  // a read of that file fails at that offset
};

}  // namespace yot
