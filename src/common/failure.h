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

// A name or setting item as a message shows it: a tab, line feed and
// carriage return as \t, \n and \r, the other bytes 00-1F and 7F as \xHH,
// a backslash doubled; so no byte of a name acts on the terminal or forges a line.
inline std::string shown(const std::string& name) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(name.size());
  for (const char ch : name) {
    const auto byte = static_cast<unsigned char>(ch);
    switch (ch) {
      case '\\':
        text += "\\\\";
        break;
      case '\t':
        text += "\\t";
        break;
      case '\n':
        text += "\\n";
        break;
      case '\r':
        text += "\\r";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          text += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
        } else {
          text += ch;
        }
    }
  }
  return text;
}

// "Fail to open file: %s.\n" and the like: the system's own templates.
inline std::string format_message(const char* head, const std::string& name) {
  return std::string(head) + ": " + shown(name) + ".\n";
}

}  // namespace yot
