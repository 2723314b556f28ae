// read_mail: the mail module's reader, loaded with the first mail. A program
// that links the module's code itself (the tests, the fuzzer) defines the
// entry, and the entry found is used without loading anything.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <mutex>
#include <string>

#include "mail/mail_reader.h"

extern "C" void yot_mail_entry(yot::ReadMail* read) __attribute__((weak));

namespace yot {
namespace {

// The folder of the running program.
std::string program_folder() {
  char path[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  std::string p(path, static_cast<std::size_t>(n));
  const std::size_t slash = p.rfind('/');
  return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

struct Module {
  ReadMail read = nullptr;
  std::string failure;
};

// Beside the program first (a build tree), then where it is installed; never
// a path that the environment or the working folder could choose.
Module load() {
  Module m;
  if (yot_mail_entry != nullptr) {
    yot_mail_entry(&m.read);
    return m;
  }
  for (const std::string& path : {program_folder() + "yot-mail.so", std::string(YOT_MAIL_MODULE)}) {
    if (path.empty() || path[0] != '/') continue;
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      if (m.failure.empty()) m.failure = ::dlerror();
      continue;
    }
    auto* entry = reinterpret_cast<void (*)(ReadMail*)>(::dlsym(handle, "yot_mail_entry"));
    if (entry == nullptr) continue;
    entry(&m.read);
    m.failure.clear();
    return m;
  }
  return m;
}

}  // namespace

MailSummary read_mail(InStream& in, MailVisitor& visitor) {
  static std::once_flag once;
  static Module module;
  std::call_once(once, [] { module = load(); });
  if (module.read == nullptr) {
    MailSummary none;
    none.unavailable = module.failure.empty() ? "no mail module" : module.failure;
    return none;
  }
  return module.read(in, visitor);
}

}  // namespace yot
