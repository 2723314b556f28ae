// Split uuencoded files: every section our writer makes is found again, and
// the data decodes from the first section in one run.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "driver/program.h"
#include "platform/file_system.h"

namespace yot {
namespace {

std::string binary(std::size_t size) {
  std::string s(size, '\0');
  unsigned x = 12345;
  for (auto& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  if (size >= 2) {
    s[0] = 0x00;  // a low and a middle control byte: a binary
    s[1] = 0x1F;
  }
  return s;
}

int run(MemoryFileSystem& fs, const std::string& name, const char* settings, std::string* messages = nullptr) {
  std::ostringstream msg;
  Program program(msg, fs);
  int status = program.main({name}, settings);
  if (messages) *messages = msg.str();
  return status;
}

TEST(Sections, SplitFilesDecodeFromTheFirstSection) {
  for (int uue_line : {3, 4, 5, 7, 10, 20, 50}) {
    // Seventeen files at most (".uu0" to ".uug"): the first holds uue_line lines, the others uue_line - 2.
    const std::size_t capacity = 57u * (uue_line + 16u * (uue_line - 2));
    for (std::size_t size : {2u, 57u, 58u, 171u, 500u, 1083u, 3000u, 20000u, 45000u}) {
      if (size > capacity) continue;
      SCOPED_TRACE("uue_line " + std::to_string(uue_line) + ", size " + std::to_string(size));
      MemoryFileSystem fs;
      fs.files["data.bin"] = binary(size);
      std::string settings = "u_limit=1 uue_line=" + std::to_string(uue_line);
      ASSERT_EQ(run(fs, "data.bin", settings.c_str()), 0);
      fs.files.erase("data.bin");
      std::string messages;
      ASSERT_EQ(run(fs, "data.bin.uu0", nullptr, &messages), 0) << messages;
      ASSERT_TRUE(fs.files.count("data.bin"));
      EXPECT_EQ(fs.files["data.bin"], binary(size));
    }
  }
}

TEST(Sections, MissingMiddleSectionIsReported) {
  MemoryFileSystem fs;
  fs.files["data.bin"] = binary(3000);
  ASSERT_EQ(run(fs, "data.bin", "u_limit=1 uue_line=10"), 0);
  ASSERT_TRUE(fs.files.count("data.bin.uu5"));
  fs.files.erase("data.bin");
  fs.files.erase("data.bin.uu2");
  std::string messages;
  EXPECT_EQ(run(fs, "data.bin.uu0", nullptr, &messages), 1);
  EXPECT_NE(messages.find("Missing next section of uuencoded file: data.bin.uu2.\n"), std::string::npos);
  // What was decoded stays: the first two sections, 10 + 8 lines of 57 bytes.
  EXPECT_EQ(fs.files["data.bin"], binary(3000).substr(0, 57 * 18));
}

TEST(Sections, LaterSectionAloneIsRefused) {
  MemoryFileSystem fs;
  fs.files["data.bin"] = binary(3000);
  ASSERT_EQ(run(fs, "data.bin", "u_limit=1 uue_line=10"), 0);
  std::string messages;
  EXPECT_EQ(run(fs, "data.bin.uu1", nullptr, &messages), 1);
  EXPECT_NE(messages.find("Not the first section of uuencoded file: data.bin.uu1.\n"), std::string::npos);
}

}  // namespace
}  // namespace yot

namespace yot {
namespace {

TEST(Sections, OutputNeverReplacesASectionItRead) {
  MemoryFileSystem fs;
  fs.files["data.bin"] = binary(3000);
  ASSERT_EQ(run(fs, "data.bin", "u_limit=1 uue_line=10"), 0);
  // A begin line that names the second section.
  std::string& first = fs.files["data.bin.uu0"];
  first.replace(first.find("begin 644 data.bin"), 18, "begin 644 data.bin.uu1");
  const std::string second = fs.files["data.bin.uu1"];
  std::string messages;
  EXPECT_EQ(run(fs, "data.bin.uu0", nullptr, &messages), 1);
  EXPECT_NE(messages.find("Output file is the input file: data.bin.uu1.\n"), std::string::npos);
  EXPECT_EQ(fs.files["data.bin.uu1"], second);
}

}  // namespace
}  // namespace yot
