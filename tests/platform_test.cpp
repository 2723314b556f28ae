// Byte streams: binary and text mode, line reads, exact positions, write
// errors, links at output names; inputs that are read once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "common/failure.h"
#include "platform/file_system.h"
#include "platform/in_stream.h"
#include "platform/os_error.h"
#include "platform/out_stream.h"

namespace yot {
namespace {

// The result stays an int until it is tested, so a 0xFF byte arrives as 255 and is kept, while a
// negative value ends the loop.
std::string read_all(InStream& in) {
  std::string s;
  for (int c; (c = in.get()) >= 0;) s.push_back(static_cast<char>(c));
  return s;
}

// The parameter is the size passed as the last argument of open_memory, so the same expectations
// are checked with refills at different places.
class StreamBuffers : public ::testing::TestWithParam<std::size_t> {};

TEST_P(StreamBuffers, TextModeDropsEveryCrAndStopsAt1A) {
  InStream in;
  // The literal is split because a d directly after \x1A would be taken as a further hex digit of
  // the escape.
  in.open_memory(
      "a\r\nb\rc\x1A"
      "d",
      true, GetParam());
  EXPECT_EQ(read_all(in), "a\nbc");
  EXPECT_EQ(in.get(), -1);  // the 0x1A keeps ending the input
  // Positions count raw bytes: a, CR, LF, b, CR and c take offsets 0 to 5, dropped CRs included,
  // and the position stays on the 0x1A at offset 6.
  EXPECT_EQ(in.tell(), 6);
}

TEST_P(StreamBuffers, BinaryModeKeepsEveryByte) {
  // The explicit length keeps the zero byte and the z after it; without it the string would end at
  // the zero.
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
  // Three reads leave the position at 3, so a step of -2 lands on offset 1.
  in.seek_relative(-2);
  EXPECT_EQ(in.get(), '1');
  in.seek(8);
  EXPECT_EQ(in.get(), '8');
  in.seek(0);
  EXPECT_EQ(in.get(), '0');
  in.seek(10);
  EXPECT_EQ(in.get(), -1);
  // The read that failed at offset 10 must not have moved the position, or this step would miss
  // offset 9.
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
  // The long line is 121 characters with its line feed. One call takes 99 of them, which leaves
  // the last of the 100 bytes for the terminator, and the next call takes the other 22.
  EXPECT_EQ(in.read_line(line), 99u);
  EXPECT_EQ(in.read_line(line), 22u);  // 21 x and the line feed
  EXPECT_EQ(in.read_line(line), 4u);
  EXPECT_EQ(in.read_line(line), 0u);
  // The read that returned 0 must leave the previous line in the buffer, its first byte included.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(line), 4), "last");
}

INSTANTIATE_TEST_SUITE_P(Sizes, StreamBuffers, ::testing::Values(1, 3, 7, 4096));

TEST(OutStream, WriteErrorEndsTheRun) {
  OutStream out;
  ASSERT_TRUE(out.create("/dev/full", true));  // typed: a device is written
  out.write(std::string(10, 'x'));
  try {
    out.commit();
    ADD_FAILURE() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(f.message, "Fail to write output file: /dev/full.\n");
    EXPECT_EQ(f.reason, "yot: /dev/full: No space left on device\n");
  }
  EXPECT_EQ(out.os_error(), ENOSPC);
}

TEST(OutStream, FailedRunLeavesExistingFileUnchanged) {
  std::string path = ::testing::TempDir() + "yot_keep.txt";
  { std::ofstream(path) << "original"; }
  {
    // The inner scope destroys the stream before the file is read back, so the check covers the
    // destructor as well as discard.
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

// At a typed name a link to a device is written through, and any other
// link followed: its target is replaced. At a derived name every link is
// replaced (the device untouched), and a device itself is refused.
TEST(OutStream, SymbolicLinksAtTheName) {
  namespace fs = std::filesystem;
  const std::string dir = ::testing::TempDir() + "yot_links";
  fs::remove_all(dir);
  fs::create_directories(dir + "/sub");
  struct Case {
    const char* what;
    std::string target;  // of the link "out"
    bool follow;
    int error;  // of create, 0 when it succeeds
    bool link_kept;
    bool target_written;  // "data" in sub/target
  };
  const Case cases[] = {
      {"to a device, derived", "/dev/null", false, 0, false, false},
      {"to a device, typed", "/dev/null", true, 0, true, false},
      {"to a file, derived", "sub/target", false, 0, false, false},
      {"to a file, typed", "sub/target", true, 0, true, true},
      {"through a link to the file, typed", "sub/link", true, 0, true, true},
      {"to nothing, typed", "sub/none", true, ENOENT, true, false},
      {"to a folder, typed", "sub", true, EISDIR, true, false},
  };
  for (const auto& c : cases) {
    { std::ofstream(dir + "/sub/target") << "keep"; }
    fs::remove(dir + "/sub/link");
    fs::create_symlink("target", dir + "/sub/link");
    fs::remove(dir + "/out");
    fs::create_symlink(c.target, dir + "/out");
    OutStream out;
    ASSERT_EQ(out.create(dir + "/out", c.follow), c.error == 0) << c.what;
    EXPECT_EQ(out.os_error(), c.error) << c.what;
    if (c.error == 0) {
      out.write(std::string("data"));
      ASSERT_TRUE(out.commit()) << c.what;
    }
    EXPECT_EQ(fs::is_symlink(dir + "/out"), c.link_kept) << c.what;
    std::ifstream target(dir + "/sub/target");
    const std::string t((std::istreambuf_iterator<char>(target)), std::istreambuf_iterator<char>());
    EXPECT_EQ(t, c.target_written ? "data" : "keep") << c.what;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir + "/sub"), fs::directory_iterator{}), 2) << c.what;
  }
  fs::remove_all(dir);
}

TEST(OutStream, DerivedNameOfADeviceIsRefused) {
  OutStream out;
  EXPECT_FALSE(out.create("/dev/null"));
  EXPECT_EQ(out.os_error(), kNotRegularFile);
}

TEST(OutStream, DirectoryCannotBeCreated) {
  OutStream out;
  EXPECT_FALSE(out.create(::testing::TempDir()));
  EXPECT_EQ(out.os_error(), EISDIR);
  EXPECT_FALSE(out.create("/nonexistent-dir/x"));
  EXPECT_EQ(out.os_error(), ENOENT);
}

// A FIFO is read once into a copy; every open of its name then reads the
// copy from its start, each stream at its own place.
TEST(FileSystem, FifoIsReadOnceIntoACopy) {
  const std::string path = ::testing::TempDir() + "yot_fifo";
  std::remove(path.c_str());
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  const std::string data(300000, 'f');
  // Opening a FIFO for writing blocks until a reader opens it, so the writer needs its own thread.
  // The data also exceed the usual pipe capacity and must be drained while they are written.
  std::thread writer([&] { std::ofstream(path, std::ios::binary) << data; });
  SpoolFailure failure;
  const auto copy = FileSystem::real().spool_input(path, failure);
  // The join has to come before the ASSERT below, which returns on failure; destroying a thread
  // that is still joinable ends the process.
  writer.join();
  // With the name gone, the opens below can succeed only from the copy.
  std::remove(path.c_str());
  ASSERT_NE(copy, nullptr) << failure.error;
  InStream a, b;
  ASSERT_TRUE(copy->open_in(path, false, a, 7));
  ASSERT_TRUE(copy->open_in(path, false, b, 7));
  EXPECT_EQ(a.get(), 'f');
  // Stream a is one character in while b is read to its end; a must then go on from offset 1.
  EXPECT_EQ(read_all(b), data);
  EXPECT_EQ(read_all(a), data.substr(1));
  const std::string plain = ::testing::TempDir() + "yot_plain";
  { std::ofstream(plain) << "x"; }
  EXPECT_EQ(FileSystem::real().spool_input(plain, failure), nullptr);  // a regular file is read in place
  EXPECT_EQ(failure.error, 0);
  std::remove(plain.c_str());
}

}  // namespace
}  // namespace yot
