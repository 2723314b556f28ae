// The program driver: command line, banner and usage, classification and
// output naming; the command line's parsing is driver/command_line.h and the
// conversion run itself driver/run.h. One Program object holds every piece
// of state of a process with its start-up values, so each test starts clean.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "classify/classifier.h"
#include "common/codes.h"
#include "common/run_report.h"
#include "common/settings.h"
#include "driver/command_line.h"
#include "platform/file_system.h"
#include "platform/in_stream.h"

namespace yot {

// Which of standard input, output and error the process was started with closed.
struct ClosedStreams {
  bool in = false, out = false, err = false;
};

struct ArchiveRun;
struct ArchiveUnit;
class MailContent;

// The output name that the one-name form derives for the input `in_name`
// from `out_name` (the input's name, or its place in a folder) in mode
// `state`: for a decoded file the name on its begin line (of its base64
// block), in that folder; else the name with the mode's extension, which
// replaces the input's but for uuencoded output. `true_name` gets what a
// begin line would carry, `message` what reading the begin line said.
std::string derived_out_name(FileSystem& fs, const std::string& in_name, std::string out_name, std::uint8_t state,
                             bool base64, std::string& true_name, std::string& message);

// The kind of input a batch's report names ("GB2312", "uuencoded binary", ...).
std::string kind_label(std::uint8_t in_state, const Classification& found);

class Program {
 public:
  // The banner and the messages go to `out`, or to `err` when the output is
  // standard output; reasons, notes and hints always go to `err`.
  Program(std::ostream& out, std::ostream& err, FileSystem& fs = FileSystem::real());
  explicit Program(std::ostream& msg, FileSystem& fs = FileSystem::real()) : Program(msg, msg, fs) {}
  ~Program();

  // The whole program: `args` are the arguments after the program name,
  // `settings_text` the value of YOT_SETTINGS (null when unset). Returns the
  // exit status.
  int main(const std::vector<std::string>& args, const char* settings_text);

  // Fills `true_name` (the 8.3 form) from the last component of `c`; when
  // `b` is set, also ends `c` where that component's extension begins.
  static void true_it(std::string& c, int b, std::string& true_name);
  void help_out();

  // Tests may set stream buffer sizes (tiny ones exercise every refill).
  std::size_t in_buffer = InStream::kDefaultBuffer;
  // Standard streams that were closed: none of them is read or written.
  ClosedStreams closed;
  // A batch's record of this run, when it keeps one.
  RunReport* report = nullptr;
  // A batch's outputs go under this folder instead of beside their input (one-name form).
  std::optional<std::string> out_folder;
  // A batch leaves binaries alone unless -t uuencode asks for them.
  bool skip_binaries = false;
  bool skip_done = false;
  // Nothing is written: every output is counted and dropped.
  bool dry_run = false;
  int progress_asked_ = 0;  // 0: no progress line (-q), 1: on a terminal, 2: always (--progress)

 private:
  int run_main(const std::vector<std::string>& args, const char* settings_text);
  void banner();
  void help(bool quiet);
  bool writes_standard_output(const CommandLine& line);
  int apply_settings(const char* settings_text, const std::vector<SettingsStep>& steps);
  bool take_names(const CommandLine& line);
  int convert();
  int convert_input();
  int convert_classified();
  // An input that holds several files, the parts of one, or yEnc (driver/archive.cpp).
  bool archive_route();
  int convert_archive();
  int choose_archive_folder(std::size_t count, bool counted);
  int convert_unit(const ArchiveUnit& unit, const std::string& typed);
  void claim_name();
  std::string beside_input() const;
  int skip(const std::string& why);
  std::string done_already();
  void say_decoded(const ArchiveRun& run);
  const std::string& head();  // the input's first bytes, read once
  int convert_yenc(const ArchiveUnit& unit);
  // A mail with MIME content (driver/mail_run.cpp).
  bool mail_route(bool& counted_files, std::size_t& files);
  int convert_mail(bool counted, std::size_t files);
  friend class MailGathering;
  int put_part(const std::string& name, MailContent& content);
  int convert_held_files(const std::string& bytes, std::vector<std::pair<std::int64_t, std::int64_t>>& cut);
  void spool_input();
  void classify();
  int follow_to();
  void derive_out_name();
  void refuse_section_length(const char* settings_text, const std::vector<SettingsStep>& steps);

  std::ostream& out_;
  std::ostream& err_;
  std::ostream* msg_;  // out_, or err_ when the output is standard output
  FileSystem& fs_;
  FileSystem* files_;                  // fs_, or the copy of an input read once over it
  std::unique_ptr<FileSystem> spool_;  // that copy
  Settings settings_;
  std::uint8_t in_state = IN_GB;
  std::uint8_t state = OUT_HZ_ASCII;
  const OutputMode* to_ = nullptr;  // the mode of -t, when still in force after the settings
  Classification found_;            // what classification found beyond the kind

  // The parts given with --parts (the first is in_name), and the archive run's state.
  std::vector<std::string> part_names_;
  bool parts_ = false;
  std::unique_ptr<ArchiveRun> archive_run_;
  ArchiveRun* archive_ = nullptr;  // while its files are converted
  std::string typed_out_;          // the output name typed, while an archive's files are converted
  std::string cut_message_;  // what the cut data of an archive's unit say, when not their missing end
  std::string head_;
  bool head_read_ = false;

  std::string in_name;
  std::string out_name;
  OutName out_how_ = OutName::kDerived;
  std::string true_name;
};

}  // namespace yot
