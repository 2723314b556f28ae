#include "platform/temp_files.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

namespace yot {
namespace {

constexpr int kSlots = 64;
constexpr std::size_t kPath = 4096 + 64;

// A slot is in use while its flag is set; the handler reads only those.
char g_paths[kSlots][kPath];
std::atomic<bool> g_used[kSlots];

extern "C" void remove_and_end(int sig) {
  for (int i = 0; i < kSlots; ++i) {
    if (g_used[i].load()) ::unlink(g_paths[i]);
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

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
  if (std::strlen(path) >= kPath) return false;
  for (int i = 0; i < kSlots; ++i) {
    if (g_used[i].load()) continue;
    std::strcpy(g_paths[i], path);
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
