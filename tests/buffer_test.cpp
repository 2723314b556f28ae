// Speed work must not change results: the benchmark's inputs convert to the
// same bytes with a tiny stream buffer as with the default one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "driver/program.h"
#include "platform/file_system.h"

namespace fs = std::filesystem;

namespace yot {
namespace {

// A file that cannot be opened yields an empty string, which the caller has to check for.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::map<std::string, std::string> convert(const std::string& name, const std::string& data,
                                           std::size_t buffer) {
  MemoryFileSystem mfs;
  mfs.files[name] = data;
  mfs.in_buffer = buffer;
  std::ostringstream msg;
  Program program(msg, mfs);
  // A buffer of 0 selects the default size here, while the file system above gets the 0 itself.
  program.in_buffer = buffer == 0 ? InStream::kDefaultBuffer : buffer;
  // EXPECT, since a fatal ASSERT cannot be used in a function that returns a value.
  EXPECT_EQ(program.main({name, "out"}, nullptr), 0) << msg.str();
  // With the input gone, the map holds just what the conversion wrote.
  mfs.files.erase(name);
  return mfs.files;
}

TEST(StreamBufferSize, BenchmarkInputsConvertTheSame) {
  if (std::system("command -v python3 >/dev/null && command -v uuencode >/dev/null") != 0) {
    GTEST_SKIP() << "python3 and uuencode are needed to make the benchmark inputs";
  }
  fs::path work = fs::path(::testing::TempDir()) / "yot_buffer_inputs";
  std::string command = "python3 '" + std::string(YOT_SOURCE_DIR) + "/bench/make_inputs.py' '" +
                        work.string() + "' 0.3 >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (const char* name : {"text.txt", "text.hz", "bin.dat", "bin.uue"}) {
    std::string data = slurp(work / name);
    ASSERT_FALSE(data.empty()) << name;
    auto normal = convert(name, data, 0);
    // Three bytes hold no whole uuencoded data line: even a count of 1 takes six, the count, four
    // characters and the line feed.
    auto tiny = convert(name, data, 3);
    // Exactly one output must exist, or two empty maps would compare equal.
    ASSERT_EQ(normal.size(), 1u) << name;
    EXPECT_EQ(tiny, normal) << name;
  }
  fs::remove_all(work);
}

}  // namespace
}  // namespace yot
