// read_mail: GMime's parser over a yot InStream. The parser keeps each leaf's
// content as a range of the stream (persist mode), so a message in memory is
// its headers and structure; the content is read again, and decoded, only
// when the visitor asks for it.
#include "mail/mail_reader.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/in_stream.h"

// A GMimeStream over an InStream, bounded like every GMime stream: positions
// are offsets in the whole input, bound_end -1 when open-ended. Substreams
// share the InStream, so each read first puts it at the stream's own position.
struct YotInStream {
  // The parent has to stay the first member: GObject and the casts in this code treat a pointer to
  // the whole struct and a pointer to its parent as the same address.
  GMimeStream parent;
  // Borrowed: the caller's InStream must outlive this stream and each substream made from it.
  yot::InStream* in;
};
struct YotInStreamClass {
  GMimeStreamClass parent_class;
};

// The macro defines yot_in_stream_get_type and looks for yot_in_stream_class_init and
// yot_in_stream_init by name, which is why those two stand outside the namespace.
G_DEFINE_TYPE(YotInStream, yot_in_stream, GMIME_TYPE_STREAM)

namespace yot {

namespace {

InStream& input(GMimeStream* s) { return *reinterpret_cast<YotInStream*>(s)->in; }

// Hands the caller one reference to release. The construct call sets the bounds and puts the
// position at start, so a new substream reads from its own beginning.
GMimeStream* make_stream(InStream& in, gint64 start, gint64 end) {
  auto* s = static_cast<YotInStream*>(g_object_new(yot_in_stream_get_type(), nullptr));
  s->in = &in;
  g_mime_stream_construct(&s->parent, start, end);
  return &s->parent;
}

// Whether a byte stands at `at`.
bool byte_at(InStream& in, gint64 at) {
  std::size_t available = 0;
  // This moves the shared InStream without touching any stream's position; the next stream_read
  // notices the difference and seeks back.
  if (!in.seek(at)) return false;
  in.peek(available);
  return available > 0;
}

ssize_t stream_read(GMimeStream* s, char* buf, size_t len) {
  InStream& in = input(s);
  // A bounded stream never reads past its end: with bound_end 100 and position 90, a request for
  // 4096 bytes becomes 10. The outer max turns a position beyond the end into 0 instead of a huge
  // unsigned length.
  if (s->bound_end != -1)
    len = static_cast<size_t>(std::max<gint64>(0, std::min<gint64>(s->bound_end - s->position, len)));
  if (len == 0) return 0;
  if (in.tell() != s->position && !in.seek(s->position)) return 0;
  std::size_t n = 0;
  // A peek may offer fewer bytes than are wanted, so pieces are gathered until the request is
  // filled or nothing more is available.
  while (n < len) {
    std::size_t available = 0;
    const std::uint8_t* p = in.peek(available);
    if (available == 0) break;
    const std::size_t take = std::min(available, len - n);
    std::memcpy(buf + n, p, take);
    in.skip(take);
    n += take;
  }
  // An error is reported only when no byte was read; bytes gathered before it are still delivered.
  if (n == 0 && in.error()) return -1;
  s->position += static_cast<gint64>(n);
  return static_cast<ssize_t>(n);
}

ssize_t stream_write(GMimeStream*, const char*, size_t) { return -1; }
int stream_flush(GMimeStream*) { return 0; }
int stream_close(GMimeStream*) { return 0; }  // the InStream belongs to the caller

// A bounded stream answers from its position alone. An open-ended one has no known end, so it has
// to look for a next byte in the input.
gboolean stream_eos(GMimeStream* s) {
  if (s->bound_end != -1) return s->position >= s->bound_end;
  return !byte_at(input(s), s->position);
}

// Only the position changes here; the InStream itself is moved by the next read.
int stream_reset(GMimeStream* s) {
  s->position = s->bound_start;
  return 0;
}

// The open-ended stream over the whole input tells no length, as a pipe's
// does not (InStream knows no size); the parser never asks for it.
gint64 stream_length(GMimeStream* s) { return s->bound_end != -1 ? s->bound_end - s->bound_start : -1; }

// Works on the position alone and leaves it as it was when the target is refused. A plain offset
// counts from the start of the whole input, not from bound_start. With bounds 100 and 200, an
// offset of -10 from the end gives 190, while +1 from the end or a plain 50 returns -1.
gint64 stream_seek(GMimeStream* s, gint64 offset, GMimeSeekWhence whence) {
  if (whence == GMIME_STREAM_SEEK_END && s->bound_end == -1) return -1;
  gint64 target = offset;
  if (whence == GMIME_STREAM_SEEK_CUR) target = s->position + offset;
  if (whence == GMIME_STREAM_SEEK_END) target = s->bound_end + offset;
  if (target < s->bound_start || (s->bound_end != -1 && target > s->bound_end)) return -1;
  s->position = target;
  return target;
}

gint64 stream_tell(GMimeStream* s) { return s->position; }

// Start and end are passed on unchanged because they are offsets in the whole input already. The
// new stream has a position of its own, so reading it does not disturb the position of s.
GMimeStream* stream_substream(GMimeStream* s, gint64 start, gint64 end) {
  return make_stream(input(s), start, end);
}

}  // namespace

}  // namespace yot

// GObject runs this once for the class, before the first instance exists; from then on GMime's
// generic stream calls arrive at the functions above.
static void yot_in_stream_class_init(YotInStreamClass* klass) {
  GMimeStreamClass* c = &klass->parent_class;
  c->read = yot::stream_read;
  c->write = yot::stream_write;
  c->flush = yot::stream_flush;
  c->close = yot::stream_close;
  c->eos = yot::stream_eos;
  c->reset = yot::stream_reset;
  c->seek = yot::stream_seek;
  c->tell = yot::stream_tell;
  c->length = yot::stream_length;
  c->substream = yot::stream_substream;
}

// The pointer stays null until make_stream fills it in, so streams of this type are to be made
// there and not by g_object_new alone.
static void yot_in_stream_init(YotInStream* s) { s->in = nullptr; }

namespace yot {

namespace {

// g_mime_init once per process, whichever thread comes first.
void start_gmime() {
  // The flag is shared by all calls, and a thread that arrives during the initialisation waits
  // until it is done.
  static std::once_flag once;
  std::call_once(once, [] { g_mime_init(); });
}

template <typename T>
struct Unref {
  // Gives back one reference, so Owned is only for references held by this code. Objects that
  // GMime merely lends, such as a message's body or a part's content, must stay plain pointers.
  void operator()(T* p) const { g_object_unref(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, Unref<T>>;

struct Free {
  // GLib allocated these strings, so they go back through g_free and not through delete.
  void operator()(char* p) const { g_free(p); }
};
using GlibText = std::unique_ptr<char, Free>;

// Only A to Z change, whatever the locale; the bytes of UTF-8 characters beyond ASCII pass through
// untouched.
std::string lower(std::string s) {
  for (char& c : s) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c;
  return s;
}

std::string text(const char* s) { return s != nullptr ? s : ""; }

std::string trimmed(std::string s) {
  const std::size_t start = s.find_first_not_of(" \t\r\n");
  // Text of blanks alone ends here, so the search from the back is sure to find a character. For
  // two blanks, "a b" and a line end, start is 2, the last character is at 4, and the length is 3.
  if (start == std::string::npos) return "";
  return s.substr(start, s.find_last_not_of(" \t\r\n") - start + 1);
}

// The address list as a reader sees it (UTF-8, no encoded words); the raw
// field when GMime could not read addresses in it.
std::string addresses(GMimeMessage* m, InternetAddressList* list, const char* field) {
  std::string s;
  if (list != nullptr && internet_address_list_length(list) > 0)
    s = text(GlibText(internet_address_list_to_string(list, nullptr, FALSE)).get());
  return s.empty() ? trimmed(text(g_mime_object_get_header(GMIME_OBJECT(m), field))) : s;
}

// These are the encodings that need a decoder; content in any other is handed on byte for byte.
// PartContent relies on the same answer to decide whether it makes a filter.
bool transfer_encoded(GMimeContentEncoding e) {
  return e == GMIME_CONTENT_ENCODING_BASE64 || e == GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE ||
         e == GMIME_CONTENT_ENCODING_UUENCODE;
}

bool mime_encoded(GMimeObject* body) {
  if (body == nullptr) return false;
  // A container counts as encoded by its structure alone, without a look at the encodings of its
  // children.
  if (GMIME_IS_MULTIPART(body) || GMIME_IS_MESSAGE_PART(body)) return true;
  return GMIME_IS_PART(body) && transfer_encoded(g_mime_part_get_content_encoding(GMIME_PART(body)));
}

MailHeaders headers_of(GMimeMessage* m, std::size_t depth) {
  MailHeaders h;
  h.from = addresses(m, g_mime_message_get_from(m), "From");
  h.to = addresses(m, g_mime_message_get_to(m), "To");
  h.date = trimmed(text(g_mime_object_get_header(GMIME_OBJECT(m), "Date")));
  h.subject = trimmed(text(g_mime_message_get_subject(m)));
  h.depth = depth;
  h.mime_encoded = mime_encoded(g_mime_message_get_mime_part(m));
  return h;
}

struct TypeExtension {
  std::string_view type, extension;
};

// The usual extension of a type; a type not listed takes its family's row ("text/"), or ".bin".
constexpr TypeExtension kExtensions[] = {
    {"text/plain", ".txt"},
    {"text/html", ".html"},
    {"text/csv", ".csv"},
    {"text/xml", ".xml"},
    {"text/calendar", ".ics"},
    {"text/", ".txt"},
    {"image/png", ".png"},
    {"image/jpeg", ".jpg"},
    {"image/gif", ".gif"},
    {"image/bmp", ".bmp"},
    {"image/tiff", ".tif"},
    {"image/webp", ".webp"},
    {"image/svg+xml", ".svg"},
    {"application/pdf", ".pdf"},
    {"application/zip", ".zip"},
    {"application/gzip", ".gz"},
    {"application/x-gzip", ".gz"},
    {"application/x-tar", ".tar"},
    {"application/json", ".json"},
    {"application/xml", ".xml"},
    {"application/rtf", ".rtf"},
    {"application/msword", ".doc"},
    {"application/pgp-signature", ".asc"},
    {"audio/mpeg", ".mp3"},
    {"audio/wav", ".wav"},
    {"video/mp4", ".mp4"},
    {"message/rfc822", ".eml"},
};

std::string extension_of(std::string_view type) {
  // The first matching row wins, so the exact text types must stay above the "text/" row:
  // "text/css" falls to ".txt", but "text/html" must meet its own row first. The comparison is
  // exact, so the type has to come in small letters, as describe passes it.
  for (const auto& row : kExtensions) {
    if (type == row.type || (row.type.ends_with('/') && type.starts_with(row.type)))
      return std::string(row.extension);
  }
  return ".bin";
}

std::string transfer_of(GMimePart* p) {
  // GMime has no name for an encoding that is absent or that it does not know; the header's own
  // words are then given, or an empty string without a header.
  const char* known = g_mime_content_encoding_to_string(g_mime_part_get_content_encoding(p));
  if (known != nullptr) return known;
  return lower(trimmed(text(g_mime_object_get_header(GMIME_OBJECT(p), "Content-Transfer-Encoding"))));
}

MailPart describe(GMimePart* p, std::size_t index) {
  GMimeObject* o = GMIME_OBJECT(p);
  GMimeContentType* type = g_mime_object_get_content_type(o);
  MailPart part;
  part.content_type =
      type != nullptr ? lower(text(GlibText(g_mime_content_type_get_mime_type(type)).get())) : "";
  // The default is set before the extension and the attachment flag are worked out, since both
  // depend on the type.
  if (part.content_type.empty()) part.content_type = "text/plain";
  part.charset =
      type != nullptr ? lower(trimmed(text(g_mime_content_type_get_parameter(type, "charset")))) : "";
  part.transfer = transfer_of(p);
  part.file_name = text(g_mime_part_get_filename(p));
  part.extension = extension_of(part.content_type);
  GMimeContentDisposition* d = g_mime_object_get_content_disposition(o);
  // One of three signs is enough: the disposition says so, there is a file name, or the type is
  // not text. An inline image therefore counts as an attachment, and so does a plain text part
  // with a name.
  part.attachment = (d != nullptr && g_mime_content_disposition_is_attachment(d)) ||
                    !part.file_name.empty() || !part.content_type.starts_with("text/");
  part.index = index;
  return part;
}

// The bytes of base64 text by what they are to it.
enum Base64Class : std::uint8_t { kBlank = 0, kLetter = 1, kPad = 2, kInvalid = 4 };

// Padding and invalid bytes have separate bits, so that scan can gather both with one OR over a
// block; blanks are 0 and leave no trace in it.
constexpr std::array<std::uint8_t, 256> base64_classes() {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    const bool letter =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
    t[c] = letter ? kLetter : blank ? kBlank : c == '=' ? kPad : kInvalid;
  }
  return t;
}

constexpr std::array<std::uint8_t, 256> kBase64Class = base64_classes();

// Base64 as RFC 2045 has it: the alphabet in quanta of four, "=" padding only
// at the end of the last, line breaks and blanks anywhere.
class Base64Check {
 public:
  // State carries over between calls, so a quantum may be split across blocks.
  void scan(const std::uint8_t* p, std::size_t n) {
    // The usual block, letters and line breaks alone, is only counted.
    std::uint64_t letters = 0;
    unsigned others = 0;
    for (std::size_t i = 0; i < n; ++i) {
      letters += kBase64Class[p[i]] == kLetter;
      others |= kBase64Class[p[i]] & (kPad | kInvalid);
    }
    // Once padding has been seen, even a block of letters alone must go through step, because a
    // letter after padding is invalid. Nothing has been added to count_ at this point, so the
    // second pass counts no byte twice.
    if (others == 0 && !padded_) {
      count_ += letters;
      return;
    }
    for (std::size_t i = 0; i < n; ++i) step(p[i]);
  }
  // Six letters leave a remainder of 2 and count as cut; "QQ==" counts 4 and is whole. Invalid
  // bytes are not counted, so they do not change this result.
  void finish(MailDamage& d) const {
    d.invalid = invalid_;
    d.cut = count_ % 4 != 0;
  }

 private:
  void step(std::uint8_t c) {
    const std::uint8_t k = kBase64Class[c];
    if (k == kBlank) return;
    if (k == kLetter && !padded_) {
      ++count_;
    } else if (k == kPad && count_ % 4 >= 2) {
      padded_ = true;
      ++count_;
    } else {
      invalid_ = true;
    }
  }

  std::uint64_t count_ = 0;  // letters and padding
  bool padded_ = false;
  bool invalid_ = false;
};

class PartContent final : public MailContent {
 public:
  explicit PartContent(GMimePart* part) : part_(part) {}

  // Can be called again: the damage is cleared, the stream is rewound in copy and a new decoder is
  // made each time. A part without content succeeds without calling the sink. False means a failed
  // rewind or read, or a sink that refused.
  bool write_to(const Sink& sink) override {
    damage_ = {};
    GMimeDataWrapper* wrapper = g_mime_part_get_content(part_);
    GMimeStream* raw = wrapper != nullptr ? g_mime_data_wrapper_get_stream(wrapper) : nullptr;
    if (raw == nullptr) return true;
    const GMimeContentEncoding encoding = g_mime_data_wrapper_get_encoding(wrapper);
    Owned<GMimeFilter> decoder(transfer_encoded(encoding) ? g_mime_filter_basic_new(encoding, FALSE)
                                                          : nullptr);
    return copy(raw, encoding, decoder.get(), sink);
  }

  MailDamage damage() const override { return damage_; }

 private:
  static constexpr std::size_t kBlock = 64 * 1024;

  bool copy(GMimeStream* raw, GMimeContentEncoding encoding, GMimeFilter* decoder, const Sink& sink) {
    if (g_mime_stream_reset(raw) != 0) return false;
    Base64Check check;
    const bool base64 = encoding == GMIME_CONTENT_ENCODING_BASE64;
    block_.resize(kBlock);
    for (;;) {
      const ssize_t n = g_mime_stream_read(raw, block_.data(), kBlock);
      if (n < 0) return false;
      if (base64)
        check.scan(reinterpret_cast<const std::uint8_t*>(block_.data()), static_cast<std::size_t>(n));
      // The empty read at the end goes through pass as well, before the loop is left, so that the
      // decoder can give out what it still holds.
      if (!pass(decoder, static_cast<std::size_t>(n), n == 0, sink)) return false;
      if (n == 0) break;
    }
    // Damage is recorded only after the whole content has gone through; a copy that stops early
    // leaves it clear.
    if (base64) check.finish(damage_);
    if (encoding == GMIME_CONTENT_ENCODING_UUENCODE) damage_.cut = !uu_complete(decoder);
    return true;
  }

  // Hands one block to the sink, through the decoder when there is one.
  bool pass(GMimeFilter* decoder, std::size_t n, bool last, const Sink& sink) {
    // Without a decoder the block itself goes to the sink. With one, the filter call points out at
    // the decoder's output and sets its length.
    char* out = block_.data();
    std::size_t out_len = n;
    std::size_t out_space = 0;
    if (decoder != nullptr && last)
      g_mime_filter_complete(decoder, block_.data(), 0, 0, &out, &out_len, &out_space);
    if (decoder != nullptr && !last)
      g_mime_filter_filter(decoder, block_.data(), n, 0, &out, &out_len, &out_space);
    // A block that decodes to nothing is not offered to the sink and does not stop the copy.
    return out_len == 0 || sink(reinterpret_cast<const std::uint8_t*>(out), out_len);
  }

  static bool uu_complete(GMimeFilter* decoder) {
    // The decoder keeps its progress as bits in its state: both the begin line and the end line
    // must have been met, so this is asked only after the last block.
    const int state = reinterpret_cast<GMimeFilterBasic*>(decoder)->encoder.state;
    return (state & GMIME_UUDECODE_STATE_BEGIN) != 0 && (state & GMIME_UUDECODE_STATE_END) != 0;
  }

  GMimePart* part_;
  MailDamage damage_;
  std::string block_;
};

class Walker {
 public:
  Walker(MailVisitor& visitor, MailSummary& summary) : visitor_(visitor), summary_(summary) {}

  // A message of the file (its leaves numbered from 1).
  void top(GMimeMessage* m) {
    index_ = 0;
    message(m, 0, 0);
  }

 private:
  // False means that the visitor wants no more, and it passes up through every level. end_message
  // is called even then, so each message call to the visitor has its partner.
  bool message(GMimeMessage* m, std::size_t depth, std::size_t nesting) {
    visitor_.message(headers_of(m, depth));
    GMimeObject* body = g_mime_message_get_mime_part(m);
    const bool go_on = body == nullptr || object(body, depth, nesting + 1);
    visitor_.end_message();
    return go_on;
  }

  // Two counts go down the tree: depth grows only at an attached message, nesting at each step
  // into a container or message. A top message has nesting 0 and its body 1; if that body is a
  // multipart, its children have 2, still at depth 0.
  bool object(GMimeObject* o, std::size_t depth, std::size_t nesting) {
    if (nesting > kMaxMailDepth) {
      // Only this branch is skipped: returning true lets the walk go on with its siblings.
      summary_.too_deep = true;
      return true;
    }
    if (GMIME_IS_MESSAGE_PART(o)) {
      GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(o));
      return inner == nullptr || message(inner, depth + 1, nesting + 1);
    }
    if (GMIME_IS_MULTIPART(o)) return multipart(GMIME_MULTIPART(o), depth, nesting);
    if (GMIME_IS_PART(o)) return leaf(GMIME_PART(o));
    return true;
  }

  bool multipart(GMimeMultipart* mp, std::size_t depth, std::size_t nesting) {
    const int count = g_mime_multipart_get_count(mp);
    if (g_mime_content_type_is_type(g_mime_object_get_content_type(GMIME_OBJECT(mp)), "multipart",
                                    "alternative")) {
      // Only the chosen form is walked, so the others are neither shown to the visitor nor given a
      // number.
      GMimeObject* chosen = alternative(mp, count);
      return chosen == nullptr || object(chosen, depth, nesting + 1);
    }
    for (int i = 0; i < count; ++i) {
      if (!object(g_mime_multipart_get_part(mp, i), depth, nesting + 1)) return false;
    }
    return true;
  }

  // Of the forms of one content, the plain text, or else the first.
  static GMimeObject* alternative(GMimeMultipart* mp, int count) {
    // Looks at direct children only; plain text inside a nested multipart is not found here, and
    // the first form is then taken.
    for (int i = 0; i < count; ++i) {
      GMimeObject* o = g_mime_multipart_get_part(mp, i);
      if (g_mime_content_type_is_type(g_mime_object_get_content_type(o), "text", "plain")) return o;
    }
    return count > 0 ? g_mime_multipart_get_part(mp, 0) : nullptr;
  }

  bool leaf(GMimePart* p) {
    // The content lives on the stack for the length of this one call, so a visitor must read it
    // inside part and not keep a reference.
    PartContent content(p);
    if (visitor_.part(describe(p, ++index_), content)) return true;
    // The flag ends the loop over an mbox's messages, while the false return unwinds the current
    // message.
    summary_.stopped = true;
    return false;
  }

  MailVisitor& visitor_;
  MailSummary& summary_;
  std::size_t index_ = 0;
};

// Compares a byte at a time because a peek may offer less than the five wanted. The InStream is
// left where the comparison ended, which does no harm since stream_read seeks for itself.
bool starts_with_from(InStream& in) {
  if (!in.seek(0)) return false;
  for (const char c : std::string_view("From ")) {
    std::size_t available = 0;
    const std::uint8_t* p = in.peek(available);
    if (available == 0 || *p != static_cast<std::uint8_t>(c)) return false;
    in.skip(1);
  }
  return true;
}

// Undeclared 8-bit header text: UTF-8 when it is, else read as GB18030.
GMimeParserOptions* parser_options() {
  GMimeParserOptions* options = g_mime_parser_options_new();
  const char* fallback[] = {"utf-8", "gb18030", nullptr};
  g_mime_parser_options_set_fallback_charsets(options, fallback);
  return options;
}

struct FreeOptions {
  void operator()(GMimeParserOptions* p) const { g_mime_parser_options_free(p); }
};

}  // namespace

MailSummary read_mail_with_gmime(InStream& in, MailVisitor& visitor) {
  start_gmime();
  MailSummary summary;
  summary.mbox = starts_with_from(in);
  // Declared before the parser, and so released after it. The end of -1 leaves the stream
  // open-ended.
  Owned<GMimeStream> stream(make_stream(in, 0, -1));
  Owned<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
  g_mime_parser_set_format(parser.get(), summary.mbox ? GMIME_FORMAT_MBOX : GMIME_FORMAT_MESSAGE);
  g_mime_parser_set_persist_stream(parser.get(), TRUE);
  const std::unique_ptr<GMimeParserOptions, FreeOptions> options(parser_options());
  Walker walker(visitor, summary);
  while (!summary.stopped && !g_mime_parser_eos(parser.get())) {
    // Each message is released before the next is parsed, so only one is held at a time, and its
    // parts are valid only during the walk.
    const Owned<GMimeMessage> m(g_mime_parser_construct_message(parser.get(), options.get()));
    if (m == nullptr) break;
    ++summary.messages;
    walker.top(m.get());
    if (!summary.mbox) break;
  }
  // Taken last, because the parser and the visitor's reading of contents both draw on the same
  // InStream.
  summary.read_error = in.error();
  return summary;
}

}  // namespace yot

// The entry of the mail module: the program loads it when a file is a mail
// (GMime and the libraries under it cost every other run their loading).
extern "C" __attribute__((visibility("default"))) void yot_mail_entry(yot::ReadMail* read) {
  *read = yot::read_mail_with_gmime;
}
