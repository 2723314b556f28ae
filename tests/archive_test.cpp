// Inputs that hold several files, or the parts of one: each file decoded by
// itself, named by its begin line, parts joined by their numbers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <sstream>
#include <string>
#include <vector>

#include "driver/program.h"
#include "formats/parts.h"
#include "platform/file_system.h"
#include "test_support.h"

namespace yot {
namespace {

using test::uu_lines;
using test::uuencoded;

std::string binary(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 5)) & 0xFF);
  return s;
}

struct Ran {
  int status;
  std::string messages;
};
Ran run(MemoryFileSystem& fs, std::vector<std::string> args) {
  std::ostringstream msg;
  Program program(msg, fs);
  args.insert(args.begin(), "-q");
  const int status = program.main(args, nullptr);
  return {status, msg.str()};
}

// A digest: text, two uuencoded files that carry one name, a base64 one, a
// uuencoded GB text, and a last file cut short. Every whole file goes into
// place; the cut one is kept, as cut data are where no file had its name.
// Tiny stream buffers put every line start at a buffer's edge.
TEST(Archive, EveryBlockToItsOwnFile) {
  for (std::size_t buffer : {0, 1, 7, 64}) {
    SCOPED_TRACE(buffer);
    MemoryFileSystem fs;
    fs.in_buffer = buffer;
    const std::string a = binary(3000, 1), b = binary(200, 2), c = binary(1000, 3);
    const std::string cut = uuencoded("c.bin", c);
    fs.files["digest.txt"] = "Hello\n" + uuencoded("a.bin", a) + "more text\n" +
                             "begin-base64 600 b.bin\nAAEC\n====\n" + uuencoded("a.bin", b) +
                             uuencoded("notes.txt", "\xC4\xE3\xBA\xC3 hello\n") +
                             cut.substr(0, cut.size() / 2);
    const Ran r = run(fs, {"digest.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(fs.files["a.bin"], a);
    EXPECT_EQ(fs.files["a.1.bin"], b);
    EXPECT_EQ(fs.files["b.bin"], std::string("\x00\x01\x02", 3));
    EXPECT_NE(fs.files["digest.hz"].find("~{Dc:C"), std::string::npos) << fs.files["digest.hz"];
    EXPECT_EQ(fs.files["c.bin"], c.substr(0, fs.files["c.bin"].size()));
    EXPECT_NE(r.messages.find("Missing end of uuencoded file: digest.txt.\n"), std::string::npos)
        << r.messages;
    EXPECT_NE(r.messages.find("Decoded 5 files from digest.txt: a.bin, b.bin, a.1.bin (a second a.bin), "
                              "digest.hz, c.bin.\n"),
              std::string::npos)
        << r.messages;
  }
}

// Several files need a folder: a typed name that is none is refused before
// anything is written, standard output too; a folder receives them.
TEST(Archive, OutputNameMustBeAFolder) {
  const std::string two = uuencoded("a.bin", binary(100, 1)) + uuencoded("b.bin", binary(100, 2));
  for (const std::string out : {"x.bin", "-"}) {
    MemoryFileSystem fs;
    fs.files["two.txt"] = two;
    const Ran r = run(fs, {"two.txt", out});
    EXPECT_EQ(r.status, 1) << out;
    EXPECT_NE(r.messages.find("Input holds 2 files: give a folder or no output name: " + out + ".\n"),
              std::string::npos)
        << r.messages;
    EXPECT_EQ(fs.files.size(), 1u) << out;
    EXPECT_EQ(fs.standard_output, "") << out;
  }
  MemoryFileSystem fs;
  fs.files["two.txt"] = two;
  fs.folders.insert("out");
  EXPECT_EQ(run(fs, {"two.txt", "out"}).status, 0);
  EXPECT_EQ(fs.files["out/a.bin"], binary(100, 1));
  EXPECT_EQ(fs.files["out/b.bin"], binary(100, 2));
}

// News posts in one input, numbered by their subjects, out of order and one
// twice: joined by number; one missing is named.
TEST(Archive, PartsJoinedByTheirSubjects) {
  const std::string data = binary(45 * 30, 5), lines = uu_lines(data);
  std::vector<std::string> piece;
  for (std::size_t at = 0; at < lines.size(); at += 62 * 10) piece.push_back(lines.substr(at, 62 * 10));
  ASSERT_EQ(piece.size(), 3u);
  auto post = [&](int n, const std::string& subject_form) {
    std::string s = "From: poster@example.com\nSubject: " + subject_form + "\n\n";
    if (n == 1) s += "begin 644 pic.bin\n";
    s += piece[n - 1];
    if (n == 3) s += "`\nend\n";
    return s + "\n";
  };
  MemoryFileSystem fs;
  fs.files["spool.txt"] = post(3, "pic.bin (3/3)") + post(1, "pic.bin [1/3]") + post(3, "pic.bin (3/3)") +
                          post(2, "pic.bin - part 2 of 3");
  // The subjects' forms differ, so the name each part carries is compared without its numbers.
  const Ran r = run(fs, {"spool.txt"});
  EXPECT_EQ(r.status, 0) << r.messages;
  EXPECT_EQ(fs.files["pic.bin"], data);

  MemoryFileSystem gap;
  gap.files["spool.txt"] = post(1, "pic.bin [1/3]") + post(3, "pic.bin [3/3]");
  const Ran g = run(gap, {"spool.txt"});
  EXPECT_EQ(g.status, 1);
  EXPECT_EQ(g.messages, "Missing part 2 of 3 of pic.bin.\n");
}

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(YOT_SOURCE_DIR) + "/tests/data/archives/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A MIME mail: text parts in GB2312 (quoted-printable), HZ and Big5 become
// one text with the headers; an attachment with an RFC 2231 name, one
// without a name, and a damaged one, which is reported and kept only where
// no file had its name.
TEST(Archive, MailPartsToFilesAndText) {
  MemoryFileSystem fs;
  fs.files["m.eml"] = fixture("parts.eml");
  const Ran r = run(fs, {"m.eml"});
  EXPECT_EQ(r.status, 1);
  std::string bytes;
  for (int k = 0; k < 3; ++k) {
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  }
  EXPECT_EQ(fs.files["\xE4\xB8\xAD\xE6\x96\x87.bin"], bytes);
  EXPECT_EQ(fs.files["m.part5.png"], "PNGDATA");
  EXPECT_EQ(fs.files.count("cut.bin"), 1u);
  EXPECT_NE(r.messages.find("Bad data in cut.bin: invalid base64.\n"), std::string::npos) << r.messages;
  const std::string& hz = fs.files["m.hz"];
  EXPECT_EQ(hz.rfind("\r\nHere is a 7-bit HZ file converted from mail file.\r\n", 0), 0u) << hz;
  for (const char* piece : {"~{2bJT~}", "~{Dc:C#,J@=g~}", "~{VPND~}", "~{71Le~}"}) {
    EXPECT_NE(hz.find(piece), std::string::npos) << piece << "\n" << hz;
  }
  fs.files.erase("cut.bin");
  fs.files["cut.bin"] = "older";
  const Ran exact = run(fs, {"-x", "-t", "utf8", "m.eml"});
  EXPECT_EQ(exact.status, 1);
  EXPECT_EQ(fs.files["cut.bin"], "older");
  EXPECT_EQ(fs.files["m.utf8"],
            "From: a@example.com\nTo: b@example.com\nDate: Sat, 02 Jan 2027 10:00:00 +0800\nSubject: "
            "\xE6\xB5\x8B\xE8\xAF\x95\n\n\xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C\xE4\xB8\x96\xE7\x95\x8C\nHello.\n"
            "\xE4\xB8\xAD\xE6\x96\x87\n\xE7\xB9\x81\xE9\xAB\x94\n");
}

// A uuencoded file in a MIME mail's text part is a file of the mail, and its
// lines leave the text.
TEST(Archive, MailTextPartHoldsAFile) {
  MemoryFileSystem fs;
  fs.files["m.eml"] =
      "From: a@example.com\nDate: Sat, 02 Jan 2027 10:00:00 +0800\nMIME-Version: 1.0\n"
      "Content-Type: multipart/mixed; boundary=\"B\"\n\n--B\nContent-Type: text/plain\n\nBefore.\n" +
      uuencoded("in.bin", binary(300, 4)) + "After.\n--B\nContent-Type: application/octet-stream; name=\"h.bin\"\n"
      "Content-Transfer-Encoding: base64\n\naGVsbG8=\n--B--\n";
  const Ran r = run(fs, {"-x", "-t", "utf8", "m.eml"});
  EXPECT_EQ(r.status, 0) << r.messages;
  EXPECT_EQ(fs.files["in.bin"], binary(300, 4));
  EXPECT_EQ(fs.files["h.bin"], "hello");
  EXPECT_EQ(fs.files["m.utf8"], "From: a@example.com\nDate: Sat, 02 Jan 2027 10:00:00 +0800\n\nBefore.\nAfter.\n");
}

// A mail without MIME content is text, converted exactly as the same text
// read as GB text; its uuencoded attachment is decoded as any block is.
TEST(Archive, PlainMailIsText) {
  const std::string head = "From: a@example.com\nDate: Sat, 02 Jan 2027 10:00:00 +0800\nSubject: hi\n\n";
  MemoryFileSystem fs;
  fs.files["plain.eml"] = head + "Hello \xC4\xE3\xBA\xC3 there.\n";
  ASSERT_EQ(run(fs, {"plain.eml", "auto.hz"}).status, 0);
  ASSERT_EQ(run(fs, {"-s", "in_over=1", "-s", "in_state=IN_GB", "plain.eml", "gb.hz"}).status, 0);
  EXPECT_EQ(fs.files["auto.hz"], fs.files["gb.hz"]);
  fs.files["att.eml"] = head + uuencoded("a.bin", binary(500, 9)) + uuencoded("b.bin", binary(50, 8));
  EXPECT_EQ(run(fs, {"att.eml"}).status, 0);
  EXPECT_EQ(fs.files["a.bin"], binary(500, 9));
  EXPECT_EQ(fs.files["b.bin"], binary(50, 8));
}

std::string yenc_fixture(const std::string& name) {
  std::ifstream in(std::string(YOT_SOURCE_DIR) + "/tests/data/yenc/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// yEnc as sabyenc writes it: a whole file, a file in three parts (in one
// input, or as three inputs given with --parts in any order), a damaged byte
// (its part's CRC32 named), a missing part.
TEST(Archive, YencWholeSplitDamagedAndMissing) {
  const std::string multi = yenc_fixture("multi.yenc");
  std::vector<std::string> part;
  for (std::size_t at = 0; at < multi.size();) {
    const std::size_t next = multi.find("=ybegin", at + 1);
    part.push_back(multi.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next == std::string::npos ? multi.size() : next;
  }
  ASSERT_EQ(part.size(), 3u);
  MemoryFileSystem fs;
  fs.files["single.yenc"] = yenc_fixture("single.yenc");
  fs.files["multi.yenc"] = multi;
  fs.files["p1"] = part[0];
  fs.files["p2"] = part[1];
  fs.files["p3"] = part[2];
  EXPECT_EQ(run(fs, {"single.yenc"}).status, 0);
  EXPECT_TRUE(fs.files["single file.bin"] == yenc_fixture("single.bin"));
  EXPECT_EQ(run(fs, {"multi.yenc"}).status, 0);
  EXPECT_TRUE(fs.files["multi.bin"] == yenc_fixture("multi.bin"));
  fs.files.erase("multi.bin");
  EXPECT_EQ(run(fs, {"--parts", "p3", "p1", "p2"}).status, 0);
  EXPECT_TRUE(fs.files["multi.bin"] == yenc_fixture("multi.bin"));

  std::string damaged = part[1];
  const std::size_t at = damaged.find("\n", damaged.find("=ypart")) + 10;
  damaged[at] = static_cast<char>(damaged[at] == 'A' ? 'B' : 'A');
  fs.files["p2"] = damaged;
  const Ran bad = run(fs, {"--parts", "p1", "p2", "p3", "-o", "again.bin"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.messages.find("Bad data in p2: CRC32 "), std::string::npos) << bad.messages;
  // The first part alone goes on in the files named after it, as posted parts are named.
  MemoryFileSystem named;
  named.files["m.001"] = part[0];
  named.files["m.002"] = part[1];
  named.files["m.003"] = part[2];
  EXPECT_EQ(run(named, {"m.001"}).status, 0);
  EXPECT_TRUE(named.files["multi.bin"] == yenc_fixture("multi.bin"));
  named.files.erase("m.002");
  named.files.erase("multi.bin");
  const Ran lost = run(named, {"m.001"});
  EXPECT_EQ(lost.status, 1);
  EXPECT_NE(lost.messages.find("Missing part 2 of 3 of multi.bin.\n"), std::string::npos) << lost.messages;

  // A short yEnc file reads as text by its bytes, and is yEnc all the same.
  std::string text = "=ybegin line=128 size=5 name=hi.txt\r\n";
  for (char ch : std::string("hello")) text += static_cast<char>(ch + 42);
  text += "\r\n=yend size=5 crc32=3610a686\r\n";
  fs.files["hi.yenc"] = text;
  EXPECT_EQ(run(fs, {"hi.yenc"}).status, 0);
  EXPECT_EQ(fs.files["hi.txt"], "hello");

  const Ran gap = run(fs, {"--parts", "p1", "p3", "-o", "gap.bin"});
  EXPECT_EQ(gap.status, 1);
  EXPECT_NE(gap.messages.find("Missing part 2 of 3 of multi.bin.\n"), std::string::npos) << gap.messages;
  EXPECT_TRUE(fs.files["gap.bin"] == yenc_fixture("multi.bin").substr(0, 2000));
}

// A dry run writes nothing, and removes nothing: not the sections of an older
// set that a split output of one of the archive's files would replace.
TEST(Archive, DryRunLeavesOldSectionsAlone) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir()) / "yot_archive_dry_run";
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string text;
  for (int i = 0; i < 60; ++i) text += "\xC4\xE3\xBA\xC3 hello world text line\n";
  std::ofstream(dir / "digest.txt", std::ios::binary)
      << "intro\n" + uuencoded("a.txt", text) + "middle\n" + uuencoded("b.txt", text);
  const std::string yot = std::string("cd ") + dir.string() + " && YOT_SETTINGS='u_limit=1 uue_line=";
  ASSERT_EQ(std::system((yot + "10' " + YOT_BINARY + " -q -t uue-gb digest.txt > /dev/null").c_str()), 0);
  auto listing = [&] {
    std::string all;
    for (const auto& e : fs::directory_iterator(dir)) all += e.path().filename().string() + " ";
    return all;
  };
  const std::string before = listing();
  ASSERT_NE(before.find("digest.ug3"), std::string::npos) << before;
  ASSERT_EQ(std::system((yot + "30' " + YOT_BINARY + " -q -n -t uue-gb digest.txt > /dev/null").c_str()), 0);
  EXPECT_EQ(listing(), before);
  fs::remove_all(dir);
}

TEST(PartMarks, ReadByTable) {
  struct Case {
    const char* line;
    bool uuenview;
    unsigned number, total;
    const char* name;
  };
  const Case cases[] = {
      {"_=_ Part 002 of 008 of file r.bin\n", true, 2, 8, "r.bin"},
      {"_=_ Part 012 of 012 of file my file.zip\r\n", true, 12, 12, "my file.zip"},
      {"_=_ Part 009 of 008 of file r.bin\n", true, 0, 0, nullptr},
      {"_=_ Part 0 of 8 of file r.bin\n", true, 0, 0, nullptr},
      {"_=_ Part 99999999999 of 8 of file r.bin\n", true, 0, 0, nullptr},
      {"Subject: pic.bin [2/8]\n", false, 2, 8, "pic.bin"},
      {"subject: Re: [ann] pic.bin (02/08) yEnc\n", false, 2, 8, "Re: [ann] pic.binyEnc"},
      {"Subject: pic.bin - Part 3 of 8\n", false, 3, 8, "pic.bin"},
      {"Subject: part of the plan\n", false, 0, 0, nullptr},
      {"Subject: [3/2]\n", false, 0, 0, nullptr},
      {"Subject: the year 2/3 of it\n", false, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    const auto mark = c.uuenview ? uuenview_part(c.line) : subject_part(c.line);
    ASSERT_EQ(mark.has_value(), c.name != nullptr) << c.line;
    if (!mark) continue;
    EXPECT_EQ(mark->number, c.number) << c.line;
    EXPECT_EQ(mark->total, c.total) << c.line;
    EXPECT_EQ(mark->name, c.name) << c.line;
  }
}

}  // namespace
}  // namespace yot
