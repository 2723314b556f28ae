// The one exception type of the program: a failure that ends it, carrying
// the message (already formatted), the exit status and, when an error of the
// operating system caused it, the line that gives the reason. Caught only at
// the top.
#pragma once
#include <string>

namespace yot {

struct Failure {
  std::string message;
  int status = 1;
  std::string reason{};  // "yot: NAME: REASON\n", or empty
};

// "Fail to open file: %s.\n" and the like: the system's own templates.
inline std::string format_message(const char* head, const std::string& name) {
  return std::string(head) + ": " + name + ".\n";
}

}  // namespace yot
