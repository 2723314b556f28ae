// An input that holds more than one file, or the parts of one: a mail or
// digest with several attachments, parts posted by other tools (in one
// input or given with --parts), yEnc. Each file it holds is a run of its
// own, over an input made of its pieces, and goes into place by itself.
#include <algorithm>
#include <cerrno>
#include <set>

#include "classify/archive_scan.h"
#include "common/failure.h"
#include "driver/archive.h"
#include "driver/program.h"
#include "formats/uue_format.h"
#include "formats/yenc_format.h"
#include "platform/os_error.h"

namespace yot {

namespace {

// The window of each block: from its begin line to the next one's (the first from its input's start).
void add_blocks(const ArchiveScan& scan, FileSystem& fs, std::vector<ArchiveUnit>& units) {
  for (std::size_t i = 0; i < scan.blocks.size(); ++i) {
    const DataRun& b = scan.blocks[i];
    const bool first = i == 0 || scan.blocks[i - 1].file != b.file;
    const bool last = i + 1 == scan.blocks.size() || scan.blocks[i + 1].file != b.file;
    const std::int64_t to = last ? static_cast<std::int64_t>(fs.input_size(b.file).value_or(b.to))
                                 : scan.blocks[i + 1].begin_at;
    ArchiveUnit unit;
    unit.pieces.push_back({b.file, first ? 0 : b.begin_at, std::max(to, b.to), {}});
    units.push_back(std::move(unit));
  }
}

// The parts of a set in their order: the begin line, every part's data, the "end".
void add_set(const PartSet& set, std::vector<ArchiveUnit>& units) {
  ArchiveUnit unit;
  unit.set_name = set.name;
  const unsigned total = set.total != 0 ? set.total : set.parts.rbegin()->first;
  unit.total = total;
  for (unsigned n = 1; n <= total && unit.missing == 0; ++n) {
    if (set.parts.count(n) == 0) unit.missing = n;
  }
  const DataRun& opening = set.parts.begin()->second;
  if (unit.missing == 0 && opening.begin_at < 0) unit.missing = 1;
  if (unit.missing == 1) {
    units.push_back(std::move(unit));
    return;
  }
  // Before a missing part, the parts up to it: their data are cut, and kept as cut data are.
  unit.pieces.push_back({{}, 0, 0, opening.begin_line});
  for (const auto& [number, run] : set.parts) {
    if (number > total || (unit.missing != 0 && number >= unit.missing)) break;
    unit.pieces.push_back({run.file, run.from, run.to, {}});
  }
  if (unit.missing == 0 && set.parts.rbegin()->second.ended) {
    unit.pieces.push_back({{}, 0, 0, opening.base64 ? "====\n" : "end\n"});
  }
  units.push_back(std::move(unit));
}

// The input and the files named after it as parts are: each name stepped
// as our sections are ("x.uu0" to "x.uu1"), or as other tools number theirs
// ("r.009" to "r.010"), while such a file exists.
std::vector<std::string> following_parts(FileSystem& fs, const std::string& first) {
  constexpr std::size_t kMostFiles = 100000;
  std::vector<std::string> names{first};
  while (names.size() < kMostFiles) {
    std::string hex = names.back(), decimal = names.back();
    if (step_section_name(hex) && fs.exists(hex) && !fs.is_folder(hex)) {
      names.push_back(hex);
    } else if (step_part_number(decimal) && fs.exists(decimal) && !fs.is_folder(decimal)) {
      names.push_back(decimal);
    } else {
      break;
    }
  }
  return names;
}

}  // namespace

bool yenc_parts_missing(const ArchiveScan& scan) {
  for (const YencAt& at : scan.yenc) {
    const auto begin = parse_ybegin(reinterpret_cast<const std::uint8_t*>(at.line.data()), at.line.size());
    if (!begin || !begin->part) continue;
    if (begin->total ? static_cast<std::size_t>(*begin->total) > scan.yenc.size() : scan.yenc.size() == 1) return true;
  }
  return false;
}

void add_units(const ArchiveScan& scan, FileSystem& fs, std::vector<ArchiveUnit>& units) {
  add_blocks(scan, fs, units);
  for (const PartSet& set : scan.sets) add_set(set, units);
  add_yenc(scan, units);
}

namespace {

// "pic.jpg" taken: "pic.1.jpg", then "pic.2.jpg"; the extension starts at
// the last "." of the last component, but for a leading one.
std::string numbered(const std::string& name, unsigned k) {
  const std::size_t start = name_position(name);
  const std::size_t dot = name.rfind('.');
  const std::size_t at = dot != std::string::npos && dot > start ? dot : name.size();
  return name.substr(0, at) + "." + std::to_string(k) + name.substr(at);
}

}  // namespace

std::string claim_in(std::set<std::string>& claimed, const std::string& name) {
  std::string taken = name;
  for (unsigned k = 1; claimed.count(taken) != 0; ++k) taken = numbered(name, k);
  claimed.insert(taken);
  return taken;
}

std::string name_stem(const std::string& name) {
  std::string stem = name.substr(name_position(name));
  if (const std::size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0) stem.resize(dot);
  return stem;
}

ArchiveLook look_for_archive(FileSystem& fs, const std::string& in_name, const std::vector<std::string>& part_names,
                             bool parts, std::uint8_t in_state, const std::string& head) {
  ArchiveLook look;
  // yEnc's "=ybegin" line stands near the start, before the data.
  const bool yenc = holds_yenc(reinterpret_cast<const std::uint8_t*>(head.data()), head.size());
  if (!parts && !yenc && in_state != IN_UUE && in_state != IN_UUE_NEXT) return look;
  look.inputs = parts ? part_names : std::vector<std::string>{in_name};
  if (!parts && !yenc && !may_be_archive(fs, in_name, look.error)) {
    if (look.error != 0) look.failed = in_name;
    return look;
  }
  ArchiveScan& scan = look.scan;
  scan = scan_archive(fs, look.inputs, parts);
  // The first part of a file posted in parts: its other parts are the files
  // named after it (r.001, r.002, ...), joined by their numbers.
  if (!parts && scan.read_error == 0 && (scan.first_part_alone || yenc_parts_missing(scan))) {
    look.inputs = following_parts(fs, in_name);
    if (look.inputs.size() > 1) scan = scan_archive(fs, look.inputs, true);
  }
  if (scan.read_error != 0) {
    look.error = scan.read_error;
    look.failed = scan.failed;
    return look;
  }
  if (!parts && look.inputs.size() == 1 && !scan.is_archive()) return look;
  look.route = true;
  if (scan.sets.empty() && scan.yenc.empty() && parts) {
    // Parts without part marks: one file cut into pieces, in the order given.
    ArchiveUnit unit;
    for (const std::string& name : look.inputs) {
      unit.pieces.push_back({name, 0, static_cast<std::int64_t>(fs.input_size(name).value_or(0)), {}});
    }
    look.units.push_back(std::move(unit));
  } else {
    add_units(scan, fs, look.units);
  }
  return look;
}

Program::Program(std::ostream& out, std::ostream& err, FileSystem& fs)
    : out_(out), err_(err), msg_(&out), fs_(fs), files_(&fs) {}
Program::~Program() = default;

bool Program::archive_route() {
  if (settings_.in_over != 0) return false;
  ArchiveLook look = look_for_archive(*files_, in_name, part_names_, parts_, in_state, head());
  if (look.error != 0) {
    throw Failure{format_message("Fail to read file", look.failed), 1, reason_line(look.failed, look.error)};
  }
  if (!look.route) return false;
  auto run = std::make_unique<ArchiveRun>();
  run->units = std::move(look.units);
  archive_run_ = std::move(run);
  return true;
}

// Where the files go: a typed folder, or beside the input; a typed name
// that is no folder (or standard output) takes one file only.
int Program::choose_archive_folder(std::size_t count, bool counted) {
  ArchiveRun& run = *archive_run_;
  typed_out_ = out_name;
  if (out_how_ == OutName::kTyped && files_->is_folder(out_name)) {
    run.dir = out_name;
  } else if (out_how_ == OutName::kTyped || files_->is_stdin(in_name)) {
    if (count > 1 && counted) {
      *msg_ << "Input holds " << count << " files: give a folder or no output name: "
            << shown(out_how_ == OutName::kTyped ? out_name : in_name) << ".\n";
      return 1;
    }
    run.typed_file = out_how_ == OutName::kTyped;
  }
  return 0;
}

void Program::say_decoded(const ArchiveRun& run) {
  if (run.written.size() <= 1) return;
  *msg_ << "Decoded " << run.written.size() << " files from " << shown(in_name) << ": ";
  for (std::size_t i = 0; i < run.written.size(); ++i) *msg_ << (i > 0 ? ", " : "") << run.written[i];
  *msg_ << ".\n";
}

int Program::convert_archive() {
  ArchiveRun& run = *archive_run_;
  if (const int status = choose_archive_folder(run.units.size(), true); status != 0) return status;
  archive_ = &run;
  int status = 0;
  for (const ArchiveUnit& unit : run.units) {
    try {
      status |= convert_unit(unit, typed_out_);
    } catch (const Failure& f) {
      *msg_ << f.message;
      err_ << f.reason;
      status |= f.status != 0 ? 1 : 0;
    }
  }
  archive_ = nullptr;
  say_decoded(run);
  return status;
}

std::string first_bytes(FileSystem& fs, const std::string& name, std::size_t most) {
  InStream in;
  std::string head;
  if (!fs.open_in(name, false, in)) return head;
  for (std::size_t n = 0; head.size() < most;) {
    const std::uint8_t* p = in.peek(n);
    if (n == 0) break;
    const std::size_t take = std::min(n, most - head.size());
    head.append(reinterpret_cast<const char*>(p), take);
    in.skip(take);
  }
  return head;
}

const std::string& Program::head() {
  if (!head_read_) head_ = first_bytes(*files_, in_name, kHeadBytes);
  head_read_ = true;
  return head_;
}

// One file of the archive, converted as a file of its own would be.
int Program::convert_unit(const ArchiveUnit& unit, const std::string& typed) {
  if (!unit.yenc.empty() || !unit.yenc_parts.empty()) return convert_yenc(unit);
  const std::string missing = unit.missing == 0 ? std::string()
                              : "Missing part " + std::to_string(unit.missing) + " of " + std::to_string(unit.total) +
                                    " of " + shown(unit.set_name) + ".\n";
  if (unit.missing == 1) {
    *msg_ << missing;
    return 1;
  }
  SpoolFailure failure;
  std::unique_ptr<FileSystem> made = files_->serve_made(in_name, unit.pieces, failure);
  if (!made) {
    throw Failure{format_message("Fail to read file", failure.name.empty() ? in_name : failure.name), 1,
                  reason_line(failure.name, failure.error)};
  }
  FileSystem* const saved = files_;
  const Classification saved_found = found_;
  files_ = made.get();
  in_state = settings_.in_over != 0 ? settings_.in_state : std::uint8_t{IN_GB};
  state = settings_.out_over != 0 ? settings_.state : std::uint8_t{OUT_HZ_ASCII};
  const OutName how = out_how_;
  archive_->renamed.clear();
  if (archive_->typed_file) {
    out_name = typed;
  } else {
    out_how_ = OutName::kDerived;
    out_name = archive_->dir.empty() ? beside_input() : archive_->dir + "/" + in_name.substr(name_position(in_name));
  }
  // The cut data before a missing part are said to miss that part, not their end.
  cut_message_ = missing;
  auto restore = [&] {
    files_ = saved;
    found_ = saved_found;
    out_how_ = how;
    cut_message_.clear();
  };
  int status;
  try {
    if (unit.kind != 0) {
      in_state = unit.kind;
      found_ = Classification{};
      found_.kind = unit.kind;
    } else {
      classify();
    }
    status = convert_classified();
  } catch (...) {
    restore();
    throw;
  }
  restore();
  if (!missing.empty()) status = 1;
  if (files_->exists(out_name) && !files_->is_stdout(out_name)) {
    archive_->written.push_back(shown(out_name) + archive_->renamed);
  }
  return status;
}

// The files of an input made in memory (a mail's text part), each converted
// as one of the archive's; returns the status, and in `cut` the byte ranges
// of what they were made from.
int Program::convert_held_files(const std::string& bytes, std::vector<std::pair<std::int64_t, std::int64_t>>& cut) {
  SpoolFailure failure;
  std::unique_ptr<FileSystem> made = files_->serve_made(in_name, {MadePiece{{}, 0, 0, bytes}}, failure);
  if (!made) throw Failure{format_message("Fail to read file", in_name), 1, reason_line(failure.name, failure.error)};
  const ArchiveScan scan = scan_archive(*made, {in_name}, false);
  if (scan.blocks.empty() && scan.sets.empty() && scan.yenc.empty()) return 0;
  std::vector<ArchiveUnit> units;
  add_units(scan, *made, units);
  for (const DataRun& b : scan.blocks) cut.emplace_back(b.begin_at, b.to);
  for (const PartSet& set : scan.sets) {
    for (const auto& [number, run] : set.parts) cut.emplace_back(run.begin_at >= 0 ? run.begin_at : run.from, run.to);
  }
  for (const YencAt& y : scan.yenc) cut.emplace_back(y.at, y.end >= 0 ? y.end : static_cast<std::int64_t>(bytes.size()));
  FileSystem* const saved = files_;
  files_ = made.get();
  int status = 0;
  for (const ArchiveUnit& unit : units) {
    try {
      status |= convert_unit(unit, typed_out_);
    } catch (const Failure& f) {
      *msg_ << f.message;
      err_ << f.reason;
      status = 1;
    }
  }
  files_ = saved;
  return status;
}

// A name that an earlier file of the archive took gets a number before its extension.
void Program::claim_name() {
  if (archive_->typed_file) return;
  const std::string name = claim_in(archive_->claimed, out_name);
  archive_->renamed = name != out_name ? " (a second " + shown(out_name) + ")" : "";
  out_name = name;
}

}  // namespace yot
