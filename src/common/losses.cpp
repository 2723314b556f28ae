/*
 * Words the loss counts as message lines, and ends a strict run by throwing a Failure.
 */
#include "common/losses.h"

namespace yot {

std::string Losses::report(const std::string& name) const {
  std::string text;
  auto line = [&](unsigned long count, const char* one, const char* many) {
    // Kinds that never occurred add no line, so a run without losses reports an empty string.
    if (count == 0) return;
    text += "Dropped " + std::to_string(count) + (count == 1 ? one : many) + ": " + shown(name) + ".\n";
  };
  line(missing, " character without a GB2312 form", " characters without a GB2312 form");
  line(invalid, " character that is not valid GB2312", " characters that are not valid GB2312");
  line(control, " control character", " control characters");
  return text;
}

void LossPolicy::stop() const {
  // Calling an empty std::function would throw std::bad_function_call, so an unset where gets a
  // fixed message.
  throw Failure{where ? where() : std::string("Stopped at a character that cannot be converted.\n"), 1};
}

}  // namespace yot
