// What an archive run keeps: the files an input holds, the folder they go
// to, the names taken so far and the files written.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <map>

#include "classify/archive_scan.h"
#include "platform/file_system.h"

namespace yot {

// One file that an archive holds.
struct ArchiveUnit {
  std::vector<MadePiece> pieces;  // the input of its run
  std::string set_name;           // the parts' name, for a set
  unsigned total = 0, missing = 0;
  std::uint8_t kind = 0;  // the input kind of its run, when known (else classified)
  std::vector<YencAt> yenc;                  // its yEnc parts in their order, for a yEnc file
  std::map<unsigned, YencAt> yenc_parts;     // the parts found of a split one, by number
};

struct ArchiveRun {
  std::vector<ArchiveUnit> units;
  std::string dir;          // the folder of the outputs, when one was typed
  bool typed_file = false;  // the one output's name was typed
  std::set<std::string> claimed;
  std::vector<std::string> written;
  std::string renamed;  // what the last name claimed stands for, when another file had it
};

// The first bytes of an input, where a mail's headers or a yEnc line stand.
inline constexpr std::size_t kHeadBytes = 64 * 1024;
std::string first_bytes(FileSystem& fs, const std::string& name, std::size_t most);

// Every file that a scan found, as units: blocks, sets of parts, yEnc files.
void add_units(const ArchiveScan& scan, FileSystem& fs, std::vector<ArchiveUnit>& units);
// A yEnc file split into parts of which the scan found some only.
bool yenc_parts_missing(const ArchiveScan& scan);
// The yEnc files that a scan found, as units.
void add_yenc(const ArchiveScan& scan, std::vector<ArchiveUnit>& units);

}  // namespace yot
