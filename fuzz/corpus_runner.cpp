// Runs one fuzz target's function over every file of its seed corpus folders, so that the
// seeds are an ordinary test where libFuzzer is not built:
//   fuzz_seeds <target> <corpus folder>...
// A crash or sanitizer report fails the test; an unknown target and an empty or missing corpus
// fail it too, since then nothing was tried.
#include "fuzz/fuzz_seed_targets.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv)
{
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <target> <corpus folder>...\n", argv[0]);
    return 2;
  }
  const FuzzSeedTarget* target = nullptr;
  for (size_t i = 0; i < kFuzzSeedTargetCount; ++i) {
    if (std::strcmp(kFuzzSeedTargets[i].name, argv[1]) == 0) target = &kFuzzSeedTargets[i];
  }
  if (target == nullptr) {
    std::fprintf(stderr, "no fuzz target named %s\n", argv[1]);
    return 2;
  }
  size_t seeds = 0;
  for (int i = 2; i < argc; ++i) {
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[i], error)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream file(entry.path(), std::ios::binary);
      const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
      target->run(bytes.data(), bytes.size());
      ++seeds;
    }
  }
  std::printf("%zu seeds run\n", seeds);
  return seeds > 0 ? 0 : 1;
}
