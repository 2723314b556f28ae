/*
 * Runs one command line over many inputs, or only reports what each input is. The names typed and
 * those of a list become a flat list of inputs, with folders walked, and each input is converted
 * by a fresh Program whose messages are captured in a Record. Inputs that could collide on an
 * output name are grouped and run in order, in this process or in forked jobs that send their
 * records back through pipes. Records may arrive in another order, but wait in a map until those
 * before them are said, so messages, summary and report follow the input order.
 */
#include "driver/batch.h"

#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "charset/utf8.h"
#include "common/failure.h"
#include "driver/detect.h"
#include "driver/program.h"
#include "driver/progress.h"
#include "platform/os_error.h"

namespace yot {
namespace {

using Clock = std::chrono::steady_clock;

// One input of the batch, and where its outputs go.
struct Input {
  std::string path;
  // Without it, the outputs belong beside the input, and groups_of takes the folder from the path
  // instead.
  std::optional<std::string> out_folder;
  std::string skipped;  // met in a walk and left alone ("not a regular file", ...)
  // When this or the text above is set, run_one fills the record by itself and starts no Program.
  int unreadable = 0;   // a folder of the walk that could not be read: its errno
};

// What one input's run gave.
struct Record {
  int status = 0;
  std::string messages, reasons;
  RunReport report;
  std::uint64_t bytes_in = 0, bytes_out = 0;
  double seconds = 0;
  // Tells a finished record from the empty one that the map makes on first access; flush_ready
  // stops at a record that lacks it.
  bool done = false;
};

// ---- the list of inputs ----------------------------------------------------

std::string last_component(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // "a/b/" has become "a/b" here and gives "b"; "/" keeps its one slash and gives an empty name.
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Adds a slash only where one is needed: "d" and "d/" both give "d/x", and an empty folder leaves
// the name relative.
std::string joined(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Turns names into the flat list of inputs. A folder that can't be read, a link or a special file
// also gets an entry, so that it shows up in the summary rather than vanishing.
class InputList {
 public:
  InputList(FileSystem& fs, const CommandLine& line) : fs_(fs), line_(line) {
    // Taken once, before any walk; while it is empty, the test in walk is off.
    if (line.output_dir) skip_identity_ = fs.identity(*line.output_dir);
  }

  // A name as given: a file, or with -r a folder to walk.
  void add(const std::string& name) {
    if (line_.recursive && fs_.is_folder(name)) {
      // With output folder "out", walking "src/docs" writes below "out/docs". For "." and ".."
      // there is no name to add, and "out/.." would lead outside the output folder, so the files
      // go straight into "out".
      std::string root = last_component(name);
      if (root == "." || root == ".." || root == "/") root = "";
      walk(name, line_.output_dir ? std::optional(joined(*line_.output_dir, root)) : std::nullopt);
      return;
    }
    inputs.push_back({name, line_.output_dir, {}});
  }

  std::vector<Input> inputs;

 private:
  void walk(const std::string& folder, const std::optional<std::string>& out) {
    // The outputs are never walked: the output folder is passed over.
    if (!skip_identity_.empty() && fs_.identity(folder) == skip_identity_) return;
    std::vector<FolderEntry> entries;
    int error = 0;
    // Only this folder is lost: it becomes one failed input, and the walk goes on with its
    // siblings.
    if (!fs_.list_folder(folder, entries, error)) {
      // A folder that cannot be read fails as an input does.
      Input in{folder, out, {}};
      // Zero means readable in this field, so a failure without an errno still needs a nonzero
      // value.
      in.unreadable = error != 0 ? error : EIO;
      inputs.push_back(std::move(in));
      return;
    }
    for (const FolderEntry& e : entries) {
      const std::string path = joined(folder, e.name);
      // Only a subfolder gets a deeper output folder: files met in "docs" go to "out/docs", those
      // in "docs/sub" to "out/docs/sub". Without an output folder, none is passed down.
      const std::optional<std::string> below = out ? std::optional(joined(*out, e.name)) : std::nullopt;
      switch (e.kind) {
        case EntryKind::kFolder:
          walk(path, below);
          break;
        case EntryKind::kFolderLink:
          // Links to folders are listed but not followed, so a link to a parent folder can't make
          // the walk endless.
          inputs.push_back({path, out, "a link to a folder"});
          break;
        case EntryKind::kSpecial:
          inputs.push_back({path, out, "not a regular file"});
          break;
        case EntryKind::kFile:
          inputs.push_back({path, out, {}});
          break;
      }
    }
  }

  FileSystem& fs_;
  const CommandLine& line_;
  std::string skip_identity_;
};

// The names of a --files-from list: one a line, or NUL-separated.
bool read_list(FileSystem& fs, const std::string& list, bool null, std::vector<std::string>& names, int& error) {
  // Standard input, or a pipe, is read once: from its copy.
  SpoolFailure failure;
  // A null result without an error means that no copy was needed, and the list is opened under its
  // own name.
  const std::unique_ptr<FileSystem> spooled = fs.spool_input(list, failure);
  if (failure.error != 0) {
    error = failure.error;
    return false;
  }
  FileSystem& from = spooled ? *spooled : fs;
  InStream in;
  if (!from.open_in(list, false, in)) {
    error = in.os_error();
    return false;
  }
  const char end = null ? '\0' : '\n';
  std::string name;
  for (int c; (c = in.get()) >= 0;) {
    if (static_cast<char>(c) != end) {
      name += static_cast<char>(c);
      continue;
    }
    // Lets a list with CR LF line ends work. In a NUL-separated list a CR may be a true part of a
    // name, so it stays.
    if (!null && !name.empty() && name.back() == '\r') name.pop_back();
    if (!name.empty()) names.push_back(name);
    name.clear();
  }
  // The last name needs no terminator after it.
  if (!name.empty()) names.push_back(name);
  // get() ends the loop both at the end and on a read error, so the two are told apart here. A
  // list read only in part is refused whole, even though names were already added.
  error = in.error() ? (in.os_error() != 0 ? in.os_error() : EIO) : 0;
  return error == 0;
}

// ---- one input's run -------------------------------------------------------

// The arguments of an input's one-name run: the settings and modes as typed.
std::vector<std::string> one_name_args(const CommandLine& line, const std::string& name) {
  std::vector<std::string> args{"-q"};
  // The steps keep the order in which they were typed, since a later setting can change what an
  // earlier one set.
  for (const SettingsStep& step : line.steps) {
    if (step.to != nullptr) {
      args.push_back(std::string("--to=") + step.to->short_name);
    } else {
      args.push_back("--set=" + step.item);
    }
  }
  // Ends the options, so that a file named "-x" is taken as a name.
  args.push_back("--");
  args.push_back(name);
  return args;
}

// Converts one input and gives all that the batch needs to know of it. Nothing is printed here: in
// a forked job only the returned record reaches the parent, and in one process the text must wait
// for its turn.
Record run_one(const CommandLine& line, const char* settings_text, FileSystem& fs, const Input& input) {
  Record r;
  const auto start = Clock::now();
  r.bytes_in = fs.input_size(input.path).value_or(0);
  if (!input.skipped.empty()) {
    r.report.skipped = input.skipped;
    r.done = true;
    return r;
  }
  if (input.unreadable != 0) {
    r.status = 1;
    r.messages = format_message("Fail to open file", input.path);
    r.reasons = reason_line(input.path, input.unreadable);
    r.report.reason = r.messages.substr(0, r.messages.size() - 1);
    r.done = true;
    return r;
  }
  std::ostringstream msg, err;
  DryRunFileSystem dry(fs);
  FolderMakingFileSystem folders(fs);
  // A dry run comes first, even with an output folder. Both wrappers stand on the same underlying
  // file system, and only the chosen one is given to the Program.
  FileSystem& files = line.dry_run ? static_cast<FileSystem&>(dry)
                      : input.out_folder ? static_cast<FileSystem&>(folders)
                                         : fs;
  Program program(msg, err, files);
  // The Program writes into the record through this pointer, so the record has to stay in place
  // until main returns.
  program.report = &r.report;
  program.out_folder = input.out_folder;
  program.skip_binaries = true;
  program.skip_done = line.skip_done;
  r.status = program.main(one_name_args(line, input.path), settings_text);
  r.messages = msg.str();
  r.reasons = err.str();
  for (const std::string& out : r.report.outputs) {
    // A dry run leaves no output file to measure, so the sizes come from what the wrapper counted.
    r.bytes_out += line.dry_run ? dry.sizes[out] : fs.input_size(out).value_or(0);
  }
  if (r.status != 0) {
    // The reason is the first line of the messages, or of the error text when that line is empty.
    // Without a newline the whole text is taken.
    const std::size_t end = r.messages.find('\n');
    r.report.reason = r.messages.substr(0, end);
    if (r.report.reason.empty()) r.report.reason = r.reasons.substr(0, r.reasons.find('\n'));
  }
  r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  r.done = true;
  return r;
}

// ---- records across a pipe ---------------------------------------------------

void put_text(std::string& out, const std::string& s) {
  // The length goes first, so the text may hold newlines or NULs. It is in the machine's own byte
  // order, which is enough between a process and its fork.
  const auto n = static_cast<std::uint32_t>(s.size());
  out.append(reinterpret_cast<const char*>(&n), sizeof n);
  out += s;
}
// Numbers travel as decimal text: 7 becomes a four-byte length of 1 and then "7", five bytes in
// all.
void put_number(std::string& out, std::uint64_t v) { put_text(out, std::to_string(v)); }

// The order of the fields is the format: decode must read them in exactly this order, and each
// list is preceded by its count. A field added here has to be added there at the same place.
std::string encode(std::size_t index, const Record& r) {
  std::string body;
  put_number(body, index);
  put_number(body, static_cast<std::uint64_t>(r.status));
  put_text(body, r.messages);
  put_text(body, r.reasons);
  put_text(body, r.report.kind);
  put_number(body, r.report.outputs.size());
  for (const auto& o : r.report.outputs) put_text(body, o);
  put_number(body, r.report.dropped.invalid);
  put_number(body, r.report.dropped.missing);
  put_number(body, r.report.dropped.control);
  put_number(body, r.report.simplified);
  put_text(body, r.report.skipped);
  put_text(body, r.report.reason);
  put_number(body, r.report.sections_read.size());
  for (const auto& o : r.report.sections_read) put_text(body, o);
  put_number(body, r.bytes_in);
  put_number(body, r.bytes_out);
  put_text(body, std::to_string(r.seconds));
  std::string framed;
  // The body gets a length of its own, by which take_records knows when the whole record has
  // arrived.
  put_text(framed, body);
  return framed;
}

// Reads back what put_text wrote. It keeps only a reference, so the body must outlive it. Where no
// length is left to read, a text is empty and a number 0, so a list count read there gives no
// entries.
class Reader {
 public:
  explicit Reader(const std::string& s) : s_(s) {}
  std::string text() {
    std::uint32_t n = 0;
    if (at_ + sizeof n > s_.size()) return {};
    std::memcpy(&n, s_.data() + at_, sizeof n);
    at_ += sizeof n;
    std::string t = s_.substr(at_, n);
    at_ += n;
    return t;
  }
  std::uint64_t number() { return std::strtoull(text().c_str(), nullptr, 10); }

 private:
  const std::string& s_;
  std::size_t at_ = 0;
};

// Expects a fresh Record, as the lists are appended to, and returns the index of the input that
// the record belongs to.
std::size_t decode(const std::string& body, Record& r) {
  Reader in(body);
  const std::size_t index = in.number();
  r.status = static_cast<int>(in.number());
  r.messages = in.text();
  r.reasons = in.text();
  r.report.kind = in.text();
  for (std::uint64_t n = in.number(); n > 0; --n) r.report.outputs.push_back(in.text());
  r.report.dropped.invalid = in.number();
  r.report.dropped.missing = in.number();
  r.report.dropped.control = in.number();
  r.report.simplified = in.number();
  r.report.skipped = in.text();
  r.report.reason = in.text();
  for (std::uint64_t n = in.number(); n > 0; --n) r.report.sections_read.push_back(in.text());
  r.bytes_in = in.number();
  r.bytes_out = in.number();
  r.seconds = std::strtod(in.text().c_str(), nullptr);
  r.done = true;
  return index;
}

bool write_all(int fd, const std::string& s) {
  // A pipe may take only part of a long record, and a signal may interrupt the write; the loop
  // goes on from the first byte not yet written.
  for (std::size_t at = 0; at < s.size();) {
    const ssize_t w = ::write(fd, s.data() + at, s.size() - at);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    at += static_cast<std::size_t>(w);
  }
  return true;
}

// ---- the report --------------------------------------------------------------

std::string json_text(const std::string& s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char ch : s) {
    const auto b = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (b < 0x20 || b == 0x7F) {
      out += "\\u00";
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

std::string status_of(const Record& r) {
  // A failure counts before a skip, so an input with both is counted once, as failed.
  if (r.status != 0) return "failed";
  return r.report.skipped.empty() ? "converted" : "skipped";
}

std::string report_line(const std::string& input, const Record& r) {
  std::string line = "{\"input\":" + json_name(input) + ",\"kind\":" + json_text(r.report.kind) + ",\"outputs\":[";
  for (std::size_t i = 0; i < r.report.outputs.size(); ++i) line += (i > 0 ? "," : "") + json_name(r.report.outputs[i]);
  line += "],\"status\":\"" + status_of(r) + "\",\"reason\":";
  // For a converted input the skip text is empty, so the reason is "".
  line += json_name(r.status != 0 ? r.report.reason : r.report.skipped);
  line += ",\"dropped\":{\"invalid\":" + std::to_string(r.report.dropped.invalid) +
          ",\"missing\":" + std::to_string(r.report.dropped.missing) +
          ",\"control\":" + std::to_string(r.report.dropped.control) + "}";
  line += ",\"simplified\":" + std::to_string(r.report.simplified);
  line += ",\"bytes_in\":" + std::to_string(r.bytes_in) + ",\"bytes_out\":" + std::to_string(r.bytes_out);
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.6f", r.seconds);
  line += ",\"seconds\":" + std::string(seconds) + "}\n";
  return line;
}

// ---- the batch ---------------------------------------------------------------

// Inputs whose outputs would bear one name (one folder, one name before the
// extension) run one after the other, in their order, in one job: the tree
// is the same whatever the number of jobs.
std::vector<std::vector<std::size_t>> groups_of(const std::vector<Input>& inputs) {
  // From folder and base name to the index in groups. A group stands where its first input stood,
  // and its members keep their input order.
  std::map<std::string, std::size_t> group_of;
  std::vector<std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::string& path = inputs[i].path;
    const std::size_t cut = path.rfind('/');
    std::string base = cut == std::string::npos ? path : path.substr(cut + 1);
    // "pic.uue" and "pic.hqx" share the base "pic", while ".profile" keeps its whole name, since a
    // leading dot starts no extension.
    if (const std::size_t dot = base.rfind('.'); dot != std::string::npos && dot > 0) base.resize(dot);
    const std::string folder = inputs[i].out_folder ? *inputs[i].out_folder : path.substr(0, cut == std::string::npos ? 0 : cut);
    // The NUL can't occur in a path, so folder and base can't run together: "ab" with "c" differs
    // from "a" with "bc".
    const auto [it, fresh] = group_of.try_emplace(folder + '\0' + base, groups.size());
    if (fresh) groups.emplace_back();
    groups[it->second].push_back(i);
  }
  return groups;
}

class Batch {
 public:
  // The progress line is built from inputs_ and fs_, so both must be declared before it in the
  // class: members are initialized in the order of their declaration.
  Batch(const CommandLine& line, const char* settings_text, std::ostream& out, std::ostream& err, FileSystem& fs,
        std::vector<Input> inputs, unsigned jobs)
      : line_(line),
        settings_(settings_text),
        out_(out),
        err_(err),
        fs_(fs),
        inputs_(std::move(inputs)),
        jobs_(jobs),
        progress_(ProgressLine::wanted(line.progress, line.quiet), inputs_.size(), total_bytes()) {}

  int run() {
    const auto groups = groups_of(inputs_);
    // Jobs are forked only over the real file system. What a child changes in memory is lost to
    // the parent, so a file system object that keeps its state there must be used in this process.
    if (jobs_ <= 1 || groups.size() <= 1 || &fs_ != &FileSystem::real()) {
      for (const auto& group : groups) {
        for (std::size_t i : group) {
          // Groups can leave the input order: for a.x, b.x, a.y they are {0, 2} and {1}, so record
          // 2 waits here until record 1 has been said.
          Record& r = pending_[i] = run_one(line_, settings_, fs_, inputs_[i]);
          done_bytes_ += r.bytes_in;
          ++done_files_;
          flush_ready();
          progress_.update(done_files_, done_bytes_);
        }
      }
    } else {
      in_workers(groups);
    }
    flush_ready();
    progress_.clear();
    return finish();
  }

 private:
  std::uint64_t total_bytes() {
    std::uint64_t total = 0;
    for (const Input& in : inputs_) total += fs_.input_size(in.path).value_or(0);
    return total;
  }

  // Forked jobs take the groups one at a time; each sends its records back.
  void in_workers(const std::vector<std::vector<std::size_t>>& groups) {
    // Shared memory, because a fork gives each job its own copy of ordinary memory, and every job
    // would then count from 0 and convert all groups.
    void* shared = ::mmap(nullptr, sizeof(std::atomic<std::size_t>), PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    // Without the shared counter the work is done in this process; run() says the records
    // afterwards.
    if (shared == MAP_FAILED) {
      jobs_ = 1;
      return run_serially(groups);
    }
    auto* next = new (shared) std::atomic<std::size_t>(0);
    // Each job's counter of the bytes read of the file it converts, for the progress line.
    void* meters_at = ::mmap(nullptr, sizeof(std::atomic<std::uint64_t>) * jobs_, PROT_READ | PROT_WRITE,
                             MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    // The meters serve only the progress line, so the batch goes on without them.
    meters_ = meters_at == MAP_FAILED ? nullptr : static_cast<std::atomic<std::uint64_t>*>(meters_at);
    for (unsigned k = 0; meters_ != nullptr && k < jobs_; ++k) new (&meters_[k]) std::atomic<std::uint64_t>(0);
    const unsigned n = std::min<unsigned>(jobs_, static_cast<unsigned>(groups.size()));
    std::vector<int> pipes;
    std::vector<pid_t> pids;
    std::map<int, std::string> pending;  // what each pipe has sent of its current record
    // Text still in a buffer would be copied into each child and could be written twice, so all
    // buffers are emptied before the first fork.
    out_.flush();
    err_.flush();
    std::fflush(nullptr);
    for (unsigned k = 0; k < n; ++k) {
      int fds[2];
      if (::pipe(fds) != 0) break;
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::close(fds[0]);
        if (meters_ != nullptr) fs_.meter = &meters_[k];
        // fetch_add hands each group index to one job only. A job that draws a number past the
        // last group is finished.
        for (std::size_t g; (g = next->fetch_add(1)) < groups.size();) {
          for (std::size_t i : groups[g]) {
            const std::string record = encode(i, run_one(line_, settings_, fs_, inputs_[i]));
            // Reset before the record is sent: once it arrives, the parent counts this file in
            // done_bytes_, and the meter would count it again.
            if (meters_ != nullptr) meters_[k].store(0);
            if (!write_all(fds[1], record)) ::_exit(1);
          }
        }
        ::_exit(0);
      }
      ::close(fds[1]);
      // A failed fork only stops the adding of jobs; those already started go on taking groups
      // until none is left.
      if (pid < 0) {
        ::close(fds[0]);
        break;
      }
      // The parent closed its write end before the next fork, so no later job inherits it, and the
      // end of this pipe is seen when its job ends.
      pipes.push_back(fds[0]);
      pids.push_back(pid);
    }
    // The pipes are drained before the jobs are waited for. A job with a long record blocks on a
    // full pipe and would never exit if the parent waited first.
    collect(pipes, pending);
    for (pid_t pid : pids) {
      int st = 0;
      while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
      }
    }
    ::munmap(shared, sizeof(std::atomic<std::size_t>));
    if (meters_ != nullptr) ::munmap(static_cast<void*>(meters_), sizeof(std::atomic<std::uint64_t>) * jobs_);
    meters_ = nullptr;
    // A file whose job ended before it came back (a crashed job) failed.
    for (std::size_t i = printed_; i < inputs_.size(); ++i) {
      // Makes an empty record where none arrived, so that flush_ready can get past this input to
      // the finished ones behind it.
      Record& r = pending_[i];
      if (!r.done) {
        r.done = true;
        r.status = 1;
        r.report.reason = "its job ended before it was converted";
        r.messages = "Fail to convert: " + shown(inputs_[i].path) + ".\n";
      }
    }
  }

  void run_serially(const std::vector<std::vector<std::size_t>>& groups) {
    for (const auto& group : groups) {
      for (std::size_t i : group) pending_[i] = run_one(line_, settings_, fs_, inputs_[i]);
    }
  }

  void collect(std::vector<int>& pipes, std::map<int, std::string>& pending) {
    std::vector<pollfd> polls;
    for (int fd : pipes) polls.push_back({fd, POLLIN, 0});
    std::size_t open = polls.size();
    char block[65536];
    while (open > 0) {
      // The wait ends after 100 ms even when no record comes, so that the progress line follows
      // the meters during a long file.
      if (::poll(polls.data(), polls.size(), 100) < 0 && errno != EINTR) break;
      for (pollfd& p : polls) {
        if (p.fd < 0 || (p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        const ssize_t got = ::read(p.fd, block, sizeof block);
        if (got <= 0) {
          ::close(p.fd);
          // poll ignores a negative descriptor, so the entry can stay in the array without moving
          // the others.
          p.fd = -1;
          --open;
          continue;
        }
        std::string& buf = pending[p.fd];
        buf.append(block, static_cast<std::size_t>(got));
        // One read may hold several records or a piece of one; the unfinished rest stays in this
        // pipe's own buffer.
        take_records(buf);
      }
      flush_ready();
      std::uint64_t reading = 0;
      for (unsigned k = 0; meters_ != nullptr && k < jobs_; ++k) reading += meters_[k].load(std::memory_order_relaxed);
      progress_.update(done_files_, done_bytes_ + reading);
    }
  }

  // Takes each complete record off the front of the buffer. With 10 bytes there and a length of
  // 20, nothing is taken until all 24 bytes, length included, have come.
  void take_records(std::string& buf) {
    for (;;) {
      std::uint32_t n = 0;
      if (buf.size() < sizeof n) return;
      std::memcpy(&n, buf.data(), sizeof n);
      if (buf.size() < sizeof n + n) return;
      const std::string body = buf.substr(sizeof n, n);
      buf.erase(0, sizeof n + n);
      Record r;
      const std::size_t i = decode(body, r);
      // An index outside the inputs, or one already said, is dropped, since flush_ready never goes
      // back to it.
      if (i < inputs_.size() && i >= printed_) {
        done_bytes_ += r.bytes_in;
        pending_[i] = std::move(r);
        ++done_files_;
      }
    }
  }

  // The messages of every input done, in the order of the inputs.
  void flush_ready() {
    bool cleared = false;
    // The step looks the next number up afresh instead of moving the iterator, because the body
    // erases the entry it stands on.
    for (auto it = pending_.find(printed_); it != pending_.end() && it->second.done;
         it = pending_.find(++printed_)) {
      Record& r = it->second;
      // A later section is part of the set whose first section, earlier in the batch, read it.
      if (r.report.skipped == "later section") {
        const auto reader = read_by_.find(inputs_[printed_].path);
        r.report.skipped =
            reader != read_by_.end() ? "part of " + reader->second : "a later section without its first";
      }
      // emplace keeps the first reader when two inputs read the same section. Noted before the
      // later inputs are looked at, which works because records are handled in input order.
      for (const std::string& s : r.report.sections_read) read_by_.emplace(s, inputs_[printed_].path);
      tally(printed_, r);
      if (!r.messages.empty() || !r.reasons.empty()) {
        if (!cleared) progress_.clear();
        cleared = true;
        out_ << r.messages << std::flush;
        err_ << r.reasons << std::flush;
      }
      // What was said is gone: a batch of many files keeps little of each.
      pending_.erase(it);
    }
  }

  // The summary's counts and lines, and the report's line, of one input.
  void tally(std::size_t i, const Record& r) {
    // Called once for each input, in input order, so the report's lines come out in the same order
    // whatever the number of jobs.
    const std::string status = status_of(r);
    if (status == "failed") {
      ++failed_;
      failures_ += "yot: failed: " + shown(inputs_[i].path) + ": " + r.report.reason + "\n";
    } else if (status == "skipped") {
      ++skipped_;
      skips_ += "yot: skipped: " + shown(inputs_[i].path) + ": " + shown(r.report.skipped) + "\n";
    } else {
      ++converted_;
    }
    dropped_.add(r.report.dropped);
    simplified_ += r.report.simplified;
    in_ += r.bytes_in;
    out_bytes_ += r.bytes_out;
    if (report_) report_->write(report_line(inputs_[i].path, r));
  }

  int finish() {
    const unsigned long dropped = dropped_.invalid + dropped_.missing + dropped_.control;
    err_ << skips_ << failures_;
    err_ << "yot: " << converted_ << (converted_ == 1 ? " file" : " files") << " converted, " << skipped_
         << " skipped, " << failed_ << " failed; " << dropped << (dropped == 1 ? " character" : " characters")
         << " dropped, " << simplified_ << " simplified; " << in_ << " bytes in, " << out_bytes_ << " bytes out"
         << (line_.dry_run ? " (a dry run: nothing written)" : "") << ".\n";
    // A report that can't be put in place fails the batch even when all files were converted.
    // Skipped inputs alone leave the status at 0.
    if (report_ && !report_->commit()) {
      err_ << format_message("Fail to write output file", *line_.report);
      return 1;
    }
    return failed_ > 0 ? 1 : 0;
  }

 public:
  // The report's file, written as the inputs are done and put in place at the end.
  bool open_report() {
    // To be called before run(), since tally writes a line for each input as it is said. Having no
    // report to write is a success.
    if (!line_.report) return true;
    report_ = std::make_unique<OutStream>();
    if (fs_.create_out(*line_.report, *report_, OutName::kTyped)) return true;
    err_ << format_message("Fail to create output file", *line_.report);
    // tally and finish take a null pointer to mean that no report is written.
    report_.reset();
    return false;
  }

 private:
  const CommandLine& line_;
  const char* settings_;
  std::ostream& out_;
  std::ostream& err_;
  FileSystem& fs_;
  std::vector<Input> inputs_;
  std::map<std::size_t, Record> pending_;  // the records done but not yet said (those before them are not done)
  unsigned jobs_;
  ProgressLine progress_;
  // printed_ is the index of the next input to say; all those before it are said and erased.
  // done_files_ may run ahead of it.
  std::size_t printed_ = 0, done_files_ = 0;
  std::uint64_t done_bytes_ = 0;
  std::map<std::string, std::string> read_by_;  // a later section, and the input that read it
  std::atomic<std::uint64_t>* meters_ = nullptr;
  std::unique_ptr<OutStream> report_;
  std::size_t converted_ = 0, skipped_ = 0, failed_ = 0;
  Losses dropped_;
  unsigned long simplified_ = 0;
  std::uint64_t in_ = 0, out_bytes_ = 0;
  std::string failures_, skips_;
};

}  // namespace

// Makes a file name, which may hold any bytes, into JSON text that can be turned back. A byte that
// is no valid UTF-8 becomes \x and two hex digits, and a real backslash is doubled to keep the two
// apart. json_text then escapes the backslashes once more: byte FF stands in the report as \\xff,
// and a\b as a\\\\b.
std::string json_name(const std::string& name) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  const auto* p = reinterpret_cast<const std::uint8_t*>(name.data());
  for (std::size_t i = 0; i < name.size();) {
    // The length must be positive, fit in what is left of the name and decode; otherwise one byte
    // is escaped and the reading resumes at the next.
    const int len = utf8_length(p[i]);
    const std::size_t n = len > 0 && static_cast<std::size_t>(len) <= name.size() - i && utf8_decode(p + i, len) >= 0
                              ? static_cast<std::size_t>(len)
                              : 0;
    if (n == 0) {
      text += {'\\', 'x', kHex[p[i] >> 4], kHex[p[i] & 0xF]};
      ++i;
      continue;
    }
    if (n == 1 && p[i] == '\\') text += '\\';
    text.append(name, i, n);
    i += n;
  }
  return json_text(text);
}

namespace {

// The inputs of the command line: its names and those of --files-from, folders walked with -r.
bool inputs_of(const CommandLine& line, FileSystem& fs, std::ostream& out, std::ostream& err,
               std::vector<Input>& inputs) {
  std::vector<std::string> names = line.names;
  if (line.files_from) {
    int error = 0;
    // Names typed come first, then those of the list. If the list fails, nothing is converted, not
    // even the names typed.
    if (!read_list(fs, *line.files_from, line.null, names, error)) {
      out << format_message("Fail to read file", *line.files_from);
      err << reason_line(*line.files_from, error);
      return false;
    }
  }
  InputList list(fs, line);
  for (const std::string& name : names) list.add(name);
  inputs = std::move(list.inputs);
  return true;
}

}  // namespace

// Prints a line for each input and converts nothing. An unreadable input sets the status to 1, but
// the ones after it are still looked at.
int run_detect(const CommandLine& line, const Settings& settings, std::ostream& out, std::ostream& err,
               FileSystem& fs) {
  std::vector<Input> inputs;
  if (!inputs_of(line, fs, out, err, inputs)) return 1;
  int status = 0;
  for (const Input& input : inputs) {
    if (input.unreadable != 0) {
      err << reason_line(input.path, input.unreadable);
      status = 1;
      continue;
    }
    const Detection d = detect(fs, input.path, settings, input.out_folder);
    out << (line.json ? detection_json(input.path, d) : detection_line(input.path, d));
    if (d.kind == "unreadable") status = 1;
  }
  return status;
}

int run_batch(const CommandLine& line, const char* settings_text, std::ostream& out, std::ostream& err,
              FileSystem& fs) {
  // One output name can't serve many inputs, and standard input has no place in a batch, so both
  // are refused before anything is read.
  if (line.output || std::find(line.names.begin(), line.names.end(), std::string(kStandardStream)) != line.names.end()) {
    out << format_message("Not in a batch", line.output ? "-o" : "-");
    return 1;
  }
  // sysconf gives -1 when the number is unknown, which becomes one job.
  unsigned jobs = static_cast<unsigned>(std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN)));
  if (line.jobs) {
    char* end = nullptr;
    const long n = std::strtol(line.jobs->c_str(), &end, 10);
    // Refuses an empty text, where end stays at the start, and "8x", where it stops at the x. A
    // number too long for strtol comes back as the largest long and fails the upper limit.
    if (end == line.jobs->c_str() || *end != '\0' || n < 1 || n > 1024) {
      out << format_message("Bad number of jobs", *line.jobs);
      err << "yot: jobs: 1 to 1024\n";
      return 1;
    }
    jobs = static_cast<unsigned>(n);
  }
  std::vector<Input> inputs;
  if (!inputs_of(line, fs, out, err, inputs)) return 1;
  Batch batch(line, settings_text, out, err, fs, std::move(inputs), jobs);
  // Opened after the inputs are gathered, so the walk can't meet a file newly made for the report,
  // and before the first conversion, so a bad report name stops the batch with nothing converted.
  if (!batch.open_report()) return 1;
  const int status = batch.run();
  return status;
}

}  // namespace yot
