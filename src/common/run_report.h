// What one input's run did, for a batch's report: its kind, the files it
// put in place, what it dropped and simplified, why it was skipped or failed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/losses.h"

namespace yot {

struct RunReport {
  std::string kind;                  // "GB2312", "HZ", "uuencoded binary", "mail", ...
  std::vector<std::string> outputs;  // the files put in place
  Losses dropped;
  unsigned long simplified = 0;
  std::string skipped;  // why the input was left alone ("binary", "done", ...), "" when it was not
  std::string reason;   // the first message of a failed run
  std::vector<std::string> sections_read;  // later sections that the run read as its own
};

}  // namespace yot
