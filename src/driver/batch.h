// Many inputs in one run: every name an input (folders walked with -r, names
// read with --files-from), each converted as its one-name run converts it, in
// parallel (-j), its output beside it or under -d; messages in the order of
// the inputs whatever the number of jobs; a summary, a JSON report, progress.
#pragma once
#include <map>
#include <memory>
#include <ostream>
#include <string>

#include "driver/command_line.h"
#include "platform/file_system.h"

namespace yot {

// A file system that writes nothing: every output is counted and dropped.
class DryRunFileSystem final : public FileSystem {
 public:
  explicit DryRunFileSystem(FileSystem& base) : base_(base) {}
  bool open_in(const std::string& path, bool text, InStream& in, std::size_t buffer) override {
    return base_.open_in(path, text, in, buffer);
  }
  bool create_out(const std::string& path, OutStream& out, OutName) override {
    out.create_memory([this, path](std::string&& bytes) { sizes[path] = bytes.size(); });
    return true;
  }
  bool exists(const std::string& path) override { return sizes.count(path) != 0 || base_.exists(path); }
  bool same_file(const std::string& a, const std::string& b) override { return base_.same_file(a, b); }
  bool is_stdout(const std::string& path) override { return base_.is_stdout(path); }
  bool is_special(const std::string& path) override { return base_.is_special(path); }
  bool is_stdin(const std::string& path) override { return base_.is_stdin(path); }
  unsigned input_mode(const std::string& path) override { return base_.input_mode(path); }
  std::optional<std::uint64_t> input_size(const std::string& path) override { return base_.input_size(path); }
  std::unique_ptr<FolderLock> lock_folder(const std::string&) override { return nullptr; }
  bool remove_old_section(const std::string&) override { return false; }
  bool is_folder(const std::string& path) override { return base_.is_folder(path); }
  std::optional<std::int64_t> modified(const std::string& path) override { return base_.modified(path); }
  std::string identity(const std::string& path) override { return base_.identity(path); }

  std::map<std::string, std::uint64_t> sizes;
  FileSystem& base() { return base_; }

 private:
  FileSystem& base_;
};

// The whole batch; returns the exit status (1 when any input failed).
int run_batch(const CommandLine& line, const char* settings_text, std::ostream& out, std::ostream& err,
              FileSystem& fs);

// A name as a JSON string: valid UTF-8 as it stands, other bytes as \xHH, a
// backslash doubled, then JSON's own escapes.
std::string json_name(const std::string& name);

}  // namespace yot
