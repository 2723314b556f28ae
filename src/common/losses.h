// What a run loses, and what it does about it: each character that the
// output cannot hold is dropped and counted by its kind, or written as a
// marker (error_out); in the strict mode the run stops at the first one.
#pragma once
#include <functional>
#include <string>

#include "common/failure.h"

namespace yot {

enum class Loss { kInvalid, kMissing, kControl };

struct Losses {
  // Bytes and pairs that form no GB2312 character (a lone lead, an unassigned
  // pair, a GBK pair), characters without a GB2312 form, and control bytes.
  unsigned long invalid = 0, missing = 0, control = 0;

  unsigned long& of(Loss kind) {
    return kind == Loss::kInvalid ? invalid : kind == Loss::kMissing ? missing : control;
  }
  void add(const Losses& o) {
    invalid += o.invalid;
    missing += o.missing;
    control += o.control;
  }
  // One line per kind that occurred: "Dropped 3 characters that are not valid GB2312: name.".
  std::string report(const std::string& name) const;
};

class LossPolicy {
 public:
  explicit LossPolicy(bool strict = false) : strict_(strict) {}

  bool strict() const { return strict_; }
  // A character dropped (without markers).
  void drop(Loss kind) {
    if (strict_) stop();
    ++counts.of(kind);
  }
  // A marker about to be written in a character's place.
  void mark() {
    if (strict_) stop();
  }
  // Where the strict mode stopped, as the message says it: the run sets it.
  std::function<std::string()> where;

  Losses counts;

 private:
  [[noreturn]] void stop() const;

  bool strict_;
};

}  // namespace yot
