// The progress line of a long run on standard error: files done of all,
// bytes done of all, the rate and the time left, redrawn in place at most ten
// times a second once the work has lasted a second, and cleared at the end.
// Written with write(2) alone, so a thread of its own may draw it.
#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace yot {

class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;
  // `on`: drawn at all; `files` 0 for one file (then only its bytes are shown).
  ProgressLine(bool on, std::size_t files, std::uint64_t bytes);
  ~ProgressLine() { clear(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void update(std::size_t files_done, std::uint64_t bytes_done);
  // Takes the line away, before other output and at the end.
  void clear();

  // Wanted: asked for, or standard error is a terminal; never with -q.
  static bool wanted(bool asked, bool quiet);

 private:
  bool on_;
  std::size_t files_;
  std::uint64_t bytes_;
  Clock::time_point start_, drawn_{};
  bool shown_ = false;
};

// One file's progress, drawn by a thread of its own from a counter of the bytes read.
class ByteProgress {
 public:
  ByteProgress(bool on, std::uint64_t bytes, const std::atomic<std::uint64_t>& read);
  ~ByteProgress();
  ByteProgress(const ByteProgress&) = delete;
  ByteProgress& operator=(const ByteProgress&) = delete;

 private:
  ProgressLine line_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace yot
