#include "driver/program.h"

#include "common/failure.h"
#include "common/modes.h"
#include "driver/run.h"

namespace yot {
namespace {


constexpr const char* kNotice = " (C) 2026 the YOT developers";

}  // namespace

void Program::banner() {
  msg_ << "           YOT program Version 1.0" << kNotice << "\n"
       << "    The ultimate program for conversion among HZ, Uuencode/decode, GB files.\n"
       << "                      Thank you for yotting.\n";
}

void Program::help_out() {
  msg_ << "\n    Usage of YOT program, Version 1.0" << kNotice << "\n\n"
       << "        yot in_filename out_filename\n\n"
       << "        Out_filename is optional.\n\n";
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
    msg_ << f.message;
    status = f.status;
  }
  msg_.flush();
  return status;
}

int Program::run_main(const std::vector<std::string>& args, const char* settings_text) {
  banner();
  if (settings_text != nullptr) {
    if (auto bad = parse_settings(settings_text, settings_)) {
      msg_ << "Bad setting in YOT_SETTINGS: " << *bad << ".\n";
      return 1;
    }
  }
  if (settings_.out_over != 0) state = settings_.state;
  if (settings_.in_over != 0) in_state = settings_.in_state;
  if (args.empty()) {
    help_out();
    return 0;
  }
  std::vector<std::string> names;
  for (const auto& a : args) {
    if (!a.empty() && a[0] == '-') continue;  // switch-like arguments are skipped
    names.push_back(a);
  }
  if (names.empty() || names.size() > 2) {
    help_out();
    return 1;
  }
  in_name = names[0];
  if (names.size() == 2) {
    out_name = names[1];
    classify();
    true_it(in_name, 0, true_name);
  } else {
    out_name = in_name;
    classify();
    if (in_state == IN_NONE) {
      msg_ << format_message("Fail to open file", in_name);
      return 1;
    }
    if (in_state == IN_UUE_NEXT) {
      msg_ << format_message("Not the first section of uuencoded file", in_name);
      return 1;
    }
    derive_out_name();
  }
  if (fs_.same_file(in_name, out_name)) {
    msg_ << format_message("Output file is the input file", out_name);
    return 1;
  }
  Run run(settings_, fs_, msg_, in_buffer);
  return run.treat_all(in_name, out_name, in_state, state, true_name, found_);
}

void Program::classify() {
  if (settings_.in_over == 0) {
    found_ = Classifier(fs_).check_file(in_name);
    in_state = found_.kind;
    if (found_.decodes) state = OUT_UUDECODE;
  }
  if (in_state == IN_BINARY) state = OUT_UUENCODE;
}

void Program::derive_out_name() {
  std::size_t pos = name_position(out_name);
  if (state == OUT_UUDECODE) {
    std::string message;
    auto name = Classifier(fs_).get_name(in_name, found_.base64, &message);
    msg_ << message;
    if (name) {
      out_name = out_name.substr(0, pos) + *name;
      return;
    }
  }
  // A uuencoded file keeps the whole name of what it holds; other outputs replace the extension.
  true_it(out_name, state == OUT_UUENCODE ? 0 : 1, true_name);
  out_name += output_mode(state).extension;
}

}  // namespace yot
