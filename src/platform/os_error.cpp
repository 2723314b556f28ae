/*
 * Builds the one-line message for a failed file operation; kNotRegularFile is no errno, so
 * strerror never sees it.
 */
#include "platform/os_error.h"

#include <cstring>

#include "common/failure.h"

namespace yot {

std::string reason_line(const std::string& name, int error) {
  if (error == 0) return {};
  const char* reason = error == kNotRegularFile ? "Not a regular file" : std::strerror(error);
  return "yot: " + shown(name) + ": " + reason + "\n";
}

}  // namespace yot
