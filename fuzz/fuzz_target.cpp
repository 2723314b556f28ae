// libFuzzer target: one whole conversion in memory per input, with the
// input kind, the output mode, the settings, the names and the stream buffer
// chosen by the first bytes (see one_run.h); aborts on any violated check.
//
// YOT_FUZZ_PIN="kind,mode" (two numbers, -1 for free) pins the first two
// bytes, so that a campaign can stay on one input kind or output mode; a
// value of 256 or more sets the bits of value - 256 instead (384: every input
// uuencoded, see one_run.h).
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "one_run.h"

namespace {

struct Pin {
  int kind = -1;
  int mode = -1;
};

Pin read_pin() {
  Pin p;
  if (const char* v = std::getenv("YOT_FUZZ_PIN")) std::sscanf(v, "%d,%d", &p.kind, &p.mode);
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Pin pin = read_pin();
  std::vector<std::uint8_t> bytes(data, data + size);
  if (pin.kind >= 0 || pin.mode >= 0) {
    if (bytes.size() < 2) bytes.resize(2, 0);
    auto apply = [](int value, std::uint8_t& b) {
      if (value >= 256) {
        b = static_cast<std::uint8_t>(b | (value - 256));
      } else if (value >= 0) {
        b = static_cast<std::uint8_t>(value);
      }
    };
    apply(pin.kind, bytes[0]);
    apply(pin.mode, bytes[1]);
  }
  const std::string error = yot::fuzz::one_run(bytes.data(), bytes.size());
  if (!error.empty()) {
    std::fprintf(stderr, "check failed: %s\n%s\n", error.c_str(),
                 yot::fuzz::describe(yot::fuzz::decode(bytes.data(), bytes.size())).c_str());
    std::abort();
  }
  return 0;
}
