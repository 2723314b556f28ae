// What an archive holds: every uuencoded and base64 block, every run of data
// lines that a part mark heads (uuenview's part headers, news subjects, our
// own section headings), and every yEnc part. One read of each input, a line
// at a time; nothing is decoded here.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace yot {

// A run of data lines in one input: [from, to) holds the data lines and the
// empty or zero-count lines among them; `ended` when a line "end" ("====")
// closed it.
struct DataRun {
  std::string file;
  std::int64_t begin_at = -1;  // the begin line's offset, when a begin line opened the run
  std::string begin_line;      // that line, whole, with its line end
  bool base64 = false;
  std::int64_t from = 0, to = 0;
  bool ended = false;
};

// A yEnc part: the offset of its "=ybegin" line and that line.
struct YencAt {
  std::string file;
  std::int64_t at = 0;
  std::string line;
  std::int64_t end = -1;  // after its "=yend" line, when one closed it
};

// The parts of one file: each part number with the run of data it heads.
struct PartSet {
  std::string name;
  unsigned total = 0;                    // 0: not said (our own sections)
  std::map<unsigned, DataRun> parts;     // a duplicate part is used once: the first
  bool numbered_by_headings = false;
};

struct ArchiveScan {
  std::vector<DataRun> blocks;  // runs opened by a begin line and not part of a set, in order
  std::vector<PartSet> sets;    // sets of which at least two parts were seen (or every set, for parts)
  std::vector<YencAt> yenc;
  // A set of which this input holds the first part alone (its others follow in other files).
  bool first_part_alone = false;
  int read_error = 0;
  std::string failed;  // the input that could not be read
  // More than one file's data, a set to join, or yEnc: the input is read as an archive.
  bool is_archive() const { return blocks.size() + sets.size() > 1 || !sets.empty() || !yenc.empty(); }
};

// Scans `inputs` (one, or every part given with `parts`: then a set of one part is a set too).
ArchiveScan scan_archive(FileSystem& fs, const std::vector<std::string>& inputs, bool parts);

// A quick look over the whole input for what makes it an archive: a second
// begin line, a part mark, yEnc. False says for sure that it is none; true
// asks for scan_archive. `error`: the errno of a failed read.
bool may_be_archive(FileSystem& fs, const std::string& file, int& error);

// True when the first `n` bytes at `p` hold a line "=ybegin ".
bool holds_yenc(const std::uint8_t* p, std::size_t n);

}  // namespace yot
