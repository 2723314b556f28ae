// Many inputs in one run: every name an input (folders walked with -r, names
// read with --files-from), each converted as its one-name run converts it, in
// parallel (-j), its output beside it or under -d; messages in the order of
// the inputs whatever the number of jobs; a summary, a JSON report, progress.
#pragma once
#include <map>
#include <memory>
#include <ostream>
#include <string>

#include "common/settings.h"
#include "driver/command_line.h"
#include "platform/file_system.h"

namespace yot {

// A file system that writes nothing: every output is counted and dropped.
// A file system that does what another does; the ones below change a little of it.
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
  void remove_empty_folder(const std::string& path) override { base_.remove_empty_folder(path); }
  std::optional<std::int64_t> modified(const std::string& path) override { return base_.modified(path); }
  std::string identity(const std::string& path) override { return base_.identity(path); }
  FileSystem& base() { return base_; }

 protected:
  FileSystem& base_;
};

// A batch's output folder is made when a file is put in it, never before.
class FolderMakingFileSystem final : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  bool create_out(const std::string& path, OutStream& out, OutName how) override {
    const std::size_t slash = path.rfind('/');
    int error = 0;
    if (slash != std::string::npos && slash > 0 && !base_.is_folder(path.substr(0, slash))) {
      base_.make_folders(path.substr(0, slash), error);
    }
    return base_.create_out(path, out, how);
  }
};

// A file system that writes nothing: every output is counted and dropped.
class DryRunFileSystem final : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  bool create_out(const std::string& path, OutStream& out, OutName) override {
    out.create_memory([this, path](std::string&& bytes) { sizes[path] = bytes.size(); });
    return true;
  }
  bool exists(const std::string& path) override { return sizes.count(path) != 0 || base_.exists(path); }
  std::unique_ptr<FolderLock> lock_folder(const std::string&) override { return nullptr; }
  bool remove_old_section(const std::string&, const SectionTest&) override { return false; }
  bool make_folders(const std::string&, int&) override { return true; }
  void remove_empty_folder(const std::string&) override {}

  std::map<std::string, std::uint64_t> sizes;
};

// The whole batch; returns the exit status (1 when any input failed).
int run_batch(const CommandLine& line, const char* settings_text, std::ostream& out, std::ostream& err,
              FileSystem& fs);

// --detect: one line (or JSON line) for each input, nothing written; 1 when one could not be read.
int run_detect(const CommandLine& line, const Settings& settings, std::ostream& out, std::ostream& err,
               FileSystem& fs);

// A name as a JSON string: valid UTF-8 as it stands, other bytes as \xHH, a
// backslash doubled, then JSON's own escapes.
std::string json_name(const std::string& name);

}  // namespace yot
