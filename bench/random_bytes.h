// A body of incompressible bytes for the transfer benchmarks, the same on every run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline std::string benchRandomBytes(size_t size)
{
  std::string data(size, '\0');
  uint32_t state = 12345;
  for (char& c : data) {
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>(state >> 24);
  }
  return data;
}
