#include "driver/run.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include "common/failure.h"
#include "convert/converter.h"
#include "convert/exact.h"
#include "convert/transcode.h"
#include "formats/hz_format.h"
#include "output/writers.h"
#include "platform/in_stream.h"
#include "platform/os_error.h"
#include "platform/temp_files.h"
#include "source/base64_decoder.h"
#include "charset/simplifier.h"
#include "source/char_source.h"
#include "source/code_decoder.h"
#include "source/delivery.h"
#include "source/exact_hz_decoder.h"
#include "source/hz_decoder.h"
#include "source/input_form.h"
#include "source/utf8_decoder.h"
#include "source/uue_decoder.h"

namespace yot {
namespace {

constexpr const char* CRLF = "\r\n";

// The input's phrase: a GB18030 text without four-byte codes is called a
// GBK file, and uuencoded text is named by the encoding of what it holds.
std::string input_phrase(const InputKind& kind, const Classification& found) {
  const char* held = found.text == IN_UTF8      ? "UTF-8 file"
                     : found.text == IN_BIG5    ? "Big5 file"
                     : found.text == IN_GB18030 ? (found.gbk ? "GBK file" : "GB18030 file")
                                                : nullptr;
  if (kind.code == IN_UUE && held != nullptr) return std::string("uuencoded ") + held;
  if (kind.code == IN_GB18030 && found.gbk) return "GBK file";
  return kind.phrase;
}


// Every input byte to the uuencode writer.
void uuencode_all(InStream& in, UueWriter& uue) {
  if (in.text_mode()) {
    for (int c; (c = in.get()) >= 0;) uue.out_uue(static_cast<std::uint8_t>(c));
    return;
  }
  for (;;) {
    std::size_t n = 0;
    const std::uint8_t* p = in.peek(n);
    if (n == 0) return;
    uue.out_uue_block(p, n);
    in.skip(n);
  }
}

// Decoded bytes are gathered into blocks larger than the output's buffer, so
// that each block goes out in one write without another copy; blocks of any
// size give the same file. Whole lines decode in runs, the rest byte by byte.
void uudecode_all(CharSource& src, OutStream& out) {
  std::vector<std::uint8_t> block(2 * OutStream::kDefaultBuffer);
  std::size_t fill = 0;
  auto make_room = [&](std::size_t need) {
    if (block.size() - fill >= need) return;
    out.write(block.data(), fill);
    fill = 0;
  };
  for (;;) {
    std::size_t n = 0;
    for (const std::uint8_t* p = src.peek(n); n > 0; p = src.peek(n)) {
      n = std::min(n, block.size());
      make_room(n);
      std::memcpy(block.data() + fill, p, n);
      fill += n;
      src.skip(n);
    }
    make_room(kMaxCount + 1);
    if (std::size_t d = src.decode_block(block.data() + fill, block.size() - fill); d > 0) {
      fill += d;
      continue;
    }
    int c = src.get_one();
    if (c < 0) break;
    make_room(1);
    block[fill++] = static_cast<std::uint8_t>(c);
  }
  out.write(block.data(), fill);
}

// The input form of the kind, reading into the source's ring; `uue` is the
// uuencoded decoder when the form is one.
struct Form {
  std::unique_ptr<InputForm> form;
  UueDecoder* uue = nullptr;
  Base64Decoder* base64 = nullptr;
  ExactHzDecoder* exact_hz = nullptr;
  // The decoders of UTF-8, GB18030 and Big5 hand their characters to this.
  Delivery* delivery = nullptr;
  std::unique_ptr<Simplifier> simplifier;
  // A GB18030 or Big5 file's own reading (not that of text in uuencoded data).
  std::optional<Reading> reading;
  // Uuencoded text in one of those: the data's decoder, and its bytes as the text decoder reads them.
  std::unique_ptr<DecodedBytes> bytes;
  std::unique_ptr<UueDecoder> data;
};

// The output holds every character (UTF-8, GB18030).
bool keeps_every_character(const OutputMode& mode) {
  return mode.writer == WriterKind::kUtf8 || mode.writer == WriterKind::kGb18030;
}

// The input is read as characters, not as GB2312 bytes: its pairs stand for
// characters as GB18030 has them.
bool reads_characters(const InputKind& kind) {
  return kind.form == FormKind::kUtf8 || kind.form == FormKind::kGb18030 || kind.form == FormKind::kBig5;
}

// The run converts text character for character.
bool exact_text(const OutputMode& mode, const Settings& settings) {
  return settings.exact != 0 && (mode.loop == Loop::kHz || mode.loop == Loop::kGb);
}

Form make_form(const InputKind& kind, const OutputMode& mode, InStream& in, CharSource& src,
               const Settings& settings, FileSystem& fs, std::ostream& msg, const std::string& name,
               const Classification& found) {
  Form f;
  const bool markers = settings.error_out != 0;
  CharPolicy policy;
  policy.keep = keeps_every_character(mode);
  policy.markers = markers;
  // The exact conversion never simplifies.
  if (settings.simplify != 0 && !policy.keep && !exact_text(mode, settings) && mode.loop != Loop::kUudecode) {
    f.simplifier = std::make_unique<Simplifier>();
    policy.simplifier = f.simplifier.get();
  }
  auto with_delivery = [&](auto decoder) {
    f.delivery = &decoder->delivery();
    f.form = std::move(decoder);
  };
  if (found.base64) {
    auto decoder = std::make_unique<Base64Decoder>(in, src.ring);
    f.base64 = decoder.get();
    f.form = std::move(decoder);
    return f;
  }
  switch (kind.form) {
    case FormKind::kPlain:
      f.form = std::make_unique<PlainText>(in, src.ring);
      break;
    case FormKind::kHz:
      if (exact_text(mode, settings)) {
        auto decoder = std::make_unique<ExactHzDecoder>(in, src.ring, markers);
        f.exact_hz = decoder.get();
        f.form = std::move(decoder);
      } else {
        f.form = std::make_unique<HzDecoder>(in, src.ring, settings);
      }
      break;
    case FormKind::kUtf8:
      with_delivery(std::make_unique<Utf8Decoder>(in, src.ring, policy));
      break;
    case FormKind::kGb18030:
    case FormKind::kBig5:
      if (mode.loop == Loop::kUudecode) {
        // Forced to "decode" a text, the loop copies its bytes as it copies GB2312 text.
        f.form = std::make_unique<PlainText>(in, src.ring);
      } else if (kind.form == FormKind::kGb18030) {
        with_delivery(std::make_unique<Gb18030Decoder>(in, src.ring, policy));
        f.reading = Reading::kGb18030;
      } else {
        with_delivery(std::make_unique<Big5Decoder>(in, src.ring, policy));
        f.reading = Reading::kBig5;
      }
      break;
    case FormKind::kUue: {
      // A text in UTF-8, GB18030 or Big5 goes from the data through the decoder of its encoding.
      const bool chained = found.text != IN_GB && !found.decodes && mode.loop != Loop::kUudecode;
      if (!chained) {
        auto decoder = std::make_unique<UueDecoder>(in, src.ring, fs, msg, name, settings.uue_size);
        f.uue = decoder.get();
        f.form = std::move(decoder);
        break;
      }
      f.bytes = std::make_unique<DecodedBytes>();
      f.data = std::make_unique<UueDecoder>(in, f.bytes->ring(), fs, msg, name, settings.uue_size);
      f.uue = f.data.get();
      f.bytes->from(*f.data);
      DecodedBytes& bytes = *f.bytes;
      if (found.text == IN_UTF8) {
        with_delivery(std::make_unique<Utf8DecoderOf<DecodedBytes>>(bytes, src.ring, policy));
      } else if (found.text == IN_BIG5) {
        with_delivery(std::make_unique<CodeDecoder<Big5Code, DecodedBytes>>(bytes, src.ring, policy));
      } else {
        with_delivery(std::make_unique<CodeDecoder<Gb18030Code, DecodedBytes>>(bytes, src.ring, policy));
      }
      break;
    }
  }
  return f;
}

// The text around the data of a uuencoded text: what stands before them and
// after their "end". It is copied, each line ended by CR LF, unless skip_it
// says not to or the data are decoded. In HZ output it is written as HZ (no
// line of a file headed "7-bit HZ" may hold 8-bit bytes or a lone "~"), in
// UTF-8 output as UTF-8; the GB modes copy it as it is.
class TextAround {
 public:
  // `line_at(offset, ended)`: the line of the input whose piece ends at that
  // offset (with its line feed when `ended`), for the strict mode's stop.
  TextAround(Writers& out, const Settings& settings, InStream& in,
             std::function<std::string(std::int64_t, bool)> line_at)
      : out_(out),
        in_(in),
        line_at_(std::move(line_at)),
        skip_(settings.skip_it != 0 || out.mode.loop == Loop::kUudecode) {}

  // The text before the data, up to the first data line.
  void before(UueDecoder& uue) {
    const TextLine copy = [this](const std::uint8_t* line, std::size_t len) { this->line(line, len, true); };
    Here here(*this);
    uue.find_data(skip_ ? nullptr : &copy);
  }
  // The text after the data's "end", to the end of the input.
  void after(UueDecoder& uue) {
    if (skip_ || !uue.ended_at_end_line()) return;
    Here here(*this);
    Line piece;
    for (std::size_t len; (len = in_.read_line(piece.data())) > 0;) line(piece.data(), len, false);
    if (hz_) {
      std::string rest;
      hz_->close(rest);
      count_drops();
      out_.out_file.write(rest);
    }
  }

 private:
  // While the text is copied, the strict mode stops at a line of the input itself.
  struct Here {
    explicit Here(TextAround& t) : t_(t), saved_(std::move(t.out_.losses.where)) {
      t.out_.losses.where = [&t] { return t.line_at_(t.in_.tell(), t.ended_); };
    }
    ~Here() { t_.out_.losses.where = std::move(saved_); }
    TextAround& t_;
    std::function<std::string()> saved_;
  };

  // What the HZ or UTF-8 form of the text dropped since the last look.
  void count_drops() {
    const unsigned long dropped = hz_ ? hz_->dropped() : utf8_.dropped();
    for (; seen_ < dropped; ++seen_) out_.losses.drop(Loss::kInvalid);
  }

  // One line as read (its line feed last when it has one); a line longer
  // than a piece comes in pieces, and a lead at the end of one waits for the
  // next. `counts`: a line of the first section, which the section length counts.
  void line(const std::uint8_t* line, std::size_t len, bool counts) {
    const bool ends = line[len - 1] == 0x0A;
    ended_ = ends;
    const std::size_t text = ends ? len - 1 : len;
    if (out_.mode.loop == Loop::kHz) {
      if (!hz_) hz_.emplace();
      piece_.clear();
      hz_->encode(line, text, piece_);
      if (ends) {
        hz_->close(piece_);
      } else {
        hz_->close_span(piece_);  // each piece in spans of its own
      }
      count_drops();
      out_.out_file.write(piece_);
    } else if (out_.mode.writer == WriterKind::kUtf8) {
      piece_.clear();
      utf8_.encode(line, text, piece_);
      if (ends) utf8_.close();
      count_drops();
      out_.out_file.write(piece_);
    } else {
      out_.out_file.write(line, text);
    }
    if (ends) {
      out_.out_file.write(CRLF, 2);
      if (counts) out_.uue.count_text_line();
    }
  }

  Writers& out_;
  InStream& in_;
  std::function<std::string(std::int64_t, bool)> line_at_;
  const bool skip_;
  std::optional<PlainHz> hz_;
  PlainUtf8 utf8_;
  std::string piece_;
  unsigned long seen_ = 0;  // the drops counted so far
  bool ended_ = false;      // the piece being copied ends its line
};

void run_loop(InStream& in, CharSource& src, Writers& out, const Settings& settings, const Form& form) {
  if (exact_text(out.mode, settings)) {
    // GB18030 or Big5 text into UTF-8, where nothing is marked: straight from the stream.
    if (form.reading && out.mode.writer == WriterKind::kUtf8 && settings.error_out == 0 && settings.strict == 0) {
      out.losses.counts.invalid += transcode_to_utf8(in, out.out_file, *form.reading);
      return;
    }
    ExactConverter(src, out, settings).convert_all();
    return;
  }
  switch (out.mode.loop) {
    case Loop::kUuencode:
      uuencode_all(in, out.uue);
      break;
    case Loop::kUudecode:
      uudecode_all(src, out.out_file);
      break;
    case Loop::kHz:
      Converter(src, out, settings).map_hz();
      break;
    case Loop::kGb:
      Converter(src, out, settings).map_gb();
      break;
  }
}

std::string stopped_at(const std::string& name, unsigned long line) {
  return "Stopped at a character that cannot be converted: " + shown(name) + ", line " +
         std::to_string(line) + ".\n";
}

}  // namespace

std::string header_phrase(const OutputMode& mode, const InputKind& kind, const Classification& found,
                          const Settings& settings) {
  // The exact conversion adds nothing to the text.
  if (mode.phrase == nullptr || exact_text(mode, settings)) return {};
  std::string h;
  if (mode.bits_prefix) h += settings.hz_mask == 0x7F ? "7-bit " : "8-bit ";
  return h + mode.phrase + " converted from " + input_phrase(kind, found);
}

int Run::treat_all(const std::string& a, const std::string& b, OutName how, std::uint8_t in_state,
                   std::uint8_t state, const std::string& true_name, const Classification& found) {
  const InputKind& kind = input_kind(in_state);
  const OutputMode& mode = output_mode(state);
  // Sections are files of their own: a device or pipe cannot take a split set.
  if (mode.writer == WriterKind::kUue && settings_.u_limit != 0 && fs_.is_special(b)) {
    throw Failure{format_message("Unable to create next uuencoded file", b), 1,
                  "yot: " + shown(b) + ": a split set needs files, not a device or pipe\n"};
  }
  InStream in;
  if (!fs_.open_in(a, kind.text_mode, in, in_buffer_)) {
    throw Failure{format_message("Fail to open original file", a), 1, reason_line(a, in.os_error())};
  }
  Writers out(mode, settings_, fs_);
  out.utf8.read_pairs_as_gb18030(reads_characters(kind) || (kind.code == IN_UUE && found.text != IN_GB));
  const bool replaces = fs_.exists(b);
  // In the strict mode nothing reaches a device or standard output before the run has succeeded.
  if (!fs_.create_out(b, out.out_file, how) || (settings_.strict != 0 && !out.out_file.hold())) {
    in.close();
    throw Failure{format_message("Fail to create output file", b), 1,
                  reason_line(b, out.out_file.os_error())};
  }
  out.uue.start(b, how, true_name, a, fs_.input_mode(a));
  // "\r\nHere is a 7-bit HZ file converted from GB file.\r\n\r\n"
  // What a binary input needs is known before: a set too long for its names is said so.
  if (mode.loop == Loop::kUuencode) out.uue.expect_bytes(fs_.input_size(a));
  if (const std::string phrase = header_phrase(mode, kind, found, settings_); !phrase.empty()) {
    out.out_file.write(std::string(CRLF) + "Here is a " + phrase + "." + CRLF + CRLF);
  }

  CharSource src;
  const Form form = make_form(kind, mode, in, src, settings_, fs_, msg_, a, found);
  if (form.uue) form.uue->cut_message = cut_message;
  src.start(in, *form.form);
  // The strict mode stops at the line of the text, decoded, where the character stands.
  out.losses.where = [&] { return stopped_at(a, line_of_text(a, in_state, state, found, src.taken())); };
  std::optional<unsigned> file_mode;
  TextAround around(out, settings_, in, [&](std::int64_t at, bool ended) {
    const std::string& name = form.uue ? form.uue->current_input : a;
    return stopped_at(name, line_of_file(name, at, ended));
  });
  if (form.base64) {
    form.base64->find_data();
    file_mode = form.base64->file_mode;
  } else if (in_state == IN_UUE) {
    around.before(*form.uue);
    file_mode = form.uue->file_mode;
  } else if (form.uue) {
    form.uue->start_at_section();
  }
  // A decoded file gets the permission bits that its begin line asks for.
  if (mode.loop == Loop::kUudecode && file_mode) out.out_file.set_mode(*file_mode);
  if (mode.writer == WriterKind::kUue) out.uue.preamble();
  run_loop(in, src, out, settings_, form);
  out.finish();
  if (in_state == IN_UUE && form.uue) around.after(*form.uue);

  const bool read_error = in.error();
  const int read_errno = in.os_error();
  in.close();
  if (read_error) {
    out.out_file.discard();
    const std::string& name = form.uue ? form.uue->current_input : a;
    throw Failure{format_message("Fail to read file", name), 1, reason_line(name, read_errno)};
  }
  int status = close_sections(out, b, form.uue);
  if (form.base64 && form.base64->missing_end) {
    msg_ << (cut_message.empty() ? format_message("Missing end of uuencoded file", a) : cut_message);
    status = 1;
  }
  status = put_in_place(out, b, replaces, status);
  Losses lost = out.losses.counts;
  if (form.delivery) {
    lost.missing += form.delivery->missing;
    lost.invalid += form.delivery->invalid_bytes;
  }
  if (form.exact_hz) lost.invalid += form.exact_hz->invalid;
  if (form.simplifier && !form.simplifier->failure().empty()) {
    msg_ << "Cannot simplify: " << form.simplifier->failure() << ".\n";
  }
  if (form.delivery && form.delivery->simplified > 0) {
    const unsigned long n = form.delivery->simplified;
    msg_ << "Simplified " << n << (n == 1 ? " character: " : " characters: ") << shown(a) << ".\n";
  }
  msg_ << lost.report(a);
  if (report_ != nullptr) {
    report_->dropped.add(lost);
    if (form.delivery) report_->simplified += form.delivery->simplified;
    if (form.uue) report_->sections_read.insert(report_->sections_read.end(), form.uue->sections_read.begin(), form.uue->sections_read.end());
  }
  return status;
}

// The line of the decoded text at which `taken` characters had been read:
// the line feeds among them, plus 1 (the text is read again from its start).
unsigned long Run::line_of_text(const std::string& a, std::uint8_t in_state, std::uint8_t state,
                                const Classification& found, std::uint64_t taken) {
  const InputKind& kind = input_kind(in_state);
  const OutputMode& mode = output_mode(state);
  InStream in;
  if (!fs_.open_in(a, kind.text_mode, in)) return 0;
  std::ostringstream quiet;
  CharSource src;
  const Form form = make_form(kind, mode, in, src, settings_, fs_, quiet, a, found);
  src.start(in, *form.form);
  if (form.base64) {
    form.base64->find_data();
  } else if (in_state == IN_UUE) {
    form.uue->find_data(nullptr);
  } else if (form.uue) {
    form.uue->start_at_section();
  }
  unsigned long line = 1;
  for (std::uint64_t i = 0; i < taken; ++i) {
    const int c = src.get_one();
    if (c < 0) break;
    line += c == 0x0A;
  }
  return line;
}

// The line of the input file whose piece ends at byte `at`: the line feeds
// before it, plus 1 (its own line feed, when `ended`, counted among them).
unsigned long Run::line_of_file(const std::string& a, std::int64_t at, bool ended) {
  InStream in;
  if (!fs_.open_in(a, false, in)) return 0;
  unsigned long line = ended ? 0 : 1;
  for (std::int64_t i = 0; i < at; ++i) {
    const int c = in.get();
    if (c < 0) break;
    line += c == 0x0A;
  }
  return line;
}

// The status of a split set's decoding; the output never replaces a section that was read.
int Run::close_sections(Writers& out, const std::string& b, const UueDecoder* uue) {
  if (!uue) return 0;
  for (const auto& section : uue->sections_read) {
    if (fs_.same_file(section, b)) {
      out.out_file.discard();
      throw Failure{format_message("Output file is the input file", b)};
    }
  }
  return uue->missing_section || uue->missing_end ? 1 : 0;
}

// Puts the output in place, unless data are missing from a file that would
// replace an existing one.
int Run::put_in_place(Writers& out, const std::string& b, bool replaces, int status) {
  if (status != 0 && replaces) {
    out.out_file.discard();
    return status;
  }
  // A split set goes into place as a whole, the last section first, the first
  // last: no signal ends the process in between, no other run puts a set in
  // place in the folder meanwhile, and what an older, longer set left beyond
  // the new one's last section goes.
  const bool set = out.uue.sectioned();
  std::optional<SignalsHeld> held;
  std::unique_ptr<FolderLock> lock;
  if (set) {
    held.emplace();
    lock = fs_.lock_folder(out.uue.out_name());
  }
  if (!out.out_file.commit()) {
    const std::string& name = out.uue.out_name();
    throw Failure{format_message("Fail to write output file", name), 1,
                  reason_line(name, out.out_file.os_error())};
  }
  if (!out.uue.publish_sections()) {
    const std::string& name = out.uue.failed_name();
    throw Failure{format_message("Fail to write output file", name), 1,
                  reason_line(name, out.uue.failed_error())};
  }
  if (set) remove_older_sections(out.uue.out_name(), b);
  if (report_ != nullptr && !fs_.is_stdout(b)) {
    report_->outputs.push_back(b);
    if (set) {
      for (const std::string& name : out.uue.section_names()) {
        if (name != b) report_->outputs.push_back(name);
      }
      if (out.uue.out_name() != b) report_->outputs.push_back(out.uue.out_name());
    }
  }
  return status;
}

// The sections of an older set beyond `last`, removed and named.
void Run::remove_older_sections(const std::string& last, const std::string& first) {
  unsigned long removed = 0;
  const SectionTest ours{kWholeLine + 32, holds_old_section};
  for (std::string name = last; step_section_name(name) && fs_.remove_old_section(name, ours);) ++removed;
  if (removed == 0) return;
  msg_ << "Removed " << removed << (removed == 1 ? " section" : " sections")
       << " of an older set: " << shown(first) << ".\n";
}

}  // namespace yot
