// The bytes that another input form decodes, read as a stream is read: the
// text that uuencoded data hold goes through the decoder of its encoding
// (UTF-8, GB18030, Big5) as a file's text would.
#pragma once
#include <cstddef>
#include <cstdint>

#include "source/input_form.h"
#include "source/ring.h"

namespace yot {

class DecodedBytes {
 public:
  // The form that decodes the bytes puts them into ring().
  void from(InputForm& form) { form_ = &form; }
  Ring& ring() { return ring_; }

  // The bytes ready in one piece, decoded first when none are.
  const std::uint8_t* peek(std::size_t& n) {
    const std::uint8_t* p = ring_.peek(n);
    if (n == 0 && form_->decode()) p = ring_.peek(n);
    return p;
  }
  void skip(std::size_t k) {
    ring_.skip(k);
    taken_ += static_cast<std::int64_t>(k);
  }
  int get() {
    if (!ring_.pending() && !form_->decode()) return -1;
    ++taken_;
    return ring_.get_in();
  }
  // Back over the last few bytes taken (a decoder reads a sequence again
  // from its second byte); forward is no move it makes.
  bool seek(std::int64_t position) {
    if (position > taken_ || taken_ - position > 8) return false;
    ring_.step_back(static_cast<std::size_t>(taken_ - position));
    taken_ = position;
    return true;
  }
  bool seek_relative(std::int64_t offset) { return seek(taken_ + offset); }

 private:
  InputForm* form_ = nullptr;
  Ring ring_;
  std::int64_t taken_ = 0;
};

}  // namespace yot
