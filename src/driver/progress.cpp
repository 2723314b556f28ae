/*
 * Draws a progress line on standard error, its rate being the mean since construction.
 * ByteProgress starts a thread that polls the caller's counter and passes it to ProgressLine,
 * which decides whether to redraw. ProgressLine has no lock, so only that thread uses it until
 * joined.
 */
#include "driver/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace yot {
namespace {

// Continues after a short write; an error silently drops the rest.
void put(const char* s, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(STDERR_FILENO, s, n);
    if (w <= 0) return;
    s += w;
    n -= static_cast<std::size_t>(w);
  }
}

}  // namespace

ProgressLine::ProgressLine(bool on, std::size_t files, std::uint64_t bytes)
    : on_(on), files_(files), bytes_(bytes), start_(Clock::now()) {}

bool ProgressLine::wanted(bool asked, bool quiet) { return !quiet && (asked || ::isatty(STDERR_FILENO) != 0); }

void ProgressLine::update(std::size_t files_done, std::uint64_t bytes_done) {
  if (!on_) return;
  const auto now = Clock::now();
  if (now - start_ < std::chrono::seconds(1) || now - drawn_ < std::chrono::milliseconds(100)) return;
  drawn_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  // A count above the total would wrap the unsigned subtraction below. At 30 of 120 MB after 3 s,
  // the rate is 10 MB/s and 9 s are left.
  bytes_done = std::min(bytes_done, bytes_);
  const double rate = static_cast<double>(bytes_done) / seconds;
  const double left = rate > 0 ? static_cast<double>(bytes_ - bytes_done) / rate : 0;
  char line[160];
  int n = 0;
  if (files_ > 0) n = std::snprintf(line, sizeof line, "\r%zu of %zu files, ", files_done, files_);
  else n = std::snprintf(line, sizeof line, "\r");
  n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), "%.1f of %.1f MB, %.1f MB/s, %.0f s left ",
                     static_cast<double>(bytes_done) / 1e6, static_cast<double>(bytes_) / 1e6, rate / 1e6, left);
  // snprintf returns the untruncated length, so n is capped at the 159 characters the buffer
  // holds.
  put(line, static_cast<std::size_t>(std::min<int>(n, static_cast<int>(sizeof line) - 1)));
  shown_ = true;
}

void ProgressLine::clear() {
  if (!shown_) return;
  put("\r\x1b[K", 4);
  shown_ = false;
  drawn_ = {};
}

ByteProgress::ByteProgress(bool on, std::uint64_t bytes, const std::atomic<std::uint64_t>& read)
    : line_(on, 0, bytes) {
  if (!on) return;
  thread_ = std::thread([this, &read] {
    while (!stop_.load()) {
      line_.update(0, read.load(std::memory_order_relaxed));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
}

ByteProgress::~ByteProgress() {
  stop_.store(true);
  // Joining before the clear keeps the thread from redrawing a line already erased.
  if (thread_.joinable()) thread_.join();
  line_.clear();
}

}  // namespace yot
