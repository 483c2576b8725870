// The fuzz targets that the seed runner knows, by name (the table is written by the build).
#pragma once

#include <cstddef>
#include <cstdint>

struct FuzzSeedTarget {
  const char* name;
  int (*run)(const uint8_t* data, size_t size);
};

extern const FuzzSeedTarget kFuzzSeedTargets[];
extern const size_t kFuzzSeedTargetCount;
