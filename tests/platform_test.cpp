// Byte streams: binary and text mode, line reads, exact positions, write errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>

#include "platform/in_stream.h"
#include "platform/out_stream.h"

namespace yot {
namespace {

std::string read_all(InStream& in) {
  std::string s;
  for (int c; (c = in.get()) >= 0;) s.push_back(static_cast<char>(c));
  return s;
}

class StreamBuffers : public ::testing::TestWithParam<std::size_t> {};

TEST_P(StreamBuffers, TextModeDropsEveryCrAndStopsAt1A) {
  InStream in;
  in.open_memory("a\r\nb\rc\x1A" "d", true, GetParam());
  EXPECT_EQ(read_all(in), "a\nbc");
  EXPECT_EQ(in.get(), -1);  // the 0x1A keeps ending the input
  EXPECT_EQ(in.tell(), 6);
}

TEST_P(StreamBuffers, BinaryModeKeepsEveryByte) {
  std::string data("\r\n\x1A\xFF\x00z", 6);
  InStream in;
  in.open_memory(data, false, GetParam());
  EXPECT_EQ(read_all(in), data);
}

TEST_P(StreamBuffers, SeekBackAndAbsoluteSeekAreExact) {
  InStream in;
  in.open_memory("0123456789", false, GetParam());
  EXPECT_EQ(in.get(), '0');
  EXPECT_EQ(in.get(), '1');
  EXPECT_EQ(in.get(), '2');
  in.seek_relative(-2);
  EXPECT_EQ(in.get(), '1');
  in.seek(8);
  EXPECT_EQ(in.get(), '8');
  in.seek(0);
  EXPECT_EQ(in.get(), '0');
  in.seek(10);
  EXPECT_EQ(in.get(), -1);
  in.seek_relative(-1);
  EXPECT_EQ(in.get(), '9');
}

TEST_P(StreamBuffers, ReadLineKeepsLineFeedAndSplitsAt99) {
  std::string longline(120, 'x');
  InStream in;
  in.open_memory("ab\n" + longline + "\nlast", true, GetParam());
  std::uint8_t line[100];
  std::memset(line, '#', sizeof line);
  ASSERT_EQ(in.read_line(line), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(line), 4), std::string("ab\n\0", 4));
  EXPECT_EQ(line[4], '#');  // past the terminator the buffer keeps its content
  EXPECT_EQ(in.read_line(line), 99u);
  EXPECT_EQ(in.read_line(line), 22u);  // 21 x and the line feed
  EXPECT_EQ(in.read_line(line), 4u);
  EXPECT_EQ(in.read_line(line), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(line), 4), "last");
}

INSTANTIATE_TEST_SUITE_P(Sizes, StreamBuffers, ::testing::Values(1, 3, 7, 4096));

TEST(OutStream, WriteErrorIsDetectedAtCommit) {
  OutStream out;
  ASSERT_TRUE(out.create("/dev/full"));
  out.write(std::string(10, 'x'));
  EXPECT_FALSE(out.commit());
}

TEST(OutStream, FailedRunLeavesExistingFileUnchanged) {
  std::string path = ::testing::TempDir() + "yot_keep.txt";
  { std::ofstream(path) << "original"; }
  {
    OutStream out;
    ASSERT_TRUE(out.create(path));
    out.write(std::string("new content"));
    out.discard();
  }
  std::ifstream in(path);
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(s, "original");
  OutStream out;
  ASSERT_TRUE(out.create(path));
  out.write(std::string("new"));
  ASSERT_TRUE(out.commit());
  std::ifstream again(path);
  std::string t((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
  EXPECT_EQ(t, "new");
  std::remove(path.c_str());
}

TEST(OutStream, LinkToDeviceIsWrittenThroughLinkToFileReplaced) {
  std::string dir = ::testing::TempDir() + "yot_links";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::filesystem::create_symlink("/dev/null", dir + "/to_device");
  { std::ofstream(dir + "/target") << "keep"; }
  std::filesystem::create_symlink(dir + "/target", dir + "/to_file");
  for (const char* name : {"/to_device", "/to_file"}) {
    OutStream out;
    ASSERT_TRUE(out.create(dir + name));
    out.write(std::string("data"));
    ASSERT_TRUE(out.commit());
  }
  EXPECT_TRUE(std::filesystem::is_symlink(dir + "/to_device"));
  EXPECT_FALSE(std::filesystem::is_symlink(dir + "/to_file"));
  std::ifstream target(dir + "/target");
  std::string t((std::istreambuf_iterator<char>(target)), std::istreambuf_iterator<char>());
  EXPECT_EQ(t, "keep");
  std::filesystem::remove_all(dir);
}

TEST(OutStream, DirectoryCannotBeCreated) {
  OutStream out;
  EXPECT_FALSE(out.create(::testing::TempDir()));
  EXPECT_FALSE(out.create("/nonexistent-dir/x"));
}

}  // namespace
}  // namespace yot
