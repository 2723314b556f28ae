/*
 * Converts code points through OpenCC by way of UTF-8: encode, convert, decode back. The library
 * is bound at run time once for the process, while each Simplifier opens its own conversion handle
 * on first use and closes it when destroyed. convert() goes through usable(), which calls load()
 * once and afterwards answers from the handle alone. Without YOT_OPENCC the same members exist,
 * but loading always fails with a reason.
 */
#include "charset/simplifier.h"

#include <cstring>

#include "charset/utf8.h"

#if YOT_OPENCC
#include <dlfcn.h>
#include <opencc/opencc.h>

#include <mutex>
#endif

namespace yot {

#if YOT_OPENCC

// The configuration by its full path: a "t2s.json" in the working folder is never read.
const char* const Simplifier::kConfig = YOT_OPENCC_T2S;

namespace {

// OpenCC's C interface, loaded with the first text that needs it: a run on
// any other text loads neither OpenCC nor the libraries under it. The
// library is the one the program was built with, by its full path.
struct OpenCc {
  // decltype takes each signature from OpenCC's header without evaluating the name, so these
  // pointers create no link-time reference to the library.
  decltype(&::opencc_open) open = nullptr;
  decltype(&::opencc_error) error = nullptr;
  decltype(&::opencc_convert_utf8) convert = nullptr;
  decltype(&::opencc_convert_utf8_free) free = nullptr;
  decltype(&::opencc_close) close = nullptr;
  std::string failure;
};

const OpenCc& opencc() {
  static OpenCc lib;
  static std::once_flag once;
  std::call_once(once, [] {
    // RTLD_NOW makes unresolved symbols fail here, where the reason can be kept, not at a later
    // call. The library is never unloaded, so the pointers stay valid.
    void* h = ::dlopen(YOT_OPENCC_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) {
      const char* why = ::dlerror();
      lib.failure = why != nullptr ? why : "OpenCC cannot be loaded";
      return;
    }
    lib.open = reinterpret_cast<decltype(lib.open)>(::dlsym(h, "opencc_open"));
    lib.error = reinterpret_cast<decltype(lib.error)>(::dlsym(h, "opencc_error"));
    lib.convert = reinterpret_cast<decltype(lib.convert)>(::dlsym(h, "opencc_convert_utf8"));
    lib.free = reinterpret_cast<decltype(lib.free)>(::dlsym(h, "opencc_convert_utf8_free"));
    lib.close = reinterpret_cast<decltype(lib.close)>(::dlsym(h, "opencc_close"));
    if (!lib.open || !lib.error || !lib.convert || !lib.free || !lib.close) {
      // load() tests only `open`, so a partly bound library must look like one that is not there.
      lib.open = nullptr;
      lib.failure = "OpenCC lacks its C interface";
    }
  });
  return lib;
}

opencc_t as_opencc(void* h) { return static_cast<opencc_t>(h); }

}  // namespace

Simplifier::~Simplifier() {
  if (handle_ != nullptr) opencc().close(as_opencc(handle_));
}

bool Simplifier::load() {
  // Set before the attempt, so a failure is final for this object and is not retried.
  tried_ = true;
  const OpenCc& lib = opencc();
  if (lib.open == nullptr) {
    failure_ = lib.failure;
    return false;
  }
  const opencc_t h = lib.open(config_.c_str());
  // opencc_open reports failure as -1, not null.
  if (h == reinterpret_cast<opencc_t>(-1)) {
    const char* why = lib.error();
    failure_ = why != nullptr && *why != '\0' ? why : "OpenCC cannot load its t2s conversion";
    return false;
  }
  handle_ = h;
  return true;
}

bool Simplifier::convert(const std::uint32_t* text, std::size_t n, std::u32string& out) {
  if (!usable()) return false;
  utf8_.clear();
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t q[4];
    const int k = utf8_encode(text[i], q);
    utf8_.append(reinterpret_cast<const char*>(q), static_cast<std::size_t>(k));
  }
  char* made = opencc().convert(as_opencc(handle_), utf8_.data(), utf8_.size());
  if (made == nullptr) return false;
  out.clear();
  const auto* p = reinterpret_cast<const std::uint8_t*>(made);
  const std::size_t size = std::strlen(made);
  bool good = true;
  for (std::size_t i = 0; i < size;) {
    const int len = utf8_length(p[i]);
    // The length is checked first because utf8_decode reads all `len` bytes: a lead E4 as the last
    // byte gives len 3, runs past size and becomes -1.
    const std::int32_t cp = len == 0 || i + static_cast<std::size_t>(len) > size ? -1 : utf8_decode(p + i, len);
    if (cp < 0) {
      good = false;
      break;
    }
    out.push_back(static_cast<char32_t>(cp));
    i += static_cast<std::size_t>(len);
  }
  // Reached after a bad sequence too, since the loop breaks instead of returning.
  opencc().free(made);
  return good;
}

#else

const char* const Simplifier::kConfig = "";

Simplifier::~Simplifier() = default;

bool Simplifier::load() {
  tried_ = true;
  failure_ = "yot was built without OpenCC";
  return false;
}

bool Simplifier::convert(const std::uint32_t*, std::size_t, std::u32string&) { return false; }

#endif

bool Simplifier::usable() {
  if (!tried_) return load();
  return handle_ != nullptr;
}

}  // namespace yot
