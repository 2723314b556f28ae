/*
 * Makes and copies unnamed temporary files, and keeps a fixed table of named ones for a signal
 * handler to unlink. register_temporary fills a slot and unregister_temporary frees it;
 * registering alone removes nothing until remove_temporaries_on_signals has installed the handler.
 * SignalsHeld blocks the same four signals for its lifetime, then restores the earlier mask.
 */
#include "platform/temp_files.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace yot {

std::string temporary_directory() {
  const char* env = std::getenv("TMPDIR");
  return env != nullptr && *env != '\0' ? env : "/tmp";
}

int unnamed_temporary_file(const std::string& dir) {
#ifdef O_TMPFILE
  const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // Any failure here, not just a missing feature, falls through to the named file.
  if (fd >= 0) return fd;
#endif
  std::string tmpl = dir + "/.yot-input-XXXXXX";
  std::vector<char> t(tmpl.begin(), tmpl.end());
  t.push_back('\0');
  const int named = ::mkostemp(t.data(), O_CLOEXEC);
  if (named < 0) return -1;
  ::unlink(t.data());
  return named;
}

int copy_descriptor(int from, int to, bool& in_reading) {
  std::vector<char> block(1 << 16);
  for (;;) {
    const ssize_t n = ::read(from, block.data(), block.size());
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      in_reading = true;
      return errno;
    }
    // A write may take part of the block: after 4096 of 65536 bytes, the next starts at 4096 with
    // 61440 left.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(to, block.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        in_reading = false;
        // A write that returns 0 sets no errno, so ENOSPC stands in for it.
        return w < 0 ? errno : ENOSPC;
      }
      done += w;
    }
  }
}

namespace {

constexpr int kSlots = 64;
constexpr std::size_t kPath = 4096 + 64;

// A slot is in use while its flag is set; the handler reads only those.
char g_paths[kSlots][kPath];
std::atomic<bool> g_used[kSlots];

// The raised signal stays blocked while the handler runs; it ends the process, by the default
// action, once the handler returns.
extern "C" void remove_and_end(int sig) {
  for (int i = 0; i < kSlots; ++i) {
    if (g_used[i].load()) ::unlink(g_paths[i]);
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

SignalsHeld::SignalsHeld() {
  static_assert(sizeof(sigset_t) <= sizeof saved_, "the saved mask fits");
  sigset_t held;
  sigemptyset(&held);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, sig);
  ::sigprocmask(SIG_BLOCK, &held, reinterpret_cast<sigset_t*>(saved_));
}

SignalsHeld::~SignalsHeld() { ::sigprocmask(SIG_SETMASK, reinterpret_cast<sigset_t*>(saved_), nullptr); }

void remove_temporaries_on_signals() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction action {};
    action.sa_handler = remove_and_end;
    // No second signal interrupts the removal.
    sigfillset(&action.sa_mask);
    ::sigaction(sig, &action, nullptr);
  }
}

bool register_temporary(const char* path) {
  // The terminator needs a byte too: 4159 characters fit, 4160 do not.
  if (std::strlen(path) >= kPath) return false;
  for (int i = 0; i < kSlots; ++i) {
    if (g_used[i].load()) continue;
    std::strcpy(g_paths[i], path);
    // Set only after the copy, so that a handler interrupting strcpy skips the half-written path.
    g_used[i].store(true);
    return true;
  }
  return false;
}

void unregister_temporary(const char* path) {
  for (int i = 0; i < kSlots; ++i) {
    if (g_used[i].load() && std::strcmp(g_paths[i], path) == 0) {
      g_used[i].store(false);
      return;
    }
  }
}

}  // namespace yot
