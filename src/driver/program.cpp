#include "driver/program.h"

#include <cerrno>

#include "common/failure.h"
#include "common/modes.h"
#include "driver/batch.h"
#include "driver/progress.h"
#include "driver/run.h"
#include "platform/os_error.h"

namespace yot {
namespace {

constexpr const char* kNotice = " (C) 2026 the YOT developers";

}  // namespace

void Program::banner() {
  *msg_ << "           YOT program Version 1.0" << kNotice << "\n"
        << "    The ultimate program for conversion among HZ, Uuencode/decode, GB files.\n"
        << "                      Thank you for yotting.\n";
}

void Program::help_out() {
  *msg_ << "\n    Usage of YOT program, Version 1.0" << kNotice << "\n\n"
        << "        yot [OPTION]... in_filename [out_filename]\n\n"
        << "        Out_filename is optional; \"-\" is standard input or output.\n"
        << "        Settings: YOT_SETTINGS=\"name=value ...\" or -s name=value.\n"
        << "        yot --help lists the options and the settings.\n\n";
}

void Program::help(bool quiet) {
  if (!quiet) banner();
  help_out();
  *msg_ << "Options:\n"
        << describe_options() << "\nSettings, applied in order: YOT_SETTINGS, then each -s and -t as typed;\n"
        << "their defaults and ranges:\n"
        << describe_settings() << "\nWhat each setting does: man yot, or README.md.\n";
}

void Program::true_it(std::string& c, int b, std::string& true_name) {
  const std::size_t start = name_position(c);
  // The whole last component; a control byte would split the begin line.
  true_name = c.substr(start);
  for (char& ch : true_name) {
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = '_';
  }
  // The extension starts at the last "." of the last component, but for a leading one.
  const std::size_t dot = c.rfind('.');
  if (b != 0 && dot != std::string::npos && dot > start) c.resize(dot);
}

int Program::main(const std::vector<std::string>& args, const char* settings_text) {
  int status;
  try {
    status = run_main(args, settings_text);
  } catch (const Failure& f) {
    *msg_ << f.message;
    msg_->flush();
    err_ << f.reason;
    status = f.status;
  }
  msg_->flush();
  err_.flush();
  // Messages that could not be written fail the run, though its output stands.
  if (status == 0 && (!out_ || !err_)) status = 1;
  return status;
}

int Program::run_main(const std::vector<std::string>& args, const char* settings_text) {
  const CommandLine line = parse_command_line(args);
  if (line.help) {
    help(line.quiet);
    return 0;
  }
  if (line.version) {
    out_ << "yot 1.0\n";
    return 0;
  }
  // The data alone go to standard output when it is the output.
  if (line.error.empty() && (writes_standard_output(line) || line.detect)) msg_ = &err_;
  if (!line.quiet) banner();
  if (!line.error.empty()) {
    *msg_ << line.error;
    if (line.error_usage) help_out();
    return 1;
  }
  if (const int status = apply_settings(settings_text, line.steps); status != 0) return status;
  if (line.detect) return run_detect(line, settings_, out_, err_, fs_);
  if (line.batch) return run_batch(line, settings_text, *msg_, err_, fs_);
  dry_run = line.dry_run;
  progress_asked_ = line.quiet ? 0 : line.progress ? 2 : 1;
  if (args.empty()) {
    help_out();
    return 0;
  }
  if (!take_names(line)) {
    help_out();
    return 1;
  }
  return convert();
}

bool Program::writes_standard_output(const CommandLine& line) {
  if (line.output) return fs_.is_stdout(*line.output);
  if (line.names.size() == 2) return fs_.is_stdout(line.names[1]);
  return line.names.size() == 1 && fs_.is_stdin(line.names[0]);
}

// YOT_SETTINGS first, then each -s item and -t mode in the order typed.
int Program::apply_settings(const char* settings_text, const std::vector<SettingsStep>& steps) {
  if (settings_text != nullptr) {
    if (auto bad = parse_settings(settings_text, settings_)) {
      *msg_ << "Bad setting in YOT_SETTINGS: " << shown(*bad) << ".\n";
      err_ << setting_reason(*bad);
      return 1;
    }
  }
  const OutputMode* to = nullptr;
  for (const SettingsStep& step : steps) {
    if (step.to != nullptr) {
      settings_.out_over = 1;
      settings_.state = step.to->code;
      to = step.to;
    } else if (!parse_setting(step.item, settings_)) {
      *msg_ << format_message("Bad setting", step.item);
      err_ << setting_reason(step.item);
      return 1;
    }
  }
  // The strict mode sees every loss where a marker would stand.
  if (settings_.strict != 0) settings_.error_out = 1;
  if (sections_undecodable(settings_)) {
    refuse_section_length(settings_text, steps);
    return 1;
  }
  if (to != nullptr && settings_.out_over != 0 && settings_.state == to->code) to_ = to;
  if (settings_.out_over != 0) state = settings_.state;
  if (settings_.in_over != 0) in_state = settings_.in_state;
  return 0;
}

// The item that set the section length, or, when it was left at its
// default, the one that turned sections on: the last one typed of them.
void Program::refuse_section_length(const char* settings_text, const std::vector<SettingsStep>& steps) {
  const std::string_view env = settings_text != nullptr ? settings_text : "";
  for (const char* name : {"uue_line", "u_limit"}) {
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
      if (step->to == nullptr && item_sets(step->item, name)) {
        *msg_ << format_message("Bad setting", step->item);
        return;
      }
    }
    const auto items = settings_items(env);
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
      if (item_sets(*item, name)) {
        *msg_ << "Bad setting in YOT_SETTINGS: " << shown(std::string(*item)) << ".\n";
        return;
      }
    }
  }
}

// One or two names, or one and -o; false for any other number. With
// --parts, every name is a part and only -o names the output.
bool Program::take_names(const CommandLine& line) {
  if (line.parts && !line.names.empty()) {
    parts_ = true;
    part_names_ = line.names;
    in_name = line.names[0];
    if (line.output) {
      out_name = *line.output;
      out_how_ = OutName::kTyped;
    }
    return true;
  }
  const std::size_t count = line.names.size() + (line.output ? 1 : 0);
  if (line.names.empty() || count > 2) {
    if (line.output && line.names.size() == 2)
      *msg_ << format_message("Output name given twice", line.names[1]);
    return false;
  }
  in_name = line.names[0];
  if (count == 2) {
    out_name = line.output ? *line.output : line.names[1];
    out_how_ = OutName::kTyped;
  }
  return true;
}

int Program::convert() {
  spool_input();
  // A dry run converts as any run does, into outputs that are counted and dropped.
  std::unique_ptr<DryRunFileSystem> dry;
  if (dry_run) {
    dry = std::make_unique<DryRunFileSystem>(*files_);
    files_ = dry.get();
    const int status = convert_input();
    for (const auto& [name, size] : dry->sizes) *msg_ << "Would write " << shown(name) << ": " << size << " bytes.\n";
    *msg_ << "A dry run: nothing written.\n";
    files_ = &dry->base();
    return status;
  }
  // A long run of one file shows how far its reads have come.
  std::atomic<std::uint64_t> read{0};
  const bool progress = progress_asked_ != 0 && report == nullptr && !files_->is_stdin(in_name) &&
                        ProgressLine::wanted(progress_asked_ > 1, false);
  std::unique_ptr<ByteProgress> line;
  if (progress) {
    files_->meter = &read;
    line = std::make_unique<ByteProgress>(true, files_->input_size(in_name).value_or(0), read);
  }
  const int status = convert_input();
  line.reset();
  files_->meter = nullptr;
  return status;
}

int Program::convert_input() {
  if (out_how_ != OutName::kTyped) out_name = beside_input();
  classify();
  // The mail test comes before the uuencoded ones: a mail's blocks are its parts.
  bool counted = false;
  std::size_t files = 0;
  if (mail_route(counted, files)) {
    if (report != nullptr) report->kind = "mail";
    return convert_mail(counted, files);
  }
  if (archive_route()) {
    if (report != nullptr) report->kind = "archive";
    return convert_archive();
  }
  if (report != nullptr) report->kind = kind_label(in_state, found_);
  // A batch leaves a binary alone unless uuencoding was asked for.
  if (skip_binaries && in_state == IN_BINARY && !(settings_.out_over != 0 && settings_.state == OUT_UUENCODE)) {
    return skip("binary");
  }
  return convert_classified();
}

// The input is left alone, for a batch's report.
int Program::skip(const std::string& why) {
  if (report != nullptr) report->skipped = why;
  return 0;
}

std::string kind_label(std::uint8_t in_state, const Classification& found) {
  switch (in_state) {
    case IN_GB:
      return "GB2312";
    case IN_HZ:
      return "HZ";
    case IN_UUE:
      return found.base64 ? "base64" : found.decodes ? "uuencoded binary" : "uuencoded text";
    case IN_UUE_NEXT:
      return "later section";
    case IN_BINARY:
      return "binary";
    case IN_UTF8:
      return "UTF-8";
    case IN_GB18030:
      return found.gbk ? "GBK" : "GB18030";
    case IN_BIG5:
      return "Big5";
    case IN_MAIL:
      return "mail";
    default:
      return "none";
  }
}

// The conversion of the classified input, named in_name, into out_name.
int Program::convert_classified() {
  const bool typed = out_how_ == OutName::kTyped;
  if (!typed && in_state == IN_NONE) {
    *msg_ << format_message("Fail to open file", in_name);
    err_ << reason_line(in_name, found_.open_error);
    return 1;
  }
  if (!typed && in_state == IN_UUE_NEXT) {
    // In a batch, the first section of its set reads it, or it has none there.
    if (report != nullptr) return skip("later section");
    *msg_ << format_message("Not the first section of uuencoded file", in_name);
    return 1;
  }
  if (const int status = follow_to(); status != 0) return status;
  // Standard input has no name to derive from: its output is standard
  // output, and a begin line names it "-".
  if (files_->is_stdin(in_name)) {
    true_name = kStandardStream;
    if (!typed) out_name = kStandardStream;
  } else if (typed) {
    true_it(in_name, 0, true_name);
  } else {
    derive_out_name();
  }
  if (archive_ != nullptr) claim_name();
  if (closed.out && files_->is_stdout(out_name)) {
    throw Failure{format_message("Fail to write output file", out_name), 1, reason_line(out_name, EBADF)};
  }
  if (skip_done && !typed && archive_ == nullptr) {
    if (const std::string why = done_already(); !why.empty()) return skip(why);
  }
  if (files_->same_file(in_name, out_name)) {
    // What a batch would write over its own input is done already.
    if (report != nullptr && !typed) return skip("output is the input");
    *msg_ << format_message("Output file is the input file", out_name);
    if (!typed) err_ << "yot: give an output name: yot " << shown(in_name) << " OUT\n";
    return 1;
  }
  Run run(settings_, *files_, *msg_, in_buffer, report);
  run.cut_message = cut_message_;
  return run.treat_all(in_name, out_name, out_how_, in_state, state, true_name, found_);
}

// Why --skip-done leaves the input alone: it is of the output's kind already,
// or its output is newer than it; "" when neither.
std::string Program::done_already() {
  const bool hz_out = state == OUT_HZ_ASCII || state == OUT_HZ_GB;
  if ((in_state == IN_HZ && hz_out) || (in_state == IN_UTF8 && state == OUT_UTF8) ||
      (in_state == IN_GB18030 && state == OUT_GB18030)) {
    return "already " + kind_label(in_state, found_);
  }
  const auto in_time = files_->modified(in_name), out_time = files_->modified(out_name);
  if (in_time && out_time && *out_time > *in_time) return "done";
  return {};
}

// Where a derived output goes: beside the input, or under a batch's output folder.
std::string Program::beside_input() const {
  if (!out_folder) return in_name;
  // The file's own name, its folders left behind (a backslash is part of the name here).
  const std::size_t slash = in_name.rfind('/');
  return *out_folder + "/" + (slash == std::string::npos ? in_name : in_name.substr(slash + 1));
}

// Standard input, a pipe or a FIFO is read once, into a copy that every
// later open of its name reads.
void Program::spool_input() {
  if (closed.in && fs_.is_stdin(in_name) && in_name == kStandardStream) {
    throw Failure{format_message("Fail to open file", in_name), 1, reason_line(in_name, EBADF)};
  }
  SpoolFailure failure;
  spool_ = fs_.spool_input(in_name, failure);
  if (spool_) files_ = spool_.get();
  if (failure.error == 0) return;
  const char* head = failure.in_reading            ? "Fail to read file"
                     : out_how_ == OutName::kTyped ? "Fail to open original file"
                                                   : "Fail to open file";
  throw Failure{format_message(head, in_name), 1, reason_line(failure.name, failure.error)};
}

// What -t asks gives way where the input decides (a binary is uuencoded, a
// uuencoded binary decoded), and only uuencoded data can be decoded.
int Program::follow_to() {
  if (to_ == nullptr || in_state == IN_NONE) return 0;
  if (state != to_->code) {
    err_ << "yot: " << shown(in_name) << ": "
         << (in_state == IN_BINARY ? "a binary file is uuencoded" : "a uuencoded binary is decoded")
         << ", whatever -t says\n";
    return 0;
  }
  if (state == OUT_UUDECODE && in_state != IN_UUE && in_state != IN_UUE_NEXT) {
    *msg_ << format_message("Not a uuencoded file", in_name);
    return 1;
  }
  return 0;
}

void Program::classify() {
  if (settings_.in_over == 0) {
    found_ = Classifier(*files_, settings_.utf8 != 0, settings_.uue_size,
                        {settings_.gbk != 0, settings_.big5 != 0})
                 .check_file(in_name);
    // What could not be read whole cannot be told.
    if (found_.read_error != 0) {
      throw Failure{format_message("Fail to read file", in_name), 1, reason_line(in_name, found_.read_error)};
    }
    in_state = found_.kind;
    if (found_.decodes) state = OUT_UUDECODE;
  }
  if (in_state == IN_BINARY) state = OUT_UUENCODE;
}

std::string derived_out_name(FileSystem& fs, const std::string& in_name, std::string out_name, std::uint8_t state,
                             bool base64, std::string& true_name, std::string& message) {
  const std::size_t pos = name_position(out_name);
  if (state == OUT_UUDECODE) {
    auto name = Classifier(fs).get_name(in_name, base64, &message);
    if (name) return out_name.substr(0, pos) + *name;
  }
  // A uuencoded file keeps the whole name of what it holds; other outputs replace the extension.
  Program::true_it(out_name, state == OUT_UUENCODE ? 0 : 1, true_name);
  return out_name + output_mode(state).extension;
}

void Program::derive_out_name() {
  std::string message;
  out_name = derived_out_name(*files_, in_name, out_name, state, found_.base64, true_name, message);
  *msg_ << message;
}

}  // namespace yot
