// A mail or mailbox with MIME content: every attachment to its own file, the
// text of every message (its From, To, Date and Subject, and its text parts,
// each read by the charset it declares) gathered into one text that the run
// converts as any text. A mail without MIME content is text as it stands.
#include <algorithm>
#include <cerrno>
#include <vector>
#include <sstream>

#include "common/failure.h"
#include "common/losses.h"
#include "convert/part_text.h"
#include "driver/archive.h"
#include "driver/program.h"
#include "formats/uue_format.h"
#include "mail/mail_reader.h"
#include "platform/os_error.h"

namespace yot {

bool is_text_part(const MailPart& part) { return !part.attachment && part.content_type.rfind("text/", 0) == 0; }

std::string mail_part_name(const MailPart& part, const std::string& stem) {
  if (auto name = begin_file_name(part.file_name)) return *name;
  return stem + ".part" + std::to_string(part.index) + part.extension;
}

namespace {

// Tells whether any message holds MIME content, and counts the files the mail would give.
class MailCount final : public MailVisitor {
 public:
  explicit MailCount(bool whole) : whole_(whole) {}
  void message(const MailHeaders& h) override { encoded = encoded || h.mime_encoded; }
  bool part(const MailPart& part, MailContent&) override {
    if (!is_text_part(part)) ++files;
    return whole_ || !encoded;
  }
  bool encoded = false;
  std::size_t files = 0;

 private:
  bool whole_;
};

void header_line(std::string& text, const char* name, const std::string& value) {
  if (!value.empty()) text += std::string(name) + ": " + value + "\n";
}

// The bytes without the ranges (and the line that ends each), which stand in order.
std::string without(const std::string& bytes, std::vector<std::pair<std::int64_t, std::int64_t>> cut) {
  if (cut.empty()) return bytes;
  std::sort(cut.begin(), cut.end());
  std::string kept;
  std::size_t at = 0;
  for (auto [from, to] : cut) {
    const auto f = static_cast<std::size_t>(std::max<std::int64_t>(from, 0));
    if (f < at) continue;
    kept.append(bytes, at, f - at);
    // The line that closed the data ("end", "====") goes with them.
    std::size_t end = std::min(bytes.size(), static_cast<std::size_t>(to));
    if (bytes.compare(end, 3, "end") == 0 || bytes.compare(end, 4, "====") == 0) {
      const std::size_t lf = bytes.find('\n', end);
      end = lf == std::string::npos ? bytes.size() : lf + 1;
    }
    at = end;
  }
  kept.append(bytes, at, std::string::npos);
  return kept;
}

}  // namespace

// What a mail's walk gathers: its text, and each attachment put in place.
class MailGathering final : public MailVisitor {
 public:
  MailGathering(Program& program, std::string base) : p_(program), base_(std::move(base)) {}

  void message(const MailHeaders& h) override {
    if (!text.empty()) text += "\n";
    header_line(text, "From", h.from);
    header_line(text, "To", h.to);
    header_line(text, "Date", h.date);
    header_line(text, "Subject", h.subject);
    text += "\n";
  }

  bool part(const MailPart& part, MailContent& content) override {
    if (is_text_part(part)) {
      std::string bytes;
      content.write_to([&](const std::uint8_t* d, std::size_t n) {
        bytes.append(reinterpret_cast<const char*>(d), n);
        return true;
      });
      // Uuencoded, base64 and yEnc files in a text part are files of the mail; their lines leave its text.
      std::vector<std::pair<std::int64_t, std::int64_t>> cut;
      status |= p_.convert_held_files(bytes, cut);
      PartText t = part_text_in_utf8(without(bytes, cut), part.charset);
      dropped += t.dropped;
      text += t.utf8;
      if (!t.utf8.empty() && t.utf8.back() != '\n') text += "\n";
      return true;
    }
    status |= p_.put_part(mail_part_name(part, base_), content);
    return true;
  }

  std::string text;
  unsigned long dropped = 0;
  int status = 0;

 private:
  Program& p_;
  std::string base_;
};

MailLook look_at_mail(FileSystem& fs, const std::string& in_name, std::uint8_t in_state, bool forced, bool whole,
                      const std::string& head) {
  MailLook look;
  if (forced && in_state != IN_MAIL) return look;
  if (!forced && !looks_like_mail(reinterpret_cast<const std::uint8_t*>(head.data()), head.size())) return look;
  InStream in;
  if (!fs.open_in(in_name, false, in)) return look;
  MailCount count(whole);
  const MailSummary summary = read_mail(in, count);
  if (!summary.unavailable.empty()) {
    look.unavailable = summary.unavailable;
    return look;
  }
  if (summary.read_error) {
    look.error = in.os_error() != 0 ? in.os_error() : EIO;
    return look;
  }
  // A mail without MIME content is read as any input is: its uuencoded,
  // base64 and yEnc files (posted parts too) decode as an archive's, and
  // its text converts as it always has.
  look.encoded = count.encoded;
  look.files = count.files + 1;
  look.messages = summary.messages;
  look.mbox = summary.mbox;
  look.route = count.encoded || forced;
  return look;
}

bool Program::mail_route(bool& counted_files, std::size_t& files) {
  const bool forced = settings_.in_over != 0;
  // The whole count only where the files need a folder said.
  const bool whole = out_how_ == OutName::kTyped || files_->is_stdin(in_name);
  static const std::string kNone;
  const MailLook look = look_at_mail(*files_, in_name, in_state, forced, whole, forced ? kNone : head());
  // Without its module a mail is read as the text it is, and the user is told why.
  if (!look.unavailable.empty()) {
    err_ << "yot: " << shown(in_name) << ": read as text, not as mail: " << look.unavailable << "\n";
    return false;
  }
  if (look.error != 0) throw Failure{format_message("Fail to read file", in_name), 1, reason_line(in_name, look.error)};
  counted_files = whole;
  files = look.files;
  return look.route;
}

int Program::convert_mail(bool counted, std::size_t files) {
  auto run = std::make_unique<ArchiveRun>();
  archive_run_ = std::move(run);
  if (const int status = choose_archive_folder(counted ? files : 2, counted); status != 0) return status;
  ArchiveRun& a = *archive_run_;
  archive_ = &a;
  InStream in;
  if (!files_->open_in(in_name, false, in)) {
    throw Failure{format_message("Fail to open file", in_name), 1, reason_line(in_name, in.os_error())};
  }
  MailGathering gathering(*this, name_stem(in_name));
  const MailSummary summary = read_mail(in, gathering);
  in.close();
  int status = gathering.status;
  if (summary.read_error) {
    *msg_ << format_message("Fail to read file", in_name);
    status = 1;
  }
  // The messages' text, converted as the run's output text.
  ArchiveUnit text;
  text.pieces.push_back({{}, 0, 0, std::move(gathering.text)});
  text.kind = IN_MAIL;
  try {
    status |= convert_unit(text, typed_out_);
  } catch (const Failure& f) {
    *msg_ << f.message;
    err_ << f.reason;
    status = 1;
  }
  if (gathering.dropped > 0) {
    Losses lost;
    lost.invalid = gathering.dropped;
    *msg_ << lost.report(in_name);
  }
  archive_ = nullptr;
  say_decoded(a);
  return status;
}

// An attachment into its file, whole or not at all (a damaged one is kept
// only where no file had its name, as cut data are).
int Program::put_part(const std::string& name, MailContent& content) {
  const std::string beside = beside_input();
  std::string path = archive_->dir.empty() ? beside.substr(0, name_position(beside)) + name : archive_->dir + "/" + name;
  out_name = path;
  claim_name();
  path = out_name;
  if (files_->same_file(in_name, path)) {
    *msg_ << format_message("Output file is the input file", path);
    return 1;
  }
  const bool replaces = files_->exists(path);
  OutStream out;
  if (!files_->create_out(path, out, OutName::kDerived)) {
    *msg_ << format_message("Fail to create output file", path);
    err_ << reason_line(path, out.os_error());
    return 1;
  }
  const bool read = content.write_to([&](const std::uint8_t* d, std::size_t n) {
    out.write(d, n);
    return true;
  });
  int status = 0;
  if (!read) {
    out.discard();
    *msg_ << format_message("Fail to read file", in_name);
    return 1;
  }
  if (content.damage().any()) {
    *msg_ << "Bad data in " << shown(path) << ": " << (content.damage().cut ? "cut" : "invalid") << " base64.\n";
    status = 1;
    if (replaces) {
      out.discard();
      return status;
    }
  }
  if (!out.commit()) {
    *msg_ << format_message("Fail to write output file", path);
    err_ << reason_line(path, out.os_error());
    return 1;
  }
  archive_->written.push_back(shown(path) + archive_->renamed);
  if (report != nullptr) report->outputs.push_back(path);
  return status;
}

}  // namespace yot
