// The received bytes of the helpers' requests: appended up to the in-memory limit, beyond which
// the write callback refuses them (libcurl's write error ends the transfer).
#pragma once

#include <cstddef>
#include <string>

struct sWebMemory {
  std::string bytes;
};

size_t webMemoryWriteCallback(char* data, size_t size, size_t count, void* user);
