// Replays every input of the fuzz corpus (seeds and the regression inputs of
// past findings) through the fuzz target's run and checks, without fuzzing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../fuzz/one_run.h"

namespace fs = std::filesystem;

namespace {

fs::path corpus_dir() { return fs::path(YOT_SOURCE_DIR) / "fuzz" / "corpus"; }

std::vector<std::string> corpus_files() {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error code, a missing corpus folder yields an empty list instead of an exception
  // while the tests are being set up.
  for (const auto& e : fs::directory_iterator(corpus_dir(), ec)) {
    if (e.is_regular_file()) names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class FuzzCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(FuzzCorpus, PassesEveryCheck) {
  std::ifstream in(corpus_dir() / GetParam(), std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  // An empty string means that every check held. Otherwise the returned text shows in the failure,
  // followed by a description of the decoded input, as the raw bytes would say little.
  EXPECT_EQ(yot::fuzz::one_run(data, bytes.size()), "")
      << yot::fuzz::describe(yot::fuzz::decode(data, bytes.size()));
}

INSTANTIATE_TEST_SUITE_P(Inputs, FuzzCorpus, ::testing::ValuesIn(corpus_files()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             // The cast matters: isalnum is undefined for negative values, which
                             // bytes from 0x80 up have where char is signed.
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

// An empty list creates no replay tests at all, so this separate test turns a missing or empty
// corpus into a failure.
TEST(FuzzCorpusDirectory, IsThere) { EXPECT_FALSE(corpus_files().empty()) << corpus_dir(); }

}  // namespace
