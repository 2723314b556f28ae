// Why an operation on a file failed, as the user is told it: an errno value
// of the operating system, or kNotRegularFile.
#pragma once
#include <string>

namespace yot {

// A device, or a pipe where a file is read again from its start: refused.
inline constexpr int kNotRegularFile = -1;

// "yot: NAME: REASON\n", REASON the text of `error`; empty when `error` is 0.
std::string reason_line(const std::string& name, int error);
// REASON alone.
std::string reason_text(int error);

}  // namespace yot
