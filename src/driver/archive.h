// What an archive run keeps: the files an input holds, the folder they go
// to, the names taken so far and the files written.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace yot {

// One file that an archive holds.
struct ArchiveUnit {
  std::vector<MadePiece> pieces;  // the input of its run
  std::string set_name;           // the parts' name, for a set
  unsigned total = 0, missing = 0;
  std::uint8_t kind = 0;  // the input kind of its run, when known (else classified)
};

struct ArchiveRun {
  std::vector<ArchiveUnit> units;
  std::string dir;          // the folder of the outputs, when one was typed
  bool typed_file = false;  // the one output's name was typed
  std::set<std::string> claimed;
  std::vector<std::string> written;
  std::string renamed;  // what the last name claimed stands for, when another file had it
};

}  // namespace yot
