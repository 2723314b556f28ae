// The mail unit: the probe of a mail's opening.
#include <gtest/gtest.h>

#include <string>

#include "mail/mail_reader.h"

namespace {

struct ProbeCase {
  const char* name;
  std::string bytes;
  bool mail;
};

class MailProbe : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(MailProbe, Verdict) {
  const std::string& s = GetParam().bytes;
  EXPECT_EQ(yot::looks_like_mail(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()), GetParam().mail);
}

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

INSTANTIATE_TEST_SUITE_P(Cases, MailProbe, ::testing::ValuesIn(kProbeCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
