// The command line as a plain description of what was asked: options may
// stand anywhere before "--", after it every argument is a name; a lone "-"
// is a name (standard input or output). Nothing is opened or printed here.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "common/modes.h"

namespace yot {

// A settings item of -s, or the output mode of -t, in the order typed.
struct SettingsStep {
  std::string item;
  const OutputMode* to = nullptr;
};

struct CommandLine {
  // The first of -h, -V or an error decides; the arguments after it are not read.
  bool help = false;
  bool version = false;
  std::string error;         // the message of a command-line error, formatted
  bool error_usage = false;  // the usage text follows the error
  bool quiet = false;
  bool parts = false;  // every name is a part of one file
  // Many inputs in one run: each name an input, folders walked with `recursive`.
  bool batch = false;
  bool recursive = false;
  std::optional<std::string> files_from;  // a list of inputs, one a line (NUL-separated with `null`)
  bool null = false;
  std::optional<std::string> output_dir;  // -d
  std::optional<std::string> jobs;        // -j, as typed
  bool skip_done = false;
  std::optional<std::string> report;  // --report=FILE
  bool detect = false;
  bool json = false;
  bool dry_run = false;
  bool progress = false;
  std::vector<std::string> names;
  std::optional<std::string> output;  // -o
  std::vector<SettingsStep> steps;

  bool decided() const { return help || version || !error.empty(); }
};

CommandLine parse_command_line(const std::vector<std::string>& args);

// The options, one line each, for the help text.
std::string describe_options();

}  // namespace yot
