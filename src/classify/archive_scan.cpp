#include "classify/archive_scan.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <tuple>

#include "formats/parts.h"
#include "formats/uue_format.h"
#include "kernels/line_starts.h"

namespace yot {
namespace {

constexpr std::size_t kRuleLine = 99;  // the longest line the data-line rules judge

bool starts(const std::string& line, std::string_view head) { return line.compare(0, head.size(), head) == 0; }

const std::uint8_t* bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// One input's lines, judged one at a time.
class Scanner {
 public:
  explicit Scanner(std::string file) : file_(std::move(file)) {}

  // A line as read (kept up to kWholeLine characters), at [s, e) of the input.
  void line(const std::string& text, std::int64_t s, std::int64_t e) {
    if (run_ && go_on(text, e)) return;
    if (yenc_) {
      if (starts(text, "=yend")) {
        yenc_ = false;
        yenc.back().end = e;
      }
      return;
    }
    if (pending_ && starts_data(text, pending_->base64)) {
      start(*pending_, text, s, e);
      pending_.reset();
      return;
    }
    pending_.reset();
    const std::uint8_t* p = bytes(text);
    if (is_begin(p, text.size()) || is_begin_base64(p, text.size())) {
      pending_.emplace();
      pending_->begin_at = s;
      pending_->begin_line = text;
      pending_->base64 = is_begin_base64(p, text.size());
      return;
    }
    if (starts(text, "=ybegin ")) {
      yenc.push_back({file_, s, text});
      yenc_ = true;
      return;
    }
    if (auto mark = mark_of(text)) {
      mark_ = std::move(mark);
      return;
    }
    if (mark_ && starts_data(text, false) && uu_chars(p, text.size())) start(DataRun{}, text, s, e);
  }

  void end() {
    if (run_) close(false);
  }

  struct Marked {
    PartMark mark;
    bool heading;
    DataRun run;
  };
  std::vector<DataRun> blocks;
  std::vector<Marked> marked;
  std::vector<YencAt> yenc;

 private:
  static bool starts_data(const std::string& text, bool base64) {
    const std::uint8_t* p = bytes(text);
    if (base64) return base64_line(p, text.size());
    return text.size() <= kRuleLine + 1 && data_line(p, text.size()) && DEC(p[0]) != 0;
  }

  std::optional<PartMark> mark_of(const std::string& text) {
    heading_ = false;
    if (text.empty()) return std::nullopt;
    if (text[0] == '_') return uuenview_part(text);
    if (text[0] == 'S' || text[0] == 's') return subject_part(text);
    if (text[0] == 'u' && starts(text, "uuencoded file")) {
      if (auto h = parse_heading(text)) {
        heading_ = true;
        return PartMark{h->number, 0, h->name};
      }
    }
    return std::nullopt;
  }

  void start(DataRun run, const std::string& text, std::int64_t s, std::int64_t e) {
    run.file = file_;
    run.from = s;
    run.to = e;
    run_ = std::move(run);
    data_.restart();
    if (!run_->base64) data_.line(bytes(text), text.size());
    run_mark_ = std::move(mark_);
    run_heading_ = heading_;
    mark_.reset();
  }

  // The line within the run: true when it belongs to it.
  bool go_on(const std::string& text, std::int64_t e) {
    const std::uint8_t* p = bytes(text);
    if (run_->base64) {
      if (base64_line(p, text.size())) {
        run_->to = e;
        return true;
      }
      const bool end = is_base64_end(p, text.size());
      close(end);
      return end;
    }
    const DataLines::Verdict verdict =
        text.size() <= kRuleLine + 1 ? data_.line(p, text.size()) : DataLines::kEnd;
    if (verdict != DataLines::kEnd) {
      run_->to = e;
      return true;
    }
    const bool end = text.size() <= kRuleLine + 1 && data_.end_line();
    close(end);
    return end;
  }

  void close(bool ended) {
    run_->ended = ended;
    if (run_mark_) {
      marked.push_back({std::move(*run_mark_), run_heading_, std::move(*run_)});
    } else if (run_->begin_at >= 0) {
      blocks.push_back(std::move(*run_));
    }
    run_.reset();
    run_mark_.reset();
  }

  std::string file_;
  std::optional<DataRun> run_, pending_;
  DataLines data_;
  std::optional<PartMark> mark_, run_mark_;
  bool heading_ = false, run_heading_ = false;
  bool yenc_ = false;
};

// Reads `file` a line at a time into the scanner; the errno of a failed read, or 0.
int scan_file(FileSystem& fs, const std::string& file, Scanner& scanner) {
  InStream in;
  if (!fs.open_in(file, false, in)) return in.os_error() != 0 ? in.os_error() : EIO;
  std::string text;
  std::int64_t s = 0;
  for (;;) {
    std::size_t n = 0;
    const std::uint8_t* p = in.peek(n);
    if (n == 0) break;
    const std::int64_t at = in.tell();
    std::size_t i = 0;
    while (i < n) {
      const void* lf = std::memchr(p + i, 0x0A, n - i);
      const std::size_t stop = lf ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(lf) - p) + 1 : n;
      const std::size_t room = kWholeLine - std::min(kWholeLine, text.size());
      text.append(reinterpret_cast<const char*>(p + i), std::min(stop - i, room));
      i = stop;
      if (lf) {
        scanner.line(text, s, at + static_cast<std::int64_t>(i));
        s = at + static_cast<std::int64_t>(i);
        text.clear();
      }
    }
    in.skip(n);
  }
  if (!text.empty()) scanner.line(text, s, in.tell());
  scanner.end();
  return in.error() ? (in.os_error() != 0 ? in.os_error() : EIO) : 0;
}

}  // namespace

ArchiveScan scan_archive(FileSystem& fs, const std::vector<std::string>& inputs, bool parts) {
  ArchiveScan found;
  std::vector<Scanner::Marked> marked;
  for (const std::string& file : inputs) {
    Scanner scanner(file);
    if (const int error = scan_file(fs, file, scanner); error != 0) {
      found.read_error = error;
      found.failed = file;
      return found;
    }
    for (auto& b : scanner.blocks) found.blocks.push_back(std::move(b));
    for (auto& m : scanner.marked) marked.push_back(std::move(m));
    for (auto& y : scanner.yenc) found.yenc.push_back(std::move(y));
  }
  // Parts are joined by what they belong to and how many there are.
  std::map<std::tuple<bool, std::string, unsigned>, PartSet> sets;
  std::vector<std::tuple<bool, std::string, unsigned>> order;
  for (auto& m : marked) {
    const auto key = std::make_tuple(m.heading, m.mark.name, m.mark.total);
    auto [it, fresh] = sets.try_emplace(key);
    if (fresh) {
      order.push_back(key);
      it->second.name = m.mark.name;
      it->second.total = m.mark.total;
      it->second.numbered_by_headings = m.heading;
    }
    it->second.parts.try_emplace(m.mark.number, std::move(m.run));
  }
  for (const auto& key : order) {
    PartSet& set = sets[key];
    if (set.parts.size() >= 2 || parts) {
      found.sets.push_back(std::move(set));
      continue;
    }
    // One part alone is an ordinary block: its next parts are the files that follow it.
    found.first_part_alone = found.first_part_alone || (set.parts.count(1) != 0 && set.total > 1);
    for (auto& [number, run] : set.parts) {
      if (run.begin_at >= 0) found.blocks.push_back(std::move(run));
    }
  }
  std::stable_sort(found.blocks.begin(), found.blocks.end(), [&](const DataRun& a, const DataRun& b) {
    const auto ia = std::find(inputs.begin(), inputs.end(), a.file), ib = std::find(inputs.begin(), inputs.end(), b.file);
    return ia != ib ? ia < ib : a.begin_at < b.begin_at;
  });
  return found;
}

namespace {

constexpr std::string_view kMarks[] = {"_=_ Part ", "Subject:", "subject:", "SUBJECT:", "uuencoded file", "=ybegin ",
                                       "begin-base64 "};

// What the line starts found so far say: a mark, or how many begin lines.
class MarkCount {
 public:
  // The line that starts at p (n bytes of it at hand, `whole` when they reach its end or hold every mark).
  bool line(const std::uint8_t* p, std::size_t n) {
    for (std::string_view m : kMarks) {
      if (n >= m.size() && std::memcmp(p, m.data(), m.size()) == 0) return true;
    }
    return n >= 6 && std::memcmp(p, "begin ", 6) == 0 && ++begins_ >= 2;
  }

 private:
  unsigned begins_ = 0;
};

}  // namespace

namespace {

// The look over the input's bytes, given in blocks of any size.
class QuickLook {
 public:
  // True once the bytes seen hold what makes an archive.
  bool block(const std::uint8_t* p, std::size_t n) {
    for (auto it = waiting_.begin(); it != waiting_.end();) {
      it->append(reinterpret_cast<const char*>(p), std::min(n, kLongest - it->size()));
      if (it->size() < kLongest) {
        ++it;
        continue;
      }
      if (judge(*it)) return true;
      it = waiting_.erase(it);
    }
    auto at = [&](std::size_t i) {
      if (n - i >= kLongest) return marks_.line(p + i, n - i);
      waiting_.emplace_back(reinterpret_cast<const char*>(p + i), n - i);
      return false;
    };
    if (after_lf_ && kernels::opens_mark(p[0]) && at(0)) return true;
    for (std::size_t i = kernels::next_mark_line(p, n, 1); i < n; i = kernels::next_mark_line(p, n, i + 1)) {
      if (at(i)) return true;
    }
    after_lf_ = p[n - 1] == 0x0A;
    return false;
  }
  // The lines that start in the last bytes of the input.
  bool end() {
    for (const std::string& start : waiting_) {
      if (judge(start)) return true;
    }
    return false;
  }

 private:
  static constexpr std::size_t kLongest = 16;  // longer than every mark
  bool judge(const std::string& start) {
    return marks_.line(reinterpret_cast<const std::uint8_t*>(start.data()), start.size());
  }
  MarkCount marks_;
  // Line starts too near the end of a block: their first bytes, completed from the next blocks.
  std::vector<std::string> waiting_;
  bool after_lf_ = true;  // the input starts a line
};

}  // namespace

bool may_be_archive(FileSystem& fs, const std::string& file, int& error) {
  error = 0;
  InStream in;
  if (!fs.open_in(file, false, in)) {
    error = in.os_error() != 0 ? in.os_error() : EIO;
    return false;
  }
  QuickLook look;
  for (;;) {
    std::size_t n = 0;
    const std::uint8_t* p = in.peek(n);
    if (n == 0) break;
    if (look.block(p, n)) return true;
    in.skip(n);
  }
  if (in.error()) {
    error = in.os_error() != 0 ? in.os_error() : EIO;
    return false;
  }
  return look.end();
}

bool holds_yenc(const std::uint8_t* p, std::size_t n) {
  constexpr std::string_view head = "=ybegin ";
  if (n >= head.size() && std::memcmp(p, head.data(), head.size()) == 0) return true;
  const std::string_view all(reinterpret_cast<const char*>(p), n);
  return all.find("\n=ybegin ") != std::string_view::npos;
}

}  // namespace yot
