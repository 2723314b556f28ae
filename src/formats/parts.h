// The marks by which tools number the parts of a file posted in pieces:
// uuenview's part headers ("_=_ Part 002 of 008 of file r.bin"), news and
// mail subjects ("r.bin [2/8]", "r.bin (2/8)", "r.bin part 2 of 8").
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace yot {

struct PartMark {
  unsigned number = 0;  // from 1
  unsigned total = 0;   // 0: not said
  std::string name;     // what the parts belong to (a file name, or the subject without its numbers)
};

// uuenview's "_=_ Part NNN of MMM of file NAME" line (its line end may follow).
std::optional<PartMark> uuenview_part(std::string_view line);
// A "Subject:" header line that numbers a part.
std::optional<PartMark> subject_part(std::string_view line);

}  // namespace yot
