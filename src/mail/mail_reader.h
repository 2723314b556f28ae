// Mails and mboxes read with GMime: the messages of a file, their headers and
// their leaf parts, handed in order to a visitor in plain C++ types. Content
// stays in the file until the visitor asks for it, and then comes in blocks
// with its transfer encoding undone, still in the charset it declares.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace yot {

class InStream;

// The first bytes of a file (a block, up to 64 KiB is plenty) open a mail:
// an mbox "From " line with a sender and a date, or a block of header fields
// up to an empty line that holds From: and one of Date:, Message-ID: or
// MIME-Version:.
bool looks_like_mail(const std::uint8_t* data, std::size_t n);

// Header fields of one message, RFC 2047 words decoded to UTF-8.
struct MailHeaders {
  std::string from, to, date, subject;
  std::size_t depth = 0;      // 0 for a message of the file, 1 inside its message/rfc822 part, ...
  bool mime_encoded = false;  // multipart, a nested message, or base64 / QP / uuencoded content
};

// One leaf part. Strings are lower case but for the file name.
struct MailPart {
  std::string content_type;  // "text/plain" (a message without a type is text/plain)
  std::string charset;       // as declared, "" when none
  std::string transfer;      // "base64", "quoted-printable", "x-uuencode", "7bit", ... or ""
  std::string file_name;     // RFC 2231 and RFC 2047 decoded to UTF-8; "" when none
  std::string extension;     // ".png", ".pdf", ".txt", ".bin" ...: what its type suggests
  bool attachment = false;   // disposition attachment, a file name, or not text/*
  std::size_t index = 0;     // 1-based, counted over the file's message and the messages inside it
};

// What went wrong in a part's transfer encoding, as far as the copy could tell.
struct MailDamage {
  bool invalid = false;  // base64: a byte outside the alphabet, or data after the padding
  bool cut = false;      // base64: not a whole number of quanta; uuencode: no "begin" or "end" line
  bool any() const { return invalid || cut; }
};

// The content of the part a visitor is shown, while it is shown.
class MailContent {
 public:
  using Sink = std::function<bool(const std::uint8_t* data, std::size_t n)>;
  // Copies the content, its transfer encoding decoded, in blocks to `sink`
  // (the bytes of the declared charset, unconverted). False when the sink
  // returned false or the input could not be read.
  virtual bool write_to(const Sink& sink) = 0;
  // The faults the last write_to found.
  virtual MailDamage damage() const = 0;

 protected:
  ~MailContent() = default;
};

class MailVisitor {
 public:
  virtual ~MailVisitor() = default;
  // A message begins: one of the file, or one inside a message/rfc822 part.
  virtual void message(const MailHeaders& headers) = 0;
  // A leaf of the message last begun; false stops the walk.
  virtual bool part(const MailPart& part, MailContent& content) = 0;
  // The message last begun has no more parts.
  virtual void end_message() {}
};

struct MailSummary {
  bool mbox = false;         // the file starts with "From "
  std::size_t messages = 0;  // messages of the file, not counting those inside them
  bool stopped = false;      // the visitor stopped the walk
  bool too_deep = false;     // parts nested deeper than kMaxMailDepth were passed over
  bool read_error = false;   // the input stream failed
  std::string unavailable;   // why the mail module could not be loaded ("" when it was)
};

// Multiparts and messages nested deeper than this are not walked.
constexpr std::size_t kMaxMailDepth = 64;

// Walks every message of `in`, from its start, in order: an mbox when the
// file starts with "From ", else one message. `in` is read as raw bytes at
// exact offsets (peek and seek), so it must stay open and untouched during the call.
// GMime and the libraries it needs are loaded with the first call, from
// the mail module beside the program (or where it is installed); when it
// cannot be loaded, `unavailable` says why and nothing is read.
MailSummary read_mail(InStream& in, MailVisitor& visitor);

// The module's reader, and what the module hands over.
MailSummary read_mail_with_gmime(InStream& in, MailVisitor& visitor);
using ReadMail = MailSummary (*)(InStream&, MailVisitor&);

}  // namespace yot
