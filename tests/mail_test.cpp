// The mail unit: the probe of a mail's opening, and the reader's walk over
// messages and leaf parts (headers, names, content decoded) on small literal
// mails, on mails Python's email package writes, and on hostile ones.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mail/mail_reader.h"
#include "platform/in_stream.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

using yot::InStream;
using yot::MailContent;
using yot::MailHeaders;
using yot::MailPart;
using yot::MailSummary;
using yot::test::shown;

// Table rows and hand-built strings are fed to the mail probe and the mail reader, and what comes
// back is compared with literal expectations. For the reader, read() opens a string as an
// in-memory stream, lets a Transcript turn the visitor calls into text, and returns that text with
// the reader's summary. The exact wording Transcript produces is therefore a shared format: the
// reader table, the broken-input pieces, the nesting checks and the manifest of the Python test
// are all matched against it, so changing a word there means changing them too. The first row of
// the reader table also serves the control tests at the end.
struct ProbeCase {
  const char* name;
  std::string bytes;
  bool mail;
};

class MailProbe : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(MailProbe, Verdict) {
  // Pointer and length go in together, so the probe is judged on exactly these bytes and cannot
  // count on a terminator after them.
  const std::string& s = GetParam().bytes;
  EXPECT_EQ(yot::looks_like_mail(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()), GetParam().mail);
}

// Accepted and refused rows are near misses of each other. An mbox line may lack seconds, carry a
// zone before the year, or name a sender without an @, but it needs the year and its line end. A
// header block needs From and its closing empty line, and From with Subject alone is not enough:
// the accepted rows add Date, Message-ID, or Received with MIME-Version. One body line among the
// headers, a blank before a colon, or a fold on the very first line turns the verdict to false.
const ProbeCase kProbeCases[] = {
    {"MboxFromLine", "From user@example.com Sat Jan  3 07:00:00 2027\nFrom: a\n", true},
    {"MboxMailerDaemon", "From MAILER-DAEMON Fri Jul  8 12:08:34 2011\n\n", true},
    {"MboxZoneBeforeYear", "From a@b Sat Jan  3 07:00:00 +0100 2027\r\n", true},
    {"MboxNoSeconds", "From a@b Mon Dec 31 23:59 1999\n", true},
    {"Headers", "From: a@b\nTo: c@d\nSubject: hi\nDate: Sat, 3 Jan 2027 07:00:00 +0000\n\nbody\n", true},
    {"HeadersCrLf", "From: a@b\r\nMessage-ID: <1@b>\r\n\r\nbody\r\n", true},
    {"HeadersFoldedLowerCase", "received: by x\n  for y\nfrom: a\n\tb\nmime-version: 1.0\n\n", true},
    {"HeadersOnlyBlock", "Date: today\nFROM: a\n\n", true},
    {"TextFromHereOn", "From here on, the story begins on Sat Jan  3 07:00:00 2027.\n", false},
    {"TextFromTheDesk", "From the desk of Sat Jan  3 07:00:00 2027\n", false},
    {"TextFromColonLine", "From: my notes\nHello there, this is just text.\nDate: later\n\n", false},
    {"HeadersWithoutDate", "From: a\nSubject: b\n\nbody\n", false},
    {"HeadersWithoutFrom", "To: a\nDate: b\nMessage-ID: <c>\n\n", false},
    {"HeadersNeverEnd", "From: a\nDate: b\n", false},
    {"FoldedFirstLine", " From: a\nDate: b\n\n", false},
    {"BlankBeforeColon", "Subject : x\nFrom: a\nDate: b\n\n", false},
    {"MboxLineUnended", "From a@b Sat Jan  3 07:00:00 2027", false},
    {"MboxLineNoYear", "From a@b Sat Jan  3 07:00:00\n", false},
    {"Empty", "", false},
};

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique, so
// a new row needs a name of that shape. The same holds for the reader table.
INSTANTIATE_TEST_SUITE_P(Cases, MailProbe, ::testing::ValuesIn(kProbeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Everything the reader hands over, as lines of text.
class Transcript : public yot::MailVisitor {
 public:
  std::string text;
  std::vector<std::string> contents;  // each part's decoded bytes
  std::size_t stop_after = SIZE_MAX;  // parts shown before the visitor stops the walk

  // Each field is printed even when it has no value, so "to= date=" in an expectation pins down
  // that the header was reported as absent. Depth is 0 for a top-level message and 1 for one
  // carried inside it.
  void message(const MailHeaders& h) override {
    text += "message " + std::to_string(h.depth) + (h.mime_encoded ? " mime" : " plain") + " from=" + h.from +
            " to=" + h.to + " date=" + h.date + " subject=" + h.subject + "\n";
  }
  bool part(const MailPart& p, MailContent& content) override {
    std::string bytes;
    // The content may arrive in several blocks, so they are appended; returning true asks for the
    // next one. A false result of write_to shows up as " failed" in the transcript.
    const bool copied = content.write_to([&](const std::uint8_t* d, std::size_t n) {
      bytes.append(reinterpret_cast<const char*>(d), n);
      return true;
    });
    // Asked for after the copy, when the content has gone through the decoder. The two flags
    // differ: "aGVsbG8*gd29y" holds a foreign character, which is passed over, giving "hello wor"
    // and invalid; "aGVsbG8gd29ybG" is 14 characters, three full groups of four and two left over,
    // giving the same 9 bytes and cut. Uuencoded data without their closing "end" are cut as well.
    const yot::MailDamage damage = content.damage();
    // The bytes go through shown(), which writes a line feed as \x0A, so a part takes exactly two
    // lines here and no mail body can imitate a transcript line.
    text += " part " + std::to_string(p.index) + " " + p.content_type + " charset=" + p.charset +
            " transfer=" + p.transfer + " name=" + p.file_name + " " + p.extension +
            (p.attachment ? " attachment" : " inline") + (damage.invalid ? " invalid" : "") +
            (damage.cut ? " cut" : "") + (copied ? "" : " failed") + "\n  " + shown(bytes) + "\n";
    contents.push_back(bytes);
    // The part is stored before the count is compared, so a stop_after of 1 still records the
    // first part and then ends the walk. The count runs over the whole input, while the printed
    // index starts again at 1 with each message of an mbox.
    return contents.size() < stop_after;
  }
  // Nested messages are closed too: in the NestedMessage row the inner "end" stands before part 4,
  // which shows that the walk came back to the outer message.
  void end_message() override { text += "end\n"; }
};

struct Read {
  std::string text;
  MailSummary summary;
};

// A fail_at of -1 means the stream never fails; otherwise it is the offset at which reading breaks
// off. The defaults give a plain, complete walk.
Read read(const std::string& bytes, std::size_t buffer = InStream::kDefaultBuffer, std::int64_t fail_at = -1,
          std::size_t stop_after = SIZE_MAX) {
  InStream in;
  // The false selects binary mode. Text mode would drop each CR and stop at a 0x1A, and the NoMime
  // row expects its \x0D\x0A pairs to come through.
  in.open_memory(bytes, false, buffer, fail_at);
  Transcript t;
  t.stop_after = stop_after;
  const MailSummary s = yot::read_mail(in, t);
  return {t.text, s};
}

struct ReaderCase {
  const char* name;
  std::string mail;
  // Header values and file names are expected in UTF-8, but content stays in its own charset. In
  // the NoMime row the bytes D6 D0 CE C4 read 中文 in the subject and remain those four bytes in the
  // body.
  std::string transcript;
  // Counts top-level messages only: the NestedMessage row has two "message" lines and a count of
  // 1, the mbox row has a count of 3.
  std::size_t messages;
};

class MailReader : public ::testing::TestWithParam<ReaderCase> {};

// The same walk whatever the stream's buffer: every refill and seek path.
TEST_P(MailReader, Transcript) {
  // With a buffer of 1 each byte needs its own refill, and 7 splits boundary lines and encoded
  // groups at shifting places, so a reader that expects a whole delimiter in the buffer fails
  // here. At 4096 each mail of the table fits in at once.
  for (std::size_t buffer : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, InStream::kDefaultBuffer}) {
    const Read r = read(GetParam().mail, buffer);
    EXPECT_EQ(r.text, GetParam().transcript) << "buffer " << buffer;
    EXPECT_EQ(r.summary.messages, GetParam().messages) << "buffer " << buffer;
    // The fifth character decides: a blank opens an mbox line, a colon a header. This short test
    // is enough because the table holds no prose beginning with "From ", unlike the probe's rows.
    EXPECT_EQ(r.summary.mbox, GetParam().mail.starts_with("From ")) << "buffer " << buffer;
    // Damaged content is not a failure of the walk: the row with broken base64 and uuencoded parts
    // must leave these three flags unset as well.
    EXPECT_FALSE(r.summary.stopped || r.summary.too_deep || r.summary.read_error) << "buffer " << buffer;
  }
}

// Keep the first row first and with its three non-empty parts, since the control tests use it by
// index. The line end before a boundary belongs to the boundary, so "see below" has no \x0A, and
// an mbox body loses just the empty line before the next "From ". The extension follows the
// content type, not the name: 中文.txt sent as application/octet-stream gives .bin. Of alternatives
// one is shown: text/plain even when it comes after HTML, and text/enriched rather than HTML when
// there is no plain text.
const ReaderCase kReaderCases[] = {
    {"MixedGbTextAndNamedAttachments",
     "From: =?gb2312?B?1cXI/Q==?= <zhang@example.com>\n"
     "To: li@example.com\n"
     "Subject: =?gb2312?B?suLK1A==?=\n"
     "Date: Sat, 3 Jan 2027 07:00:00 +0800\n"
     "MIME-Version: 1.0\n"
     "Content-Type: multipart/mixed; boundary=\"b1\"\n"
     "\n"
     "preamble\n"
     "--b1\n"
     "Content-Type: text/plain; charset=GB2312\n"
     "Content-Transfer-Encoding: quoted-printable\n"
     "\n"
     "=D6=D0=CE=C4 ok=\n"
     " joined\n"
     "--b1\n"
     "Content-Type: application/octet-stream\n"
     "Content-Disposition: attachment; filename*=UTF-8''%E4%B8%AD%E6%96%87.txt\n"
     "Content-Transfer-Encoding: base64\n"
     "\n"
     "aGVsbG8gd29ybGQKAP8=\n"
     "--b1\n"
     "Content-Type: application/pdf; name=\"=?gb2312?B?sai45i5wZGY=?=\"\n"
     "Content-Transfer-Encoding: BASE64\n"
     "\n"
     "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4v\n"
     "--b1--\n"
     "epilogue\n",
     "message 0 mime from=张三 <zhang@example.com> to=li@example.com date=Sat, 3 Jan 2027 07:00:00 +0800 "
     "subject=测试\n"
     " part 1 text/plain charset=gb2312 transfer=quoted-printable name= .txt inline\n"
     "  \\xD6\\xD0\\xCE\\xC4 ok joined\n"
     " part 2 application/octet-stream charset= transfer=base64 name=中文.txt .bin attachment\n"
     "  hello world\\x0A\\x00\\xFF\n"
     " part 3 application/pdf charset= transfer=base64 name=报告.pdf .pdf attachment\n"
     "  "
     "\\x00\\x01\\x02\\x03\\x04\\x05\\x06\\x07\\x08\\x09\\x0A\\x0B\\x0C\\x0D\\x0E\\x0F\\x10\\x11\\x12\\x13\\x"
     "14\\x15"
     "\\x16\\x17\\x18\\x19\\x1A\\x1B\\x1C\\x1D\\x1E\\x1F !\"#$%&'()*+,-./\n"
     "end\n",
     1},
    {"AlternativeKeepsPlainText",
     "From: a@example.com\n"
     "Date: Sat, 3 Jan 2027 07:00:00 +0000\n"
     "Content-Type: multipart/mixed; boundary=outer\n"
     "\n"
     "--outer\n"
     "Content-Type: multipart/alternative; boundary=alt\n"
     "\n"
     "--alt\n"
     "Content-Type: text/html; charset=utf-8\n"
     "\n"
     "<p>hi</p>\n"
     "--alt\n"
     "Content-Type: text/plain; charset=utf-8\n"
     "\n"
     "hi\n"
     "--alt--\n"
     "--outer\n"
     "Content-Type: multipart/alternative; boundary=alt2\n"
     "\n"
     "--alt2\n"
     "Content-Type: text/enriched\n"
     "\n"
     "<bold>first</bold>\n"
     "--alt2\n"
     "Content-Type: text/html\n"
     "\n"
     "<b>second</b>\n"
     "--alt2--\n"
     "--outer\n"
     "Content-Type: image/png\n"
     "Content-Transfer-Encoding: base64\n"
     "\n"
     "iVBORw0KGgo=\n"
     "--outer--\n",
     "message 0 mime from=a@example.com to= date=Sat, 3 Jan 2027 07:00:00 +0000 subject=\n"
     " part 1 text/plain charset=utf-8 transfer= name= .txt inline\n"
     "  hi\n"
     " part 2 text/enriched charset= transfer= name= .txt inline\n"
     "  <bold>first</bold>\n"
     " part 3 image/png charset= transfer=base64 name= .png attachment\n"
     "  \\x89PNG\\x0D\\x0A\\x1A\\x0A\n"
     "end\n",
     1},
    {"NestedMessage",
     "From: outer@example.com\n"
     "Subject: fwd\n"
     "Content-Type: multipart/mixed; boundary=m\n"
     "\n"
     "--m\n"
     "Content-Type: text/plain\n"
     "\n"
     "see below\n"
     "--m\n"
     "Content-Type: message/rfc822\n"
     "\n"
     "From: inner@example.com\n"
     "Subject: =?utf-8?Q?=E9=82=AE=E4=BB=B6?=\n"
     "Content-Type: multipart/mixed; boundary=n\n"
     "\n"
     "--n\n"
     "Content-Type: text/plain; charset=\"Big5\"\n"
     "Content-Transfer-Encoding: 8bit\n"
     "\n"
     "\xA4\xA4\xA4\xE5\n"
     "--n\n"
     "Content-Type: application/zip\n"
     "Content-Disposition: attachment\n"
     "Content-Transfer-Encoding: base64\n"
     "\n"
     "UEsDBA==\n"
     "--n--\n"
     "--m\n"
     "Content-Type: text/plain\n"
     "Content-Disposition: attachment; filename=notes.txt\n"
     "\n"
     "last\n"
     "--m--\n",
     "message 0 mime from=outer@example.com to= date= subject=fwd\n"
     " part 1 text/plain charset= transfer= name= .txt inline\n"
     "  see below\n"
     "message 1 mime from=inner@example.com to= date= subject=邮件\n"
     " part 2 text/plain charset=big5 transfer=8bit name= .txt inline\n"
     "  \\xA4\\xA4\\xA4\\xE5\n"
     " part 3 application/zip charset= transfer=base64 name= .zip attachment\n"
     "  PK\\x03\\x04\n"
     "end\n"
     " part 4 text/plain charset= transfer= name=notes.txt .txt attachment\n"
     "  last\n"
     "end\n",
     1},
    {"MboxOfThree",
     "From alice@example.com Sat Jan  3 07:00:00 2027\n"
     "From: alice@example.com\n"
     "Subject: one\n"
     "\n"
     "first body\n"
     "\n"
     "From bob@example.com Sat Jan  3 08:00:00 2027\n"
     "From: bob@example.com\n"
     "Subject: two\n"
     "\n"
     "a quoted line:\n"
     ">From the start\n"
     ">From here too\n"
     "\n"
     "From carol@example.com Sat Jan  3 09:00:00 2027\n"
     "From: carol@example.com\n"
     "Subject: three\n"
     "Content-Type: text/plain; charset=gb2312\n"
     "Content-Transfer-Encoding: base64\n"
     "\n"
     "1tDOxA==\n",
     "message 0 plain from=alice@example.com to= date= subject=one\n"
     " part 1 text/plain charset= transfer= name= .txt inline\n"
     "  first body\\x0A\n"
     "end\n"
     "message 0 plain from=bob@example.com to= date= subject=two\n"
     " part 1 text/plain charset= transfer= name= .txt inline\n"
     "  a quoted line:\\x0A>From the start\\x0A>From here too\\x0A\n"
     "end\n"
     "message 0 mime from=carol@example.com to= date= subject=three\n"
     " part 1 text/plain charset=gb2312 transfer=base64 name= .txt inline\n"
     "  \\xD6\\xD0\\xCE\\xC4\n"
     "end\n",
     3},
    {"NoMime",
     "From: Wang <wang@example.com>\r\n"
     "Date: Sat, 3 Jan 2027 07:00:00 +0800\r\n"
     "Subject: \xD6\xD0\xCE\xC4\r\n"
     "\r\n"
     "\xD6\xD0\xCE\xC4 text\r\n"
     "second line\r\n",
     "message 0 plain from=Wang <wang@example.com> to= date=Sat, 3 Jan 2027 07:00:00 +0800 subject=中文\n"
     " part 1 text/plain charset= transfer= name= .txt inline\n"
     "  \\xD6\\xD0\\xCE\\xC4 text\\x0D\\x0Asecond line\\x0D\\x0A\n"
     "end\n",
     1},
    {"DamagedAndUuencoded",
     "From: a@example.com\n"
     "Content-Type: multipart/mixed; boundary=d\n"
     "\n"
     "--d\n"
     "Content-Type: application/octet-stream\n"
     "Content-Transfer-Encoding: base64\n"
     "\n"
     "aGVsbG8*gd29y\n"
     "--d\n"
     "Content-Type: application/octet-stream\n"
     "Content-Transfer-Encoding: base64\n"
     "\n"
     "aGVsbG8gd29ybG\n"
     "--d\n"
     "Content-Type: application/octet-stream; name=a.bin\n"
     "Content-Transfer-Encoding: x-uuencode\n"
     "\n"
     "begin 644 a.bin\n"
     ")=74@9&%T80 !\n"
     "`\n"
     "end\n"
     "--d\n"
     "Content-Type: application/octet-stream\n"
     "Content-Transfer-Encoding: x-uuencode\n"
     "\n"
     "begin 644 b.bin\n"
     ")=74@9&%T80 !\n"
     "--d--\n",
     "message 0 mime from=a@example.com to= date= subject=\n"
     " part 1 application/octet-stream charset= transfer=base64 name= .bin attachment invalid\n"
     "  hello wor\n"
     " part 2 application/octet-stream charset= transfer=base64 name= .bin attachment cut\n"
     "  hello wor\n"
     " part 3 application/octet-stream charset= transfer=x-uuencode name=a.bin .bin attachment\n"
     "  uu data\\x00\\x01\n"
     " part 4 application/octet-stream charset= transfer=x-uuencode name= .bin attachment cut\n"
     "  uu data\\x00\\x01\n"
     "end\n",
     1},
};

INSTANTIATE_TEST_SUITE_P(Cases, MailReader, ::testing::ValuesIn(kReaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Nesting past the limit is passed over, said, and costs no crash.
std::string nested(std::size_t levels, bool messages) {
  // The string always ends inside an open header block: each level adds a Content-Type to it,
  // closes it, and opens the next one. With levels at 0 the result is a simple text mail.
  std::string s = "From: a@example.com\n";
  for (std::size_t i = 0; i < levels; ++i) {
    // A boundary of its own for each level ties every delimiter line to one multipart.
    const std::string b = "b" + std::to_string(i);
    s += messages ? "Content-Type: message/rfc822\n\nFrom: x@example.com\n"
                  : "Content-Type: multipart/mixed; boundary=" + b + "\n\n--" + b + "\n";
  }
  // No multipart is ever closed, so the line feed after "deep" belongs to the content and appears
  // as \x0A in the transcript.
  return s + "Content-Type: text/plain\n\ndeep\n";
}

TEST(MailHostile, DeepNestingIsCut) {
  for (bool messages : {false, true}) {
    // A nested message is two levels: the message/rfc822 part and the message's body.
    const Read shallow = read(nested(yot::kMaxMailDepth / 2 - 2, messages));
    // For messages, 2 * (kMaxMailDepth / 2 - 2) levels stay at least four below the limit, which
    // leaves room for the outer mail and the text part.
    EXPECT_FALSE(shallow.summary.too_deep);
    EXPECT_NE(shallow.text.find("  deep\\x0A"), std::string::npos);
    // The depth must lie well beyond kMaxMailDepth; should the limit ever be raised towards 5000,
    // this number has to grow with it.
    const Read r = read(nested(5000, messages));
    EXPECT_TRUE(r.summary.too_deep);
    EXPECT_EQ(r.text.find("deep"), std::string::npos);
    // Messages inside messages do not add to the count, however many were entered before the cut.
    EXPECT_EQ(r.summary.messages, 1u);
  }
}

// Broken structure and bytes: the reader ends, with what it could read.
TEST(MailHostile, BrokenInputsEnd) {
  std::string binary;
  // Fixed arithmetic gives the same bytes on every run. The largest product, 69999 * 7919, is
  // about 554 million and stays within a 32-bit int; the cast then keeps the low eight bits.
  for (int i = 0; i < 70000; ++i) binary += static_cast<char>((i * 7919) >> 3);
  struct Broken {
    std::string input;
    std::size_t messages;
    // Looked up with find, so only this piece is pinned down. For the multipart without a
    // boundary, for example, just the message line is required, and what becomes of its body is
    // left open.
    const char* shows;  // a piece of the transcript
  };
  // An unclosed multipart still hands over its last part up to the end of the input. Two mbox
  // lines in direct succession make one message, as no empty line separates them. The subject of 1
  // MiB checks that the body behind an oversized header is still reached.
  const Broken cases[] = {
      {"", 0, ""},
      {"From ", 0, ""},
      {binary, 0, ""},
      {"From: a\nContent-Type: multipart/mixed; boundary=x\n\n--x\nContent-Type: text/plain\n\nnever closed",
       1, " part 1 text/plain charset= transfer= name= .txt inline\n  never closed\n"},
      {"From: a\nContent-Type: multipart/mixed\n\nno boundary\n", 1, "message 0 mime from=a "},
      {"From: a\nContent-Type: message/rfc822\n\n", 1, "message 0 mime from=a "},
      {"From: a\nContent-Type: text/plain; charset=\"=?x?B?////?=\"; name*0*=bad%ZZ; name*1=\"\n\n", 1,
       " part 1 text/plain "},
      {"From a Sat Jan  3 07:00:00 2027\nFrom b Sat Jan  3 07:00:00 2027\n", 1, " part 1 text/plain "},
      {"From: a\nSubject: " + std::string(1 << 20, 'x') + "\n\nbody\n", 1, "  body\\x0A\n"},
  };
  for (const Broken& c : cases) {
    // The small buffer makes the broken structure meet refills in awkward places as well.
    const Read r = read(c.input, 7);
    // read_error is for a stream that fails, not for malformed mail, so it must stay unset here.
    // The input is escaped and cut to 60 bytes because some rows are binary or very long.
    EXPECT_FALSE(r.summary.read_error) << shown(c.input.substr(0, 60));
    EXPECT_EQ(r.summary.messages, c.messages) << shown(c.input.substr(0, 60));
    EXPECT_NE(r.text.find(c.shows), std::string::npos) << r.text.substr(0, 300);
  }
}

TEST(MailReaderControl, VisitorStopsTheWalk) {
  // The -1 keeps the stream from failing and is there only to reach the last argument, which stops
  // the visitor after one part.
  const Read r = read(kReaderCases[0].mail, 4096, -1, 1);
  EXPECT_TRUE(r.summary.stopped);
  EXPECT_NE(r.text.find(" part 1 "), std::string::npos);
  EXPECT_EQ(r.text.find(" part 2 "), std::string::npos);
}

// A sink that refuses a block ends that copy, not the walk.
TEST(MailReaderControl, SinkStopsTheCopy) {
  struct Refuser : yot::MailVisitor {
    std::vector<bool> copied;
    void message(const MailHeaders&) override {}
    bool part(const MailPart&, MailContent& content) override {
      // The refusal ends write_to with false, while part() itself returns true, so the reader is
      // still asked for the next part.
      copied.push_back(content.write_to([](const std::uint8_t*, std::size_t) { return false; }));
      return true;
    }
  } v;
  InStream in;
  in.open_memory(kReaderCases[0].mail, false);
  const MailSummary s = yot::read_mail(in, v);
  // Three entries, one for each leaf of the mail: the reader must find the next boundary by itself
  // even though the content before it was not taken.
  EXPECT_EQ(v.copied, std::vector<bool>(3, false));
  EXPECT_FALSE(s.stopped);
}

TEST(MailReaderControl, ReadErrorIsSaid) {
  const std::string& mail = kReaderCases[0].mail;
  // Half the mail lies well past its header block, and a buffer of 64 is far smaller than that, so
  // several refills succeed before the one that fails.
  const Read r = read(mail, 64, static_cast<std::int64_t>(mail.size() / 2));
  EXPECT_TRUE(r.summary.read_error);
}

// Mails that Python's email package writes (tests/data/mail/make_mails.py):
// every attachment decodes byte for byte, its hanzi name as Python wrote it.
TEST(MailPython, AttachmentsByteForByte) {
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not on PATH";
  // The process id keeps test runs at the same time apart. Clearing the folder first matters
  // because an id can come round again and a failed run leaves its folder behind.
  const fs::path dir = fs::path(::testing::TempDir()) / ("yot_mail_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string script = std::string(YOT_SOURCE_DIR) + "/tests/data/mail/make_mails.py";
  const int status = std::system(("python3 '" + script + "' '" + dir.string() + "'").c_str());
  // The exit code means something only if the shell ended normally, hence WIFEXITED first. The
  // test stops here on failure because everything below reads the files the script writes.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  InStream in;
  ASSERT_TRUE(in.open((dir / "mails.mbox").string(), false, 4096));
  Transcript t;
  const MailSummary s = yot::read_mail(in, t);
  // The manifest: the number of messages, then a line a leaf as the transcript
  // shows it; the bytes of leaf N in expect/N.
  std::ifstream manifest(dir / "manifest.txt");
  std::size_t messages = 0, leaves = 0;
  manifest >> messages;
  EXPECT_TRUE(s.mbox);
  EXPECT_EQ(s.messages, messages);
  std::string line;
  // Reading the number leaves the rest of its line unread. Without this call the loop would take
  // that remainder as the first leaf and compare each later line with the wrong content.
  std::getline(manifest, line);
  while (std::getline(manifest, line)) {
    // Leaves are numbered from 0 across the whole mbox, which matches the order of
    // Transcript::contents but not the part index that is printed.
    const std::string expected = yot::test::slurp((dir / "expect" / std::to_string(leaves)).string());
    // Must come before the indexing below: a reader that finds too few leaves would otherwise send
    // it past the end of the vector.
    ASSERT_LT(leaves, t.contents.size());
    // Compared inside EXPECT_TRUE so that a mismatch prints the leaf and its manifest line instead
    // of two binary blobs.
    EXPECT_TRUE(t.contents[leaves] == expected) << "leaf " << leaves << ": " << line;
    // The line may stand anywhere in the transcript; the order of the leaves is checked through
    // their bytes alone.
    EXPECT_NE(t.text.find(line), std::string::npos) << line;
    ++leaves;
  }
  // Catches leaves the manifest does not list, which the loop cannot notice.
  EXPECT_EQ(leaves, t.contents.size());
  // After a failure the folder stays, so that the mails and the expected bytes can be examined.
  if (!HasFailure()) fs::remove_all(dir);
}

}  // namespace
