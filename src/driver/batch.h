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
