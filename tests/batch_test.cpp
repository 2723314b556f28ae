// Many inputs in one run: each converted as its one-name run converts it,
// skipped and failed ones reported, the same tree and report whatever the
// number of jobs.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "driver/batch.h"
#include "driver/program.h"
#include "platform/file_system.h"
#include "test_support.h"

namespace yot {
namespace {

namespace fs = std::filesystem;

struct Ran {
  int status;
  std::string out, err;
};

Ran run(MemoryFileSystem& files, std::vector<std::string> args) {
  std::ostringstream out, err;
  Program program(out, err, files);
  args.insert(args.begin(), "-q");
  const int status = program.main(args, nullptr);
  return {status, out.str(), err.str()};
}

using test::uuencoded;

// A small input of one of the kinds a tree holds, chosen by `kind`.
std::string input_of(unsigned kind, std::mt19937& rng) {
  std::uniform_int_distribution<int> byte(0, 255), pick(0, 5);
  const char* gb[] = {"\xC4\xE3\xBA\xC3", "\xD6\xD0\xCE\xC4", "hello ", "world. ", "\xA3\xAC", "\n"};
  std::string s;
  switch (kind % 6) {
    case 0:  // GB2312 text
      for (int i = 0; i < 40; ++i) s += gb[pick(rng)];
      return s;
    case 1:  // HZ
      return "~{<:Ky~} and ~{VPND~}\n";
    case 2:  // UTF-8
      return "\xE4\xB8\xAD\xE6\x96\x87 text\n";
    case 3: {  // a uuencoded binary
      std::string data(200, '\0');
      for (char& c : data) c = static_cast<char>(byte(rng));
      return uuencoded("u" + std::to_string(byte(rng)) + ".bin", data);
    }
    case 4: {  // a binary
      std::string data(100, '\0');
      for (char& c : data) c = static_cast<char>(byte(rng));
      return data;
    }
    default:  // bytes of every kind
      for (int i = 0; i < 60; ++i) s += static_cast<char>(byte(rng) % 3 == 0 ? byte(rng) : 'a' + byte(rng) % 26);
      return s;
  }
}

// Random trees: the batch's outputs under -d are the one-name runs' outputs, file by file.
TEST(Batch, EqualsItsOneFileRunsOnRandomTrees) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    MemoryFileSystem tree;
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i) {
      const std::string folder = i % 3 == 0 ? "t" : i % 3 == 1 ? "t/a" : "t/a/b";
      const std::string name = folder + "/f" + std::to_string(i) + (i % 2 ? ".txt" : ".dat");
      tree.files[name] = input_of(static_cast<unsigned>(rng()), rng);
      names.push_back(name);
    }
    MemoryFileSystem batch = tree;
    const Ran b = run(batch, {"--batch", "-r", "-d", "out", "t"});
    EXPECT_LE(b.status, 1);
    for (const std::string& name : names) {
      MemoryFileSystem alone;
      alone.files[name] = tree.files[name];
      std::ostringstream msg;
      Program one(msg, msg, alone);
      one.main({"-q", name}, nullptr);
      // A binary is left alone in a batch; all else lands under out/, the folders kept.
      if (b.err.find("yot: skipped: " + name + ": binary\n") != std::string::npos) continue;
      for (const auto& [path, content] : alone.files) {
        if (path == name) continue;
        const std::string under = "out/" + path;
        ASSERT_TRUE(batch.files.count(under)) << under << "\n" << b.out << b.err;
        EXPECT_TRUE(batch.files[under] == content) << under;
      }
    }
  }
}

// What is left alone, and why; what failed; the report's lines.
TEST(Batch, SkipsFailuresAndReport) {
  MemoryFileSystem files;
  files.files["t/notes.txt"] = "hello \xC4\xE3\xBA\xC3\n";
  files.files["t/story.hz"] = "~{<:Ky~}\n";
  files.files["t/bin.dat"] = std::string("\0\x01\x02\x1F", 4);
  files.files["t/broken.txt"] = std::string(5000, 'a');
  files.read_error_at["t/broken.txt"] = 100;
  files.specials.insert("t/fifo");
  files.files["t/\xE4\xB8\xAD\xFF.txt"] = "text\n";
  files.files["t/\xFE.txt"] = std::string(5000, 'b');
  files.read_error_at["t/\xFE.txt"] = 100;
  const Ran r = run(files, {"-b", "-r", "--report=rep.json", "t"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(files.files.count("t/notes.hz"), 1u);
  EXPECT_EQ(files.files.count("t/bin.dat.uu0"), 0u);
  EXPECT_NE(r.err.find("yot: skipped: t/bin.dat: binary\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("yot: skipped: t/story.hz: output is the input\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("yot: skipped: t/fifo: not a regular file\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("yot: failed: t/broken.txt: Fail to read file: t/broken.txt.\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("yot: 2 files converted, 3 skipped, 2 failed;"), std::string::npos) << r.err;
  const std::string& rep = files.files["rep.json"];
  EXPECT_NE(rep.find("{\"input\":\"t/notes.txt\",\"kind\":\"GB2312\",\"outputs\":[\"t/notes.hz\"],\"status\":\"converted\""),
            std::string::npos)
      << rep;
  EXPECT_NE(rep.find("\"input\":\"t/\xE4\xB8\xAD\\\\xff.txt\""), std::string::npos) << rep;
  EXPECT_NE(rep.find("\"status\":\"failed\",\"reason\":\"Fail to read file: t/broken.txt.\""), std::string::npos) << rep;
  // Every byte of a name that is no UTF-8, in any field, as \xHH: the report is UTF-8 throughout.
  EXPECT_NE(rep.find("\"reason\":\"Fail to read file: t/\\\\xfe.txt.\""), std::string::npos) << rep;
  EXPECT_EQ(rep.find('\xFE'), std::string::npos) << rep;
  EXPECT_EQ(rep.find('\xFF'), std::string::npos) << rep;

  // Done already: the outputs newer than their inputs.
  files.read_error_at.clear();
  files.mtimes["t/broken.txt"] = 1;
  files.mtimes["t/notes.txt"] = 1;
  files.mtimes["t/notes.hz"] = 2;
  const Ran again = run(files, {"-b", "-r", "--skip-done", "t"});
  EXPECT_NE(again.err.find("yot: skipped: t/notes.txt: done\n"), std::string::npos) << again.err;
  EXPECT_NE(again.err.find("yot: skipped: t/notes.hz: already HZ\n"), std::string::npos) << again.err;
}

// A folder of the walk that cannot be read is a failed input; the summary counts in words.
TEST(Batch, UnreadableFolderFailsAndTheSummaryCounts) {
  MemoryFileSystem files;
  files.files["t/a.txt"] = "x\x01y\n";
  files.files["t/locked/b.txt"] = "hello\n";
  files.folder_errors["t/locked"] = EACCES;
  const Ran r = run(files, {"-b", "-r", "--report=rep.json", "t"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("yot: failed: t/locked: Fail to open file: t/locked.\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("yot: 1 file converted, 0 skipped, 1 failed; 1 character dropped, "), std::string::npos)
      << r.err;
  EXPECT_NE(files.files["rep.json"].find("{\"input\":\"t/locked\""), std::string::npos) << files.files["rep.json"];
}

// Under -d a file keeps its whole name: a backslash is part of it, not a folder.
TEST(Batch, OutputFolderKeepsTheWholeName) {
  MemoryFileSystem files;
  files.files["t/back\\slash.txt"] = "hello\n";
  const Ran r = run(files, {"-b", "-r", "-d", "out", "t"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(files.files.count("out/t/back\\slash.hz"), 1u) << r.err;
}

// A later section that an earlier first section read is part of its set.
TEST(Batch, LaterSectionsArePartOfTheirSet) {
  MemoryFileSystem files;
  std::string data(3000, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  const std::string uu = uuencoded("d.bin", data);
  const std::size_t cut = uu.find('\n', uu.size() / 2) + 1;
  files.files["s/d.uu0"] = uu.substr(0, cut);
  files.files["s/d.uu1"] = uu.substr(cut);
  const Ran r = run(files, {"-b", "-r", "s"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(files.files["s/d.bin"] == data);
  EXPECT_NE(r.err.find("yot: skipped: s/d.uu1: part of s/d.uu0\n"), std::string::npos) << r.err;
}

// Usage: no output name, no standard streams in a batch; a bad number of jobs.
TEST(Batch, RefusesWhatABatchCannotTake) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"-b", "a.txt", "-o", "x"}, {"-b", "-"}, {"-b", "-j", "0", "a.txt"}, {"-b", "-j", "x", "a.txt"}}) {
    MemoryFileSystem files;
    files.files["a.txt"] = "text\n";
    const Ran r = run(files, args);
    EXPECT_EQ(r.status, 1) << args.back();
    EXPECT_EQ(files.files.size(), 1u);
  }
}

// Forked jobs: the same tree, messages and report with one job and with fifteen.
TEST(Batch, SameWhateverTheJobs) {
  const fs::path dir = fs::path(::testing::TempDir()) / "yot_batch_jobs";
  fs::remove_all(dir);
  fs::create_directories(dir / "t" / "a");
  std::mt19937 rng(7);
  // A link to nothing is a file that cannot be opened; the walk goes on past it.
  fs::create_symlink("nowhere", dir / "t" / "a" / "dangling");
  for (int i = 0; i < 40; ++i) {
    std::ofstream(dir / "t" / (i % 2 ? "a" : "") / ("f" + std::to_string(i) + ".txt"), std::ios::binary)
        << input_of(static_cast<unsigned>(i), rng);
  }
  const std::string yot = YOT_BINARY;
  auto batch = [&](const std::string& jobs) {
    const std::string o = "o" + jobs;
    return std::system(("cd " + dir.string() + " && " + yot + " -q -b -r -d " + o + " -j " + jobs + " --report=" + o +
                        ".json t > " + o + ".out 2> " + o + ".err; sed -i 's/\"seconds\":[0-9.]*//; s/" + o +
                        "/O/g' " + o + ".json " + o + ".out " + o + ".err")
                           .c_str());
  };
  batch("1");
  batch("15");
  EXPECT_EQ(std::system(("cd " + dir.string() + " && diff -r o1 o15 && cmp o1.json o15.json && cmp o1.out o15.out && "
                         "cmp o1.err o15.err")
                            .c_str()),
            0);
  EXPECT_NE(test::slurp((dir / "o1.json").string()).find("\"status\":\"converted\""), std::string::npos);
  EXPECT_NE(test::slurp((dir / "o1.json").string()).find("\"input\":\"t/a/f9.txt\""), std::string::npos);
  fs::remove_all(dir);
}

// --detect writes nothing: one line for each input, walked with -r, or a JSON line.
TEST(Batch, DetectSaysAndWritesNothing) {
  MemoryFileSystem files;
  files.files["t/notes.txt"] = "hello \xC4\xE3\xBA\xC3\n";
  files.files["t/a/u8.txt"] = "\xE4\xB8\xAD\xE6\x96\x87\n";
  const auto before = files.files;
  const Ran r = run(files, {"--detect", "-b", "-r", "t"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(files.files, before);
  EXPECT_EQ(r.out.rfind("t/a/u8.txt: UTF-8;", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\nt/notes.txt: GB2312;"), std::string::npos) << r.out;
  const Ran j = run(files, {"--detect", "--json", "t/notes.txt", "t/none.txt"});
  EXPECT_EQ(j.status, 1);
  EXPECT_EQ(j.out.rfind("{\"input\": \"t/notes.txt\", \"kind\": \"GB2312\"", 0), 0u) << j.out;
  EXPECT_NE(j.out.find("{\"input\": \"t/none.txt\", \"kind\": \"unreadable\""), std::string::npos) << j.out;
}

TEST(JsonName, KeepsUtf8AndShowsOtherBytes) {
  EXPECT_EQ(json_name("a\"b\\c"), "\"a\\\"b\\\\\\\\c\"");
  EXPECT_EQ(json_name("\xE4\xB8\xAD\xFF\n"), "\"\xE4\xB8\xAD\\\\xff\\u000a\"");
}

}  // namespace
}  // namespace yot
