// Traditional characters simplified by OpenCC's "t2s" conversion (phrase
// by phrase), loaded at the first use: text that needs none pays nothing.
#pragma once
#include <cstdint>
#include <string>
#include <utility>

namespace yot {

class Simplifier {
 public:
  // `config`: OpenCC's configuration of the conversion (its t2s.json by default).
  explicit Simplifier(std::string config = kConfig) : config_(std::move(config)) {}
  Simplifier(const Simplifier&) = delete;
  Simplifier& operator=(const Simplifier&) = delete;
  ~Simplifier();

  // The conversion is loaded, or can be; false once loading has failed.
  bool usable();
  // The simplified form of `n` code points at `text` into `out`; false when
  // the conversion failed (out is then left as it was).
  bool convert(const std::uint32_t* text, std::size_t n, std::u32string& out);
  // Why the conversion could not be loaded ("" while nothing failed).
  const std::string& failure() const { return failure_; }

 private:
  bool load();

  static const char* const kConfig;

  std::string config_;
  void* handle_ = nullptr;  // OpenCC's opencc_t
  bool tried_ = false;
  std::string failure_;
  std::string utf8_;
};

}  // namespace yot
