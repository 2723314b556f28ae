/*
 * Turns an errno value, or the program's own kNotRegularFile, into its reason text, alone or
 * within a whole message line.
 */
#include "platform/os_error.h"

#include <cstring>

#include "common/failure.h"

namespace yot {

std::string reason_text(int error) { return error == kNotRegularFile ? "Not a regular file" : std::strerror(error); }

std::string reason_line(const std::string& name, int error) {
  if (error == 0) return {};
  return "yot: " + shown(name) + ": " + reason_text(error) + "\n";
}

}  // namespace yot
