#include "platform/os_error.h"

#include <cstring>

namespace yot {

std::string reason_line(const std::string& name, int error) {
  if (error == 0) return {};
  const char* reason = error == kNotRegularFile ? "Not a regular file" : std::strerror(error);
  return "yot: " + name + ": " + reason + "\n";
}

}  // namespace yot
