// The base64 input form: the block after a "begin-base64 MODE NAME" line,
// lines of the RFC 4648 alphabet (groups of four characters may run across
// lines, "=" pads the last one), decoded into the ring up to the line "====".
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "formats/uue_format.h"
#include "platform/in_stream.h"
#include "source/input_form.h"
#include "source/ring.h"

namespace yot {

class Base64Decoder final : public InputForm {
 public:
  Base64Decoder(InStream& in, Ring& ring) : in_(in), ring_(ring) {}

  // Positions the input on the data of the first base64 block; false when there is none.
  bool find_data();
  bool decode() override;

  // The permission bits that the begin line asks for, when they are octal.
  std::optional<unsigned> file_mode;
  // The data ended without "====", or a line inside the block was not base64.
  bool missing_end = false;

 private:
  // Takes the characters of one piece of a line; false when one is not base64.
  bool take(const std::uint8_t* p, std::size_t n);
  void fail() {
    missing_end = true;
    ended_ = true;
  }

  InStream& in_;
  Ring& ring_;
  Line piece_{};
  std::uint8_t group_[4] = {};
  int have_ = 0;         // characters of the group so far
  bool padded_ = false;  // a padded group closed the data
  bool line_start_ = true;
  bool ended_ = false;
};

}  // namespace yot
