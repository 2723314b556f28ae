#include "platform/file_system.h"

#include <sys/stat.h>

namespace yot {

bool FileSystem::open_in(const std::string& path, bool text, InStream& in, std::size_t buffer) {
  return in.open(path, text, buffer);
}

bool FileSystem::create_out(const std::string& path, OutStream& out) { return out.create(path); }

bool FileSystem::exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool FileSystem::same_file(const std::string& a, const std::string& b) { return yot::same_file(a, b); }

FileSystem& FileSystem::real() {
  static FileSystem fs;
  return fs;
}

bool MemoryFileSystem::open_in(const std::string& path, bool text, InStream& in, std::size_t buffer) {
  auto it = files.find(path);
  if (it == files.end()) return false;
  auto fail = read_error_at.find(path);
  in.open_memory(it->second, text, in_buffer != 0 ? in_buffer : buffer,
                 fail == read_error_at.end() ? -1 : fail->second);
  return true;
}

bool MemoryFileSystem::create_out(const std::string& path, OutStream& out) {
  out.create_memory([this, path](std::string&& data) { files[path] = std::move(data); });
  return true;
}

}  // namespace yot
