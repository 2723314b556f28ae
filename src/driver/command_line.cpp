/*
 * Turns the argument vector into a CommandLine in one pass over a table of options, and prints the
 * help text from the same table. Each option is looked up there by its long or short spelling, its
 * value is found if it takes one, and the row's function stores the result in the CommandLine that
 * the Parser holds. Settings and output modes are queued as steps rather than applied. An error is
 * stored as text in the result like anything else, and ends the pass just as help and version do.
 */
#include "driver/command_line.h"

#include <algorithm>
#include <string_view>

#include "common/failure.h"

namespace yot {
namespace {

struct Option {
  // 0 for an option that has only a long spelling. The digit '0' of --null is another character
  // and a real option.
  char short_name;
  const char* long_name;
  const char* value_name;  // null: the option takes no value
  const char* help;
  // A plain function pointer, which the lambdas below convert to because they capture nothing. An
  // option that takes no value is called with an empty string.
  void (*apply)(CommandLine& c, const std::string& value);
};

std::string mode_names() {
  std::string list;
  for (const OutputMode& m : output_modes()) {
    // A null short name cannot be made into a std::string, so such a mode is left out. The comma
    // depends on the list so far and not on a position, so leaving out the first mode gives no
    // leading comma.
    if (m.short_name != nullptr) list += (list.empty() ? "" : ", ") + std::string(m.short_name);
  }
  return list;
}

// Sets the error itself instead of going through Parser::fail, so error_usage stays false and the
// list of modes is what follows the message. The error text then ends the parse through decided().
void set_mode(CommandLine& c, const std::string& name) {
  const OutputMode* mode = output_mode_named(name);
  if (mode == nullptr) {
    c.error = format_message("Unknown output mode", name) + "Output modes: " + mode_names() + ".\n";
    return;
  }
  c.steps.push_back({"", mode});
}

// describe_options prints the rows in this order, and the lookups take the first row that matches,
// so a spelling must not be used twice.
constexpr Option kOptions[] = {
    {'o', "output", "NAME", "the output name, as a second name would be",
     [](CommandLine& c, const std::string& v) { c.output = v; }},
    {'s', "set", "ITEM", "one setting, an item as in YOT_SETTINGS, applied after them",
     [](CommandLine& c, const std::string& v) {
       // The item is not checked here. A null `to` is what tells it from a mode step, whose item
       // is empty.
       c.steps.push_back({v, nullptr});
     }},
    {'t', "to", "MODE", "the output mode, as out_over=1 state=... (MODE below)", set_mode},
    {'x', "exact", nullptr, "character for character, as exact=1: no rules, no header",
     [](CommandLine& c, const std::string&) {
       // Queued like a typed -s item, so it keeps its place among the other -s and -t steps.
       c.steps.push_back({"exact=1", nullptr});
     }},
    {'e', "strict", nullptr, "stop at the first character that would be dropped or marked, as strict=1",
     [](CommandLine& c, const std::string&) {
       c.steps.push_back({"strict=1", nullptr});
     }},
    {'p', "parts", nullptr, "every name is a part of one file, joined by their part numbers (-o: the output)",
     [](CommandLine& c, const std::string&) { c.parts = true; }},
    {'b', "batch", nullptr, "every name is an input, each converted as alone, its output beside it",
     [](CommandLine& c, const std::string&) { c.batch = true; }},
    {'r', "recursive", nullptr, "with --batch: folders are walked, their files in name order",
     [](CommandLine& c, const std::string&) { c.recursive = true; }},
    {0, "files-from", "FILE", "with --batch: the inputs named in FILE, one a line (\"-\": standard input)",
     [](CommandLine& c, const std::string& v) { c.files_from = v; }},
    {'0', "null", nullptr, "the names of --files-from end with a NUL byte, as find -print0 writes them",
     [](CommandLine& c, const std::string&) { c.null = true; }},
    {'d', "output-dir", "DIR", "with --batch: the outputs under DIR (a folder's files under its name)",
     [](CommandLine& c, const std::string& v) { c.output_dir = v; }},
    {'j', "jobs", "N", "with --batch: N files at once (default: the number of processors)",
     [](CommandLine& c, const std::string& v) { c.jobs = v; }},
    {0, "skip-done", nullptr, "with --batch: skip a file already of the output's kind, or whose output is newer",
     [](CommandLine& c, const std::string&) { c.skip_done = true; }},
    {0, "report", "FILE", "with --batch: one JSON line for each input into FILE",
     [](CommandLine& c, const std::string& v) { c.report = v; }},
    {0, "detect", nullptr, "nothing written: what each input is, why, and what yot would write",
     [](CommandLine& c, const std::string&) { c.detect = true; }},
    {0, "json", nullptr, "with --detect: JSON lines", [](CommandLine& c, const std::string&) { c.json = true; }},
    {'n', "dry-run", nullptr, "the whole conversion, nothing written; the report as if written",
     [](CommandLine& c, const std::string&) { c.dry_run = true; }},
    {0, "progress", nullptr, "a progress line on standard error even when it is no terminal",
     [](CommandLine& c, const std::string&) { c.progress = true; }},
    {'q', "quiet", nullptr, "no banner, no progress line", [](CommandLine& c, const std::string&) { c.quiet = true; }},
    {'h', "help", nullptr, "this text", [](CommandLine& c, const std::string&) { c.help = true; }},
    {'V', "version", nullptr, "the version", [](CommandLine& c, const std::string&) { c.version = true; }},
};

class Parser {
 public:
  // Only a reference is kept, so the vector must live as long as the Parser.
  explicit Parser(const std::vector<std::string>& args) : args_(args) {}

  CommandLine run() {
    bool names_only = false;
    // take_value may move i_ on to an option's value; the increment here then steps past it, so a
    // value is not read again as an argument.
    for (; i_ < args_.size() && !c_.decided(); ++i_) {
      const std::string& arg = args_[i_];
      // The size test sends both "-" and an empty argument to the names, and makes sure that
      // arg[1] exists for the branches below.
      if (names_only || arg.size() < 2 || arg[0] != '-') {
        c_.names.push_back(arg);
      } else if (arg == "--") {
        names_only = true;
      } else if (arg[1] == '-') {
        long_option(arg);
      } else {
        short_options(arg);
      }
    }
    return c_;
  }

 private:
  // "--name", "--name=value" or "--name value".
  void long_option(const std::string& arg) {
    const std::size_t eq = arg.find('=');
    // For "--jobs=4" eq is 6, so the name is the 4 characters from position 2, "jobs". Without "="
    // the count is npos and the rest of the argument is taken. The whole name must match, so a
    // shortened one is unknown.
    const std::string_view name = std::string_view(arg).substr(2, eq == std::string::npos ? eq : eq - 2);
    const Option* o = std::find_if(std::begin(kOptions), std::end(kOptions),
                                   [&](const Option& k) { return k.long_name == name; });
    if (o == std::end(kOptions)) return fail("Unknown option", arg);
    if (o->value_name == nullptr) {
      // The sign is tested, not the value, so "--quiet=" is refused too.
      if (eq != std::string::npos) return fail("Option takes no value", arg);
      return o->apply(c_, "");
    }
    // "--output=" attaches an empty value, which is not the same as none: the next argument is
    // left alone.
    take_value(*o, arg, eq == std::string::npos ? std::nullopt : std::optional(arg.substr(eq + 1)));
  }

  // "-q", "-qV", "-o NAME", "-oNAME", "-qoNAME".
  void short_options(const std::string& arg) {
    for (std::size_t j = 1; j < arg.size() && !c_.decided(); ++j) {
      // The test for 0 keeps a NUL byte in an argument from matching the rows without a short
      // name.
      const Option* o = std::find_if(std::begin(kOptions), std::end(kOptions),
                                     [&](const Option& k) { return k.short_name != 0 && k.short_name == arg[j]; });
      if (o == std::end(kOptions)) return fail("Unknown option", arg);
      if (o->value_name == nullptr) {
        o->apply(c_, "");
        continue;
      }
      // In "-qoNAME" the "o" is at j = 2 and the value is the rest, "NAME", so no further letters
      // are read as options. An "=" is not dropped here: "-o=x" gives "=x".
      return take_value(*o, arg, j + 1 < arg.size() ? std::optional(arg.substr(j + 1)) : std::nullopt);
    }
  }

  // The value in the argument itself, or else the next argument, whatever it is.
  void take_value(const Option& o, const std::string& arg, std::optional<std::string> attached) {
    if (!attached && i_ + 1 < args_.size()) attached = args_[++i_];
    if (!attached) return fail("Option needs a value", arg);
    o.apply(c_, *attached);
  }

  void fail(const char* head, const std::string& arg) {
    c_.error = format_message(head, arg);
    c_.error_usage = true;
  }

  const std::vector<std::string>& args_;
  std::size_t i_ = 0;
  CommandLine c_;
};

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& args) { return Parser(args).run(); }

std::string describe_options() {
  std::string text;
  auto line = [&text](std::string item, const std::string& help) {
    // Pads to 24 columns, or to one space past a longer item: 10 characters become 24, and 30
    // become 31, so the help text does not touch the item.
    item.resize(std::max<std::size_t>(item.size() + 1, 24), ' ');
    text += item + help + "\n";
  };
  for (const Option& o : kOptions) {
    // Both prefixes are 8 characters wide, which keeps the long names in one column.
    std::string item = o.short_name != 0 ? std::string("  -") + o.short_name + ", --" + o.long_name
                                         : std::string("      --") + o.long_name;
    if (o.value_name != nullptr) item += std::string("=") + o.value_name;
    line(item, o.help);
  }
  line("  --", "every later argument is a name");
  line("  -", "as the input: standard input; as the output: standard output");
  line("  MODE", mode_names());
  return text;
}

}  // namespace yot
