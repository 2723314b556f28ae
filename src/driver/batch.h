// Many inputs in one run: every name an input (folders walked with -r, names
// read with --files-from), each converted as its one-name run converts it, in
// parallel (-j), its output beside it or under -d; messages in the order of
// the inputs whatever the number of jobs; a summary, a JSON report, progress.
#pragma once
#include <ostream>
#include <string>

#include "driver/command_line.h"
#include "platform/file_system.h"

namespace yot {

// The whole batch; returns the exit status (1 when any input failed).
int run_batch(const CommandLine& line, const char* settings_text, std::ostream& out, std::ostream& err,
              FileSystem& fs);

// A name as a JSON string: valid UTF-8 as it stands, other bytes as \xHH, a
// backslash doubled, then JSON's own escapes.
std::string json_name(const std::string& name);

}  // namespace yot
