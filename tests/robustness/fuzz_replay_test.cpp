// Replays inputs through the module fuzz target's own driver: the seed
// corpus and every input a fuzz run found a fault with (fuzz_cases/, named
// after the fault).  The driver aborts on a broken host contract; the
// sanitizer build catches memory and undefined-behaviour faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "../../fuzz/fuzz_module.cpp"

namespace {

std::vector<std::filesystem::path> InputsIn(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> out;
  if (!std::filesystem::is_directory(dir)) return out;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.is_regular_file()) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<uint8_t> ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(FuzzReplay, SeedsAndFoundInputsRunToTheirEnd) {
  const std::filesystem::path top = QPW_SOURCE_DIR;
  std::vector<std::filesystem::path> inputs = InputsIn(top / "fuzz/seeds/fuzz_module");
  ASSERT_FALSE(inputs.empty()) << "no seeds";
  for (const auto& p : InputsIn(top / "tests/robustness/fuzz_cases")) inputs.push_back(p);
  for (const auto& p : inputs) {
    const std::vector<uint8_t> data = ReadAll(p);
    SCOPED_TRACE(p.filename().string());
    LLVMFuzzerTestOneInput(data.data(), data.size());  // a fault ends the test binary
  }
}

}  // namespace
